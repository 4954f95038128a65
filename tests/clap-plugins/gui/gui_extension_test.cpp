// The GUI extension without a display: which APIs it takes, that a host without timer and fd
// support gets no editor, sizes, and the one diagnostic line of a failed attach.
#include <gtest/gtest.h>

#include "clap-plugins/gui/extension.h"
#include "tests/clap-plugins/harness.h"

namespace {

// Accepts every timer but never fires one. The id is filled in because the plug-in may use it once
// registration has returned true.
const clap_host_timer_support_t kTimers = {[](const clap_host_t*, uint32_t, clap_id* id) {
                                             *id = 7;
                                             return true;
                                           },
                                           [](const clap_host_t*, clap_id) { return true; }};
// Register, modify and unregister, in the order of the CLAP struct. All three say yes, and no
// descriptor is watched.
const clap_host_posix_fd_support_t kFds = {[](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; },
                                           [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; },
                                           [](const clap_host_t*, int) { return true; }};

// Answers for the two extensions above and gives null for the rest, which in CLAP means that the
// host does not support them.
const void* with_timers(const clap_host_t*, const char* id) {
  if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &kTimers;
  if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &kFds;
  return nullptr;
}

TEST(GuiExtension, OnlyANonFloatingX11WindowAndOnlyForAHostWithTimersAndFds) {
  HARNESS_USE("kst:test-gain");
  harness::Plug plug("kst:test-gain");
  ASSERT_NE(plug.p, nullptr);
  auto* gui = static_cast<const clap_plugin_gui_t*>(plug.p->get_extension(plug.p, CLAP_EXT_GUI));
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(gui->is_api_supported(plug.p, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui->is_api_supported(plug.p, CLAP_WINDOW_API_X11, true));
  EXPECT_FALSE(gui->is_api_supported(plug.p, CLAP_WINDOW_API_COCOA, false));
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->get_preferred_api(plug.p, &api, &floating));
  EXPECT_STREQ(api, "x11");
  EXPECT_FALSE(floating);
  EXPECT_FALSE(gui->create(plug.p, CLAP_WINDOW_API_X11, false));  // the harness has no timer support

  // The plug-in was made while the host offered neither extension. That create succeeds from here
  // on shows that it looks them up later than that.
  plug.host.clap.get_extension = with_timers;
  EXPECT_FALSE(gui->create(plug.p, CLAP_WINDOW_API_X11, true));
  ASSERT_TRUE(gui->create(plug.p, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui->create(plug.p, CLAP_WINDOW_API_X11, false));  // one editor per instance
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->get_size(plug.p, &w, &h));
  EXPECT_EQ(w, 480u);
  EXPECT_EQ(h, 300u);
  // adjust_size changes both values in place: the width of 100000 is cut to 2400 and the height of
  // 10 is raised to 300.
  w = 100000;
  h = 10;
  ASSERT_TRUE(gui->adjust_size(plug.p, &w, &h));
  EXPECT_EQ(w, 2400u);
  EXPECT_EQ(h, 300u);
  EXPECT_TRUE(gui->set_size(plug.p, 900, 600));
  ASSERT_TRUE(gui->get_size(plug.p, &w, &h));
  EXPECT_EQ(w, 900u);

  // A window of the wrong API, with its handle left empty. set_parent must return false and print
  // exactly this one line to stderr.
  clap_window_t win{CLAP_WINDOW_API_COCOA, {}};
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(gui->set_parent(plug.p, &win));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Kestrune: plugin window: not an X11 window\n");
  // Destroying the editor makes room for another, so the next create succeeds. It must come up at
  // the 900 by 600 set on the destroyed one, not at the initial 480 by 300.
  gui->destroy(plug.p);
  ASSERT_TRUE(gui->create(plug.p, CLAP_WINDOW_API_X11, false));  // the last size is kept per row
  ASSERT_TRUE(gui->get_size(plug.p, &w, &h));
  EXPECT_EQ(w, 900u);
  EXPECT_EQ(h, 600u);
  gui->destroy(plug.p);
}

}  // namespace
