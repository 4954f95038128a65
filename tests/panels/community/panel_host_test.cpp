// The panel host contract as panels see it: the test host keeps the gesture rules, and the
// community row's panel draws knobs that send through it.
#include <gtest/gtest.h>

#include <imgui.h>

#include "panels/community/panel_entry.h"
#include "panels/host/test_host.h"
#include "panels/ui/headless.h"

namespace {

using Ev = host::TestHost::Event;

TEST(PanelHostContract, AOneShotSendIsBeginValueEndAndANamedOneStaysOpen) {
  host::TestHost h;
  h.rows = {{"gain", "dB", "", -24, 24, 0}};
  host::send_one(h, "gain", 30.0, std::nullopt);
  host::send_one(h, "nope", 1.0, std::nullopt);
  EXPECT_EQ(h.events, (std::vector<Ev>{{Ev::Begin, "gain", 0}, {Ev::Value, "gain", 24}, {Ev::End, "gain", 0}}));
  h.events.clear();
  host::send_one(h, "gain", 1.0, "ui-7");
  EXPECT_TRUE(h.is_open("gain"));
  h.end("gain");
  EXPECT_EQ(h.events.back(), (Ev{Ev::End, "gain", 0}));
}

TEST(PanelHostContract, TheCommunityPanelDragsAKnobThroughTheHost) {
  host::TestHost h;
  h.rows = {{"drive", "", "", 0, 1, 0.25}};
  community::PanelSource src{"Lorvex Blaster", {"drive"}, std::nullopt, {}};
  auto panel = community::open_panel(src);
  EXPECT_EQ(community::panel_size(*panel).x, 200.0f);  // 176 wide, raised to the minimum
  ui::Headless hl({400, 300});
  // The single knob sits at (52, 76) with size 72 on the canvas, which is scaled into the view.
  const community::Frame f = community::frame_of(panel->panel.size(), {{0, 0}, {400, 300}}, std::nullopt);
  const ui::Vec2 c = f.at(88, 112);
  auto frame = [&](std::optional<ui::Vec2> ptr, bool down) {
    ui::FrameInput in;
    in.pointer = ptr;
    in.primary = down;
    ui::Ui u = hl.begin_frame(in);
    community::draw_panel(h, u, {{0, 0}, {400, 300}}, *panel);
    hl.end_frame();
  };
  frame(c, false);
  frame(c, true);
  for (int i = 1; i <= 10; ++i) frame(ui::Vec2{c.x, c.y - 4.0f * float(i)}, true);
  frame(ui::Vec2{c.x, c.y - 40}, false);
  frame(ui::Vec2{c.x, c.y - 40}, false);
  EXPECT_NEAR(h.model("drive"), 0.25 + 40.0 / 190, 0.01);
  ASSERT_GE(h.events.size(), 3u);
  EXPECT_EQ(h.events.front().kind, Ev::Begin);
  EXPECT_EQ(h.events.back().kind, Ev::End);
  EXPECT_GT(h.model("drive"), 0.25);
  EXPECT_FALSE(h.is_open("drive"));
}

}  // namespace
