// The editor extension's scale and sizes: set_scale takes 1 to 4 host pixels per point (both
// ends included) and refuses the rest, sizes through the extension are host pixels (points times
// the scale), so set_size then get_size comes back at any scale, and every device with its own
// editor size opens at the width and height its record gives (the footer added unless the size
// is fixed).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "clap-plugins/gui/extension.h"
#include "clap-plugins/gui/sizes.h"
#include "tests/clap-plugins/harness.h"

namespace {

const clap_host_timer_support_t kTimers = {[](const clap_host_t*, uint32_t, clap_id* id) {
                                             *id = 7;
                                             return true;
                                           },
                                           [](const clap_host_t*, clap_id) { return true; }};
const clap_host_posix_fd_support_t kFds = {[](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; },
                                           [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; },
                                           [](const clap_host_t*, int) { return true; }};

const void* with_timers(const clap_host_t*, const char* id) {
  if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &kTimers;
  if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &kFds;
  return nullptr;
}

TEST(EditorScale, OneToFourPixelsPerPointAndSizesInHostPixels) {
  HARNESS_USE("kst:test-gain");
  harness::Plug plug("kst:test-gain");
  ASSERT_NE(plug.p, nullptr);
  plug.host.clap.get_extension = with_timers;
  auto* gui = static_cast<const clap_plugin_gui_t*>(plug.p->get_extension(plug.p, CLAP_EXT_GUI));
  ASSERT_NE(gui, nullptr);
  EXPECT_FALSE(gui->set_scale(plug.p, 1.0));  // no editor yet
  ASSERT_TRUE(gui->create(plug.p, CLAP_WINDOW_API_X11, false));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double refused : {0.0, 0.5, 0.999, 4.001, 8.0, -1.0, nan}) EXPECT_FALSE(gui->set_scale(plug.p, refused)) << refused;
  for (double taken : {1.0, 4.0, 1.5, 2.0}) EXPECT_TRUE(gui->set_scale(plug.p, taken)) << taken;

  // At scale 2 the default 480 x 300 points are 960 x 600 pixels.
  ASSERT_TRUE(gui->set_scale(plug.p, 2.0));
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->get_size(plug.p, &w, &h));
  EXPECT_EQ(w, 960u);
  EXPECT_EQ(h, 600u);
  // Pixels set come back as the same pixels; the points behind them are half as many.
  ASSERT_TRUE(gui->set_size(plug.p, 1400, 900));
  ASSERT_TRUE(gui->get_size(plug.p, &w, &h));
  EXPECT_EQ(w, 1400u);
  EXPECT_EQ(h, 900u);
  ASSERT_TRUE(gui->set_scale(plug.p, 1.0));
  ASSERT_TRUE(gui->get_size(plug.p, &w, &h));
  EXPECT_EQ(w, 700u);
  EXPECT_EQ(h, 450u);
  // The adjusted size at scale 2 is the clamped points in pixels: the smallest 480 x 300 points.
  ASSERT_TRUE(gui->set_scale(plug.p, 2.0));
  w = 10;
  h = 10;
  ASSERT_TRUE(gui->adjust_size(plug.p, &w, &h));
  EXPECT_EQ(w, 960u);
  EXPECT_EQ(h, 600u);
  w = 100000;
  h = 100000;
  ASSERT_TRUE(gui->adjust_size(plug.p, &w, &h));
  EXPECT_EQ(w, 4800u);
  EXPECT_EQ(h, 3000u);
  // The row's next editor opens at the size this one ends at: leave the default behind.
  ASSERT_TRUE(gui->set_scale(plug.p, 1.0));
  ASSERT_TRUE(gui->set_size(plug.p, 480, 300));
  gui->destroy(plug.p);
}

// The editor sizes of the devices with their own, in points without the footer.
TEST(EditorScale, EachDeviceOpensAtItsOwnEditorSize) {
  const struct {
    const char* id;
    float w, h;
    bool fixed;
  } devices[] = {
      {"kavori", 1160, 718, false}, {"ondril", 1100, 720, false}, {"tamblo", 1100, 740, false},
      {"vocoder", 900, 560, false}, {"pelkin", 1000, 660, false},
      {"sampled", 1000, 700, false}, {"lumare", 1100, 720, false}, {"zorvik", 1100, 640, false},
  };
  for (const auto& d : devices) {
    SCOPED_TRACE(d.id);
    const gui::editor::SizeRange r = gui::editor::sizes(d.id, std::nullopt);
    const float footer = d.fixed ? 0.0f : gui::editor::kFooter;
    EXPECT_EQ(r.def.x, d.w);
    EXPECT_EQ(r.def.y, d.h + footer);
    if (d.fixed) {
      EXPECT_EQ(r.min.x, d.w);  // no smaller than its fixed size
      EXPECT_EQ(r.min.y, d.h);
    }
    // A panel's own size does not replace a fixed one.
    const gui::editor::SizeRange with_panel = gui::editor::sizes(d.id, ui::Vec2{640, 400});
    if (d.fixed) {
      EXPECT_EQ(with_panel.def.x, d.w);
      EXPECT_EQ(with_panel.def.y, d.h);
    }
  }
}

}  // namespace
