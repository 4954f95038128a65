// The shipped bundle's editor in a real X11 window under Xvfb, through the project's CLAP host:
// a drag on the Lorvex Vazevad panel's "zap" knob reaches the host as one gesture of that
// parameter, and the window shows the panel's pictures.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(LorvexGui, DraggingZapUpSendsBeginRisingValuesAndEnd) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("lorvex_gui.png");
  // The product module, which carries the plug-in without a test row.
  const HostRun r = kst_host("", "gui " + kBuild + "/Kestrune.clap --png " + png + " --frames 40 --drag zap:0:-60",
                             wrap_text({}));
  const std::string& out = r.out;
  ASSERT_EQ(r.rc, 0) << out << r.err;
  const json& j = r.j;
  ASSERT_TRUE(j.is_object()) << out;
  EXPECT_EQ(j["size"], json::array({960, 562}));
  const auto& ev = j["events"];
  ASSERT_GE(ev.size(), 3u) << out;
  EXPECT_EQ(ev.front()["kind"], "gesture_begin");
  EXPECT_EQ(ev.back()["kind"], "gesture_end");
  double last = -1, first = -1;
  for (size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i]["param"], "zap") << i;
    if (i == 0 || i + 1 == ev.size()) continue;
    EXPECT_EQ(ev[i]["kind"], "value") << i;
    // Dragging up never lowers it; the final value at release may repeat the last paced one.
    EXPECT_GE(ev[i]["value"].get<double>(), last) << i;
    last = ev[i]["value"].get<double>();
    if (first < 0) first = last;
  }
  EXPECT_GT(last, first);

  const Picture pic(png);
  ASSERT_FALSE(pic.empty());
  EXPECT_GT(pic.colours(), 500u) << "the panel's pictures are missing";
}

}  // namespace
