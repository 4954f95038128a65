// The chord device's editor through kst-host: the row offers its panel, which is drawn under
// Xvfb and offscreen at its size and its largest (pictures kept in build/artefacts); the mode
// switch moves "mode" in one gesture, and the set steps and the key and scale drop-downs change
// the device state through "lumare_set".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
using Json = nlohmann::json;

HostRun gui(const std::string& args, bool offscreen) {
  return host_run::gui("kst:lumare", args + (offscreen ? " --offscreen" : ""), {!offscreen, "2560x1600"});
}

TEST(LumareGui, TheRowOffersItsEditor) {
  const HostRun r = kst_host("kst:lumare", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto& ext = r.j["extensions"];
  EXPECT_NE(std::find(ext.begin(), ext.end(), "clap.gui"), ext.end()) << ext.dump();
}

TEST(LumareGui, ThePanelDrawsUnderXvfb) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("lumare_gui.png");
  fs::remove(png);
  const HostRun r = gui("--png " + png + " --frames 20", false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  EXPECT_EQ(p.w, 1100);
  EXPECT_GE(p.h, 720);
  EXPECT_GT(p.colours(), 40u) << "the screenshot is blank";
}

TEST(LumareGui, OffscreenAtTheLargestSize) {
  const std::string png = artefact("lumare_gui_2400x1500.png");
  fs::remove(png);
  const HostRun r = gui("--png " + png + " --frames 6 --size 2400x1500", true);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  EXPECT_EQ(p.w, 2400);
  EXPECT_EQ(p.h, 1500);
  EXPECT_GT(p.colours(), 40u);
}

// The pads map (layout 1) at the opening size: the four corner cells are filled #2A2E33 inside.
// The cells are a quarter of the inner height less the gaps, not whole points, so a cell's 1-point
// outline straddles two pixel rows: the bottom row's cells start near y 288.2, their outline lights
// rows 288 and 289 in part, and the fill stands whole from row 290.
TEST(LumareGui, ThePadsMapCornerCellsShowTheirFill) {
  const std::string png = artefact("lumare_gui_pads_map.png");
  fs::remove(png);
  const HostRun r = gui("--png " + png + " --frames 6 --set layout=1", true);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  ASSERT_EQ(p.w, 1100);
  for (const auto& [x, y] : {std::pair{30, 200}, {700, 200}, {30, 300}, {700, 300}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(p.at(x, y), 0x2A2E33u);
  }
  EXPECT_EQ(p.at(100, 290), 0x2A2E33u);
  EXPECT_LT(p.sum(100, 289), p.sum(100, 290)) << "the outline's share of row 289";
}

TEST(LumareGui, TheModeSwitchIsOneGesture) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const HostRun r = gui("--frames 10 --click 1070:23 --png " + artefact("lumare_gui_mode.png"), false);
  ASSERT_EQ(r.rc, 0) << r.err;
  Json moves = Json::array();
  for (const Json& e : r.j["events"])
    if (e["kind"] != "click") moves.push_back(e);
  EXPECT_EQ(moves, Json::array({Json{{"kind", "gesture_begin"}, {"param", "mode"}},
                                Json{{"kind", "value"}, {"param", "mode"}, {"value", 1.0}},
                                Json{{"kind", "gesture_end"}, {"param", "mode"}}}))
      << r.j["events"].dump();
}

TEST(LumareGui, StepsKeyAndScaleChangeTheDevice) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir d;
  const HostRun step = gui("--frames 10 --click-id lm_step.1 --state-out " + d / "step.json" + " --png " + artefact("lumare_gui_step.png"), false);
  ASSERT_EQ(step.rc, 0) << step.err;
  EXPECT_EQ(device_state(d / "step.json")["set"], "classic-house");

  const HostRun key = gui("--frames 40 --click-id lm_key --click-id menu:Bb --click-id lm_scale --click-id "
                          "'menu:Harmonic minor' --state-out " + d / "key.json" + " --png " + artefact("lumare_gui_key.png"),
                          false);
  ASSERT_EQ(key.rc, 0) << key.err;
  const Json saved = host_state(d / "key.json");
  ASSERT_TRUE(saved.is_object()) << slurp(d / "key.json");
  EXPECT_EQ(saved["params"]["key"], 10.0) << saved.dump();
  EXPECT_EQ(saved["params"]["scale"], 2.0) << saved.dump();
}

// The control cards' choices reach the host as one gesture each: "−2" of the bass choice sends
// 2, and a pattern also switches the arpeggiator to Rhythm.
TEST(LumareGui, TheControlCardsSendTheirValues) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  struct Case {
    const char* action;
    Json want;
  };
  const Case cases[] = {
      {"--click-id lm_bass.3",
       Json::array({Json{{"kind", "gesture_begin"}, {"param", "bass"}}, Json{{"kind", "value"}, {"param", "bass"}, {"value", 2.0}},
                    Json{{"kind", "gesture_end"}, {"param", "bass"}}})},
      {"--click-id lm_pat --click-id menu:Pulse",
       Json::array({Json{{"kind", "gesture_begin"}, {"param", "arp"}}, Json{{"kind", "value"}, {"param", "arp"}, {"value", 6.0}},
                    Json{{"kind", "gesture_end"}, {"param", "arp"}},
                    Json{{"kind", "gesture_begin"}, {"param", "arp_pattern"}},
                    Json{{"kind", "value"}, {"param", "arp_pattern"}, {"value", 4.0}},
                    Json{{"kind", "gesture_end"}, {"param", "arp_pattern"}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const HostRun r = gui(std::string("--frames 40 ") + c.action + " --png " + artefact("lumare_gui_controls.png"), false);
    ASSERT_EQ(r.rc, 0) << r.err;
    Json moves = Json::array();
    for (const Json& e : r.j["events"])
      if (e["kind"] != "click") moves.push_back(e);
    EXPECT_EQ(moves, c.want) << r.j["events"].dump();
  }
}

// The set name box opens the browser; a set clicked there is loaded into the device state.
TEST(LumareGui, TheBrowserLoadsASet) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir d;
  const HostRun r = gui("--frames 40 --click-id lm_setname --click-id lm_set.Jazz --state-out " + d / "jazz.json" +
                            " --png " + artefact("lumare_gui_browser.png"),
                        false);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(device_state(d / "jazz.json")["set"], "jazz");
}

// A played trigger key lights its white key in the key map (read from the running processor's
// tap), and the chord it plays sounds as MIDI.
TEST(LumareGui, APlayedKeyLightsTheKeyMap) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("lumare_gui_key48.png");
  fs::remove(png);
  const HostRun r = gui("--frames 40 --note 48:0.8@0.05:5 --png " + png, false);
  ASSERT_EQ(r.rc, 0) << r.err;
  std::vector<int> ons;
  for (const Json& e : r.j["events"])
    if (e["kind"] == "midi" && e["bytes"][0] == 144) ons.push_back(e["bytes"][1].get<int>());
  EXPECT_EQ(ons, (std::vector<int>{45, 60, 64, 67, 71}));
  const Picture pic(png);
  ASSERT_FALSE(pic.empty());
  // The first white key (note 48) of the key map, below its chip band.
  EXPECT_EQ(pic.at(20, 226), 0x8BC3D1u);
  EXPECT_NE(pic.at(150, 226), 0x8BC3D1u);  // key 52 stays unlit
}

// The play button of a progression auditions it through the running processor.
TEST(LumareGui, AProgressionPlays) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const HostRun r = gui("--frames 30 --click-id 'lm_ppl.Deep Stab Loop' --png " + artefact("lumare_gui_progression.png"), false);
  ASSERT_EQ(r.rc, 0) << r.err;
  size_t ons = 0;
  for (const Json& e : r.j["events"]) ons += e["kind"] == "midi" && e["bytes"][0] == 144;
  EXPECT_GT(ons, 0u) << r.j.dump();
}

}  // namespace
