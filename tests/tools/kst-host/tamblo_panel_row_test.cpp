// The drum machine row offers its editor: over a library of two kits made in code (four pads of
// decaying tones each, one kit with two produced mixes) the panel draws offscreen at the
// record's size and at a narrow one, its header and wide layout where they belong; under Xvfb
// the Mixed/Raw switch, the mix menu and the next-kit button change the device state, and the
// narrow layout's glue knob moves its parameter in one gesture. The pictures are kept as
// artefacts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/host_run.h"
#include "tests/tools/kst-host/tamblo_kits.h"

namespace {

using namespace host_run;
using namespace tamblo_kits;
using Json = nlohmann::json;

// The run's parameter events form one gesture on `param` whose last value is `last`.
void expect_one_gesture(const HostRun& r, const std::string& param, double last_value) {
  Json moves = Json::array();
  for (const Json& e : r.j["events"])
    if (e["kind"] != "click" && e["kind"] != "drag") moves.push_back(e);
  ASSERT_GE(moves.size(), 3u) << r.j.dump();
  EXPECT_EQ(moves.front(), (Json{{"kind", "gesture_begin"}, {"param", param}}));
  EXPECT_EQ(moves.back(), (Json{{"kind", "gesture_end"}, {"param", param}}));
  size_t begins = 0;
  Json last;
  for (const Json& e : moves) {
    EXPECT_EQ(e["param"], param);
    begins += e["kind"] == "gesture_begin";
    if (e["kind"] == "value") last = e;
  }
  EXPECT_EQ(begins, 1u);
  ASSERT_TRUE(last.is_object());
  EXPECT_NEAR(last["value"].get<double>(), last_value, 1e-9);
}

TEST(TambloPanelRow, DrawsTheHeaderAndTheWideLayoutOffscreen) {
  Library lib;
  const std::string png = artefact("kst_host_tamblo.png");
  fs::remove(png);
  const HostRun r = lib.gui("--offscreen --frames 40 --png " + png, false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  ASSERT_EQ(p.w, 1100);
  ASSERT_GE(p.h, 740);
  constexpr uint32_t kGround = 0x0A0B0D, kCard = 0x101215, kButton = 0x17191D, kWell = 0x0D0E10;
  EXPECT_EQ(p.at(445, 400), kGround) << "between the left column and the pad editor";
  EXPECT_EQ(p.at(100, 478), kGround) << "between the pad grid (to 474) and the kit bus card (from 482)";
  EXPECT_EQ(p.at(100, 300), kCard) << "the pad grid";
  EXPECT_EQ(p.at(420, 700), kCard) << "the kit bus card";
  EXPECT_GT(warm(p, 305, 505, 345, 540), 20u) << "the kit bus card's SIZE knob";
  EXPECT_EQ(p.at(800, 400), kCard) << "the pad editor";
  EXPECT_EQ(p.at(200, 15), kButton) << "the kit name button (92..352)";
  EXPECT_EQ(p.at(90, 15), kGround) << "left of it";
  EXPECT_EQ(p.at(1090, 28), kWell) << "the right meter's well, its right end (1038..1092)";
  EXPECT_GT(p.count(0xF2B544, 8, 8, 38, 38), 10u) << "the mark";
  EXPECT_GT(warm(p, 362, 12, 420, 34), 500u) << "the selected Mixed segment";
  EXPECT_LT(warm(p, 422, 12, 480, 34), 100u) << "Raw is not selected";
}

TEST(TambloPanelRow, DrawsTheNarrowLayoutOffscreen) {
  Library lib;
  const std::string png = artefact("kst_host_tamblo_narrow.png");
  fs::remove(png);
  const HostRun r = lib.gui("--offscreen --frames 40 --size 740x480 --png " + png, false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  ASSERT_EQ(p.w, 740);
  EXPECT_EQ(p.at(100, 200), 0x101215) << "the pad grid";
  EXPECT_GT(warm(p, 420, 200, 724, 280), 10u) << "the GLUE and ROOM knobs";
}

TEST(TambloPanelRow, TheHeaderControlsChangeTheDeviceState) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Library lib;
  struct Case {
    const char* name;
    std::string actions;
    const char* key;
    Json want;
  };
  // Clicks in an empty part of the pad editor first, so that the kit list has arrived.
  const std::string settle = "--click 900:600 --click 900:600 --click 900:600 --click 900:600 ";
  const Case cases[] = {{"raw", "--click-id tb_rawsw:1", "raw", true},
                        {"mix", "--click-id tb_mixsel --click-id menu:Natural", "mix", "Natural"},
                        {"next", "--click-id tb_step:1", "kit_id", "duo"}};  // by name: Duo, Second, Studio
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = lib.d / (std::string(c.name) + ".json");
    const HostRun r = lib.gui("--frames 60 --png " + artefact(std::string("kst_host_tamblo_") + c.name + ".png") +
                                  " " + settle + c.actions + " --state-out " + out,
                              true);
    ASSERT_EQ(r.rc, 0) << r.err;
    const Json st = lib.state_of(out);
    ASSERT_TRUE(st.is_object()) << slurp(out);
    EXPECT_EQ(st[c.key], c.want) << st.dump();
  }
}

TEST(TambloPanelRow, TheNarrowGlueKnobIsOneGesture) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Library lib;
  const HostRun r = lib.gui("--frames 40 --size 740x480 --png " + artefact("kst_host_tamblo_glue.png") +
                                " --drag glue:0:-300",
                            true);
  ASSERT_EQ(r.rc, 0) << r.err;
  expect_one_gesture(r, "glue", 1.0);
}

// The kit bus card's controls: a kit knob and the round-robin choice each move their parameter
// in one gesture; a mic's mute switch changes the device state.
TEST(TambloPanelRow, TheKitBusAndMicMixerControlsWork) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Library lib("duo");
  struct Case {
    const char* action;
    const char* param;
    double last;
  };
  for (const Case& c : {Case{"--drag glue:0:-300", "glue", 1.0}, Case{"--drag level_db:0:300", "level_db", -36.0},
                        Case{"--click-id rr_mode:1", "rr_mode", 1.0}, Case{"--drag polyphony:0:-300", "polyphony", 64.0}}) {
    SCOPED_TRACE(c.action);
    const HostRun r = lib.gui("--frames 40 --png " + artefact(std::string("kst_host_tamblo_") + c.param + ".png") + " " +
                                  c.action,
                              true);
    ASSERT_EQ(r.rc, 0) << r.err;
    expect_one_gesture(r, c.param, c.last);
  }
  const std::string out = lib.d / "muted.json";
  const HostRun r = lib.gui("--frames 40 --png " + artefact("kst_host_tamblo_mixer.png") +
                                " --click-id tb_micmute:room --state-out " + out,
                            true);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Json st = lib.state_of(out);
  EXPECT_EQ(st["mics"], (Json{{"room", {{"mute", 1.0}}}})) << st.dump();
}

}  // namespace

namespace {

// A click on a pad selects it for the quick knobs, whose drag stores the pad's tune in the
// device state in whole semitones.
TEST(TambloPanelRow, APadClickedAndItsKnobDraggedStoresTheSetting) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Library lib;
  const std::string out = lib.d / "tuned.json";
  const HostRun r = lib.gui("--frames 50 --size 740x480 --png " + artefact("kst_host_tamblo_pad.png") +
                                " --click-id tb_pad:38 --drag tb_knob:38:2:0:-38 --state-out " + out,
                            true);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Json st = lib.state_of(out);
  ASSERT_TRUE(st.is_object()) << slurp(out);
  EXPECT_EQ(st["pads"], (Json{{"38", {{"tune_st", 10.0}}}})) << "0.2 of the travel up from 0 st: 9.6, whole";
}

// The hit view over a kick that holds 0.5 throughout: both waveform passes fill the band between
// the lines with their colour at opacity 89, the colour's own alpha not entering, so the faint
// unshaped pass (the accent at 16 %, 26 1C 0B 28) and the shaped one (at 80 %, C2 91 36 CC) lay
// (13, 10, 4, 89) and (68, 51, 19, 89) over the box's #0D0E10: #523F1C inside the band.
TEST(TambloPanelRow, TheHitViewBandOfAConstantKick) {
  KitFolder lib;
  const fs::path dir = lib.d.path / "kits" / "flat";
  fs::create_directories(dir / "samples");
  const std::vector<float> x(14400, 0.5f);
  write_wav((dir / "samples" / "Kick.wav").string(), x, x, 48000);
  std::ofstream(dir / "kit.json") << Json{{"id", "flat"}, {"name", "Flat Kit"}, {"category", "acoustic"}, {"about", "x"},
                                          {"mics", {"main"}},
                                          {"pads", {{{"note", 36}, {"name", "Kick"},
                                                     {"layers", {{{"vel", {1, 127}}, {"rr", {{{"files", {{"main", "samples/Kick.wav"}}}}}}}}}}}}}
                                         .dump();
  lib.play("flat");
  const std::string png = artefact("kst_host_tamblo_hit_constant.png");
  fs::remove(png);
  const HostRun r = lib.gui("--offscreen --frames 40 --png " + png, false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  ASSERT_EQ(p.w, 1100);
  EXPECT_EQ(p.at(770, 130), 0x523F1Cu);
  EXPECT_EQ(p.count(0x523F1Cu, 600, 100, 1000, 160), 400u * 60u) << "the band between the two lines";
}

}  // namespace
