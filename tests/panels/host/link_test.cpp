// Text links: a click opens the address through the opener; only web addresses are opened.
#include <gtest/gtest.h>

#include <imgui.h>

#include "panels/host/link.h"
#include "panels/host/open_url.h"
#include "panels/ui/cursor.h"
#include "panels/ui/headless.h"

namespace {

// Checks which addresses host::openable_url accepts, then drives host::link through a headless Ui
// with a recording opener in place. A click is spread over frames: hover, press, release at the
// same point, then a move away.
TEST(HostLinks, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {{"https://kestrune.example/help", true}, {"HTTP://x.example", true}, {"file:///etc/passwd", false},
               {"javascript:alert(1)", false}, {"https://", false}, {"https://a.example/\nrm", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(host::openable_url(c.url), c.ok) << c.url;
}

TEST(HostLinks, AClickOnTheLinkOpensItsAddressOnce) {
  std::vector<std::string> opened;
  host::set_url_opener([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  ui::Headless h({300, 100});
  ui::Rect got;
  ui::Cursor cursor = ui::Cursor::Default;
  auto frame = [&](ui::Vec2 p, bool down) {
    ui::FrameInput in;
    in.pointer = p;
    in.primary = down;
    ui::Ui u = h.begin_frame(in);
    got = host::link(u, {150, 40}, host::Align::Centre, "Manual", "https://kestrune.example/manual", "m",
                     ui::Color::hex(0x9AA0A9), ui::Color::hex(0xD9DCE1));
    cursor = ui::wanted_cursor();
    h.end_frame();
  };
  frame({150, 45}, false);
  EXPECT_NEAR((got.min.x + got.max.x) / 2, 150.0f, 0.5f);
  frame({150, 45}, false);  // the window exists from the first frame on, so hover shows now
  EXPECT_EQ(cursor, ui::Cursor::PointingHand);
  frame({150, 45}, true);
  frame({150, 45}, false);
  frame({10, 90}, false);
  EXPECT_EQ(cursor, ui::Cursor::Default);
  // Compared after the last frame, so a second opening on press, release or leaving would show as
  // an extra entry.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://kestrune.example/manual"}));
  // The opener captures the local vector by reference, so it must be replaced before the test
  // returns.
  host::set_url_opener({});
}

}  // namespace
