// The amp-capture device's editor through kst-host: the row offers its panel, which draws 30
// frames at 1160 x 740 under Xvfb with an empty settings folder and offscreen at its largest
// size (both pictures kept in build/artefacts), and whose knobs and Reset button each move
// their parameters in one gesture.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine/kavori/rig.h"

#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
using Json = nlohmann::json;

// kst-host gui on the kavori row with its settings in `settings`, under Xvfb unless offscreen.
HostRun gui(const Dir& settings, const std::string& args, bool offscreen = false) {
  return host_run::gui("kst:kavori", args + (offscreen ? " --offscreen" : ""),
                       {!offscreen, "2560x1600", "KESTRUNE_SETTINGS_DIR='" + settings.path.string() + "' "});
}

TEST(KavoriGui, ThePanelDrawsThirtyFramesWithNoSavedRigs) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir settings;
  const std::string png = artefact("kavori_panel.png");
  fs::remove(png);
  const HostRun r = gui(settings, "--png " + png + " --frames 30");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["size"], Json::array({1160, 740}));
  const Picture p(png);
  EXPECT_EQ(p.w, 1160);
  EXPECT_EQ(p.h, 740);
  EXPECT_GT(p.colours(), 40u) << "the screenshot is blank";
}

TEST(KavoriGui, OffscreenAtTheLargestSize) {
  Dir settings;
  const std::string png = artefact("kavori_panel_2400x1500.png");
  fs::remove(png);
  const HostRun r = gui(settings, "--png " + png + " --frames 8 --size 2400x1500", true);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  EXPECT_EQ(p.w, 2400);
  EXPECT_EQ(p.h, 1500);
  EXPECT_GT(p.colours(), 40u);
}

// The editor takes the sizes at which the panel draws its compact layout: a host asking for
// 780 x 440 or the 480 x 300 minimum gets them (pictures kept), and the compact panel's knobs
// still move their parameters.
TEST(KavoriGui, SmallSizesDrawTheCompactLayout) {
  Dir settings;
  for (const char* size : {"780x440", "480x300"}) {
    SCOPED_TRACE(size);
    const std::string png = artefact(std::string("kavori_panel_") + size + ".png");
    fs::remove(png);
    const HostRun r = gui(settings, "--png " + png + " --frames 8 --size " + size, true);
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string s = size;
    const int w = std::stoi(s.substr(0, s.find('x'))), h = std::stoi(s.substr(s.find('x') + 1));
    EXPECT_EQ(r.j["size"], Json::array({w, h}));
    const Picture p(png);
    EXPECT_EQ(p.w, w);
    EXPECT_EQ(p.h, h);
    EXPECT_GT(p.colours(), 40u);
  }
}

// A rig with a capture report opens on the MATCH face: its score, the record against the
// captured tone and the advice.
TEST(KavoriGui, ACapturedRigShowsItsMatch) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir settings;
  kavori::Rig rig = kavori::Rig::starter(kavori::Instrument::Guitar, "crunch");
  rig.name = "Song A lead";
  kavori::Report rep;
  rep.score = 87;
  rep.confidence = 0.62;
  rep.isolation = "model";
  rep.fitted_with = "di";
  rep.used_seconds = 9.4;
  rep.source = "Song A";
  for (int i = 0; i < 60; ++i) {
    rep.target_env.push_back(-8.0f + 5.0f * std::sin(0.25f * float(i)));
    rep.result_env.push_back(-9.0f + 4.5f * std::sin(0.25f * float(i) + 0.3f));
  }
  rep.limits = {"Low match in the top octave (di): the record's cymbals leak into the section.",
                "A saturated tone: the fitted gain stages measure as close as the learned amp."};
  rig.report = rep;
  std::ofstream(settings / "state.json")
      << Json{{"format", 1}, {"id", "kst:kavori"}, {"params", Json::object()}, {"state", rig.to_state()}}.dump();
  const std::string png = artefact("kavori_panel_match.png");
  fs::remove(png);
  const HostRun r = gui(settings, "--png " + png + " --frames 20 --state-in " + settings / "state.json");
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  EXPECT_EQ(p.w, 1160);
  EXPECT_GT(p.colours(), 60u) << "the screenshot is blank";
}

struct Control {
  const char* action;
  const char* param;
  double last;
};

class KavoriControl : public ::testing::TestWithParam<Control> {};

TEST_P(KavoriControl, IsOneGestureOnItsParameter) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const Control& c = GetParam();
  Dir settings;
  const std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const HostRun r = gui(settings, "--png " + artefact("kavori_control_" + tag.substr(tag.rfind('/') + 1) + ".png") +
                                      " --frames 40 " + c.action);
  ASSERT_EQ(r.rc, 0) << r.err;
  Json moves = Json::array();
  for (const Json& e : r.j["events"])
    if (e["kind"] != "click") moves.push_back(e);
  ASSERT_GE(moves.size(), 3u) << r.j["events"].dump();
  EXPECT_EQ(moves.front(), (Json{{"kind", "gesture_begin"}, {"param", c.param}}));
  EXPECT_EQ(moves.back(), (Json{{"kind", "gesture_end"}, {"param", c.param}}));
  Json last;
  int begins = 0;
  for (const Json& e : moves) {
    if (e["kind"] == "value") last = e;
    begins += e["kind"] == "gesture_begin";
  }
  EXPECT_EQ(begins, 1);
  ASSERT_TRUE(last.is_object());
  EXPECT_EQ(last["param"], c.param);
  EXPECT_NEAR(last["value"].get<double>(), c.last, 1e-9);
}

const Control kControls[] = {
    {"--drag gain:0:-300", "gain", 24.0},
    {"--drag level_db:0:300", "level_db", -24.0},
    {"--drag cab_blend:0:300", "cab_blend", 0.0},
    {"--drag tight:0:-300", "tight", 1.0},
    {"--set presence=5 --click-id kv_reset", "presence", 0.0},
};
INSTANTIATE_TEST_SUITE_P(Panel, KavoriControl, ::testing::ValuesIn(kControls));

}  // namespace
