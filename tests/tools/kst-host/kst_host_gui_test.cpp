// kst-host gui under Xvfb: the editor opens in a real X11 window, draws its frames, takes a
// drag and a file drop, and closes cleanly; closing it in the middle of a drag ends the gesture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/vowel.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

// `kst-host gui` on a row offscreen: the exit status.
int offscreen(const std::string& select, const std::string& args) {
  return gui(select, "--offscreen " + args, {.window = false}).rc;
}

TEST(KstHostGui, TheEditorDrawsThirtyFramesTakesADragAndClosesCleanly) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("kst_host_gui.png");
  fs::remove(png);
  HostRun r = gui("kst:test-gain", "--png " + png + " --frames 30 --drag gain_db:0:-40");
  ASSERT_EQ(r.rc, 0);
  ASSERT_TRUE(r.j.is_object());
  EXPECT_EQ(r.j["size"], json::array({480, 300}));
  const json& ev = r.j["events"];
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev.front()["kind"], "gesture_begin");
  EXPECT_EQ(ev.front()["param"], "gain_db");
  EXPECT_EQ(ev.back()["kind"], "gesture_end");
  double last = -1e9;
  for (size_t i = 1; i + 1 < ev.size(); ++i) {
    EXPECT_EQ(ev[i]["kind"], "value");
    EXPECT_GE(ev[i]["value"].get<double>(), last);  // dragging up raises the gain
    last = ev[i]["value"].get<double>();
  }
  EXPECT_GT(last, ev[1]["value"].get<double>());

  const Picture pic(png);
  ASSERT_FALSE(pic.empty());
  EXPECT_EQ(pic.w, 480);
  EXPECT_EQ(pic.h, 300);
  EXPECT_GT(pic.colours(), 20u) << "the screenshot is blank";
}

TEST(KstHostGui, ClosingTheEditorDuringADragEndsTheGesture) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  // The drag presses at frame 5 and would release at frame 16: 12 frames close it while held.
  HostRun r = gui("kst:test-gain", "--png " + artefact("kst_host_gui_held.png") + " --frames 12 --drag gain_db:0:-40");
  ASSERT_EQ(r.rc, 0);
  const json& ev = r.j["events"];
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev.front()["kind"], "gesture_begin");
  EXPECT_EQ(ev.back()["kind"], "gesture_end");
  EXPECT_EQ(ev.back()["param"], "gain_db");
}

TEST(KstHostGui, AFileDroppedOnTheWindowBecomesThePendingDrop) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  HostRun r = gui("kst:test-gain", "--png " + artefact("kst_host_gui_drop.png") + " --frames 10 --drop '/tmp/a b%\xC3\xA9.wav'");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.j["drop"], "/tmp/a b%\xC3\xA9.wav");
  EXPECT_TRUE(r.j["events"].empty());
}

// A row with an effect panel opens it: its PNG (kept) shows the panel's accent, the compressor's
// curve, handles and knobs, the transient shaper's shaped hit and knob arcs, each rack unit's
// knob arcs and graph curves, the lo-fi box's magnetic and master knobs, the tube EQ's low
// section and the bass enhancer's crossover.
TEST(KstHostGui, EffectPanelRowsOpenTheirPanels) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  struct Case {
    const char* row;
    uint32_t accent;
    size_t at_least;
  };
  for (const Case& c : {Case{"compressor", 0xE3A545, 500}, Case{"transient", 0x57B894, 300}, Case{"ott", 0xD46A6A, 300},
                        Case{"pump", 0xD46A6A, 300}, Case{"gater", 0xD46A6A, 300}, Case{"shimmer", 0xD46A6A, 300},
                        Case{"shifter", 0xD46A6A, 200}, Case{"autowah", 0xD46A6A, 200},
                        Case{"distortion", 0xD46A6A, 300}, Case{"retro", 0xE3A545, 60}, Case{"tubeeq", 0xE3A545, 100},
                        Case{"bassenh", 0x9A7BD8, 25}}) {
    SCOPED_TRACE(c.row);
    const std::string png = artefact(std::string("kst_host_gui_") + c.row + ".png");
    fs::remove(png);
    HostRun r = gui(std::string("kst:") + c.row, "--png " + png + " --frames 10");
    ASSERT_EQ(r.rc, 0);
    const Picture pic(png);
    ASSERT_FALSE(pic.empty());
    EXPECT_GT(pic.count(c.accent), c.at_least);
  }
}

// One drag or click on a control found by its name (or its widget id) in a row's editor: the
// events it makes are one gesture on `param` whose last value is `last`.
struct ByName {
  const char* row;
  const char* action;
  const char* param;
  double last;  // the last value the gesture sent
};

void PrintTo(const ByName& c, std::ostream* os) { *os << c.row << " " << c.action; }

void expect_one_gesture(const ByName& c, const std::string& tag) {
  SCOPED_TRACE(std::string(c.row) + " " + c.action);
  HostRun r = gui(std::string("kst:") + c.row, "--png " + artefact("kst_host_gui_by_name_" + tag + ".png") + " " + c.action);
  ASSERT_EQ(r.rc, 0);
  json moves = json::array();
  for (const json& e : r.j["events"])
    if (e["kind"] != "click") moves.push_back(e);
  ASSERT_GE(moves.size(), 3u);
  EXPECT_EQ(moves.front(), (json{{"kind", "gesture_begin"}, {"param", c.param}}));
  EXPECT_EQ(moves.back(), (json{{"kind", "gesture_end"}, {"param", c.param}}));
  json last;
  for (const json& e : moves)
    if (e["kind"] == "value") last = e;
  ASSERT_TRUE(last.is_object());
  EXPECT_EQ(last["param"], c.param);
  EXPECT_NEAR(last["value"].get<double>(), c.last, 1e-9);
}

// Every control of an effect panel is found by the name of its parameter (or its widget id): one
// drag or click on one control of each built effect panel moves that parameter in one gesture.
// The drags go well past the end of the range, so the value reaches it even on a loaded machine
// where the last pointer motion and the release land in one frame.
const ByName kEffectControls[] = {
      {"compressor", "--drag makeup_db:0:-95", "makeup_db", 18.0},
      {"clipper", "--drag input_db:0:-200", "input_db", 24.0},
      {"opto", "--drag mix:0:260", "mix", 0.0},
      {"fet", "--drag release_ms:0:-200", "release_ms", 1100.0},
      {"buscomp", "--drag mix:0:260", "mix", 0.0},
      {"saturator", "--drag drive_db:0:-200", "drive_db", 36.0},
      {"saturator", "--click-id oversample", "oversample", 1.0},
      {"retro", "--drag magnitude:0:260", "magnitude", 0.0},
      {"retro", "--drag bits:0:300", "bits", 4.0},
      {"retro", "--drag wobble:0:-300", "wobble", 1.0},
      {"retro", "--click-id rnoise --click-id 'menu:Hum 60 Hz'", "noise_type", 3.0},  // the drop-down's last row
      {"tubeeq", "--drag drive:0:-200", "drive", 1.0},
      {"tubeeq", "--drag cgrab.low_atten_db:0:-300", "low_atten_db", 0.0},  // a cut handle dragged up
      {"tubeeq", "--drag cgrab.high_boost_db:0:-400", "high_boost_db", 12.0},
      {"tubeeq", "--click-id high_freq", "high_freq", 3.0},  // the middle one of seven segments, "8k"
      {"bassenh", "--drag bxo:400:0", "freq", 250.0},
      {"bassenh", "--drag bxo:-400:0", "freq", 40.0},
      {"bassenh", "--drag harmonics:0:260", "harmonics", 0.0},
      {"transient", "--drag attack_db:0:-200", "attack_db", 12.0},
      {"transient", "--drag sustain_db:0:260", "sustain_db", -12.0},
      {"compressor", "--click-id sc_external", "sc_external", 1.0},
      {"opto", "--click-id opto_mode", "limit", 1.0},  // the selector's middle segment
      {"gate", "--drag release_ms:0:-200", "release_ms", 1000.0},
      {"limiter", "--drag ceiling_db:0:-200", "ceiling_db", 0.0},
      {"amp", "--drag bass:0:-200", "bass", 12.0},
      {"amp", "--click-id cab", "cab", 0.0},
      {"multiband", "--drag high_gain_db:0:-200", "high_gain_db", 12.0},
      // The crossover handles by their parameters' names; a threshold line beside its knob.
      {"multiband", "--drag low_freq:-600:0", "low_freq", 40.0},
      {"multiband", "--drag high_freq:600:0", "high_freq", 10000.0},
      {"multiband", "--drag low_threshold_db@handle:0:400", "low_threshold_db", -60.0},
      {"vocoder", "--drag mix:0:260", "mix", 0.0},
      {"vocoder", "--drag formant:0:-300", "formant", 12.0},
      {"vocoder", "--click-id freeze", "freeze", 1.0},
      {"synth", "--drag attack_ms:0:-300", "attack_ms", 2000.0},
      {"synth", "--click-id wave", "wave", 2.0},  // the selector's third segment, "Sine"
      {"drums", "--drag gain_db:0:-300", "gain_db", 6.0},
      {"drums", "--drag perc_db:0:300", "perc_db", -24.0},
      {"drums", "--click-id kit", "kit", 2.0},  // "Electro"
      {"ott", "--drag amount:0:-260", "amount", 1.0},
      {"pump", "--drag depth:0:260", "depth", 0.0},
      {"pump", "--click-id shape", "shape", 3.0},  // the middle one of seven segments
      {"gater", "--click-id rate", "rate", 8.0},   // the middle one of fifteen, from 1
      {"shimmer", "--click-id freeze", "freeze", 1.0},
      {"shifter", "--drag shift_hz:0:-300", "shift_hz", 2000.0},
      {"autowah", "--drag res:0:-260", "res", 1.0},
      {"distortion", "--drag drive_db:0:-260", "drive_db", 36.0},
      {"distortion", "--click-id bands", "bands", 1.0},
      {"imager", "--drag width:0:-300", "width", 2.0},
      {"imager", "--drag mono_below:0:-300", "mono_below", 400.0},
      {"imager", "--drag output_db:0:300", "output_db", -12.0},
      {"deesser", "--drag freq_marker:400:0", "freq", 12000.0},  // the split marker, along the axis
      {"deesser", "--drag freq_marker:-400:0", "freq", 2000.0},
      {"deesser", "--drag threshold_db:0:-300", "threshold_db", 0.0},
      {"deesser", "--drag amount_db:0:-300", "amount_db", 24.0},
  };

// The time and modulation panels' knobs, note knobs, tempo-sync rows, switches and selectors.
const ByName kTimeAndModulationControls[] = {
      {"phaser", "--drag depth:0:260", "depth", 0.0},
      {"phaser", "--click-id sync_n.3", "sync", 4.0},               // "1 bar" of the tempo-sync row
      {"phaser", "--set sync=1 --drag sync:0:-300", "sync", 16.0},  // the note knob up to "4 bars"
      {"flanger", "--click-id through_zero", "through_zero", 1.0},
      {"flanger", "--drag delay_ms:0:-300", "delay_ms", 10.0},
      {"tremolo", "--click-id trem_shape.3", "shape", 3.0},
      {"tremolo", "--click-id trem_mode.1", "phase", 180.0},
      {"tremolo", "--set sync=0.5 --click-id sync_m.2", "sync", 1.0 / 3.0},  // the 1/8 triplet, exactly
      {"chorus", "--drag depth_ms:0:-300", "depth_ms", 10.0},
      {"delay", "--drag feedback:0:-300", "feedback", 0.95},
      {"delay", "--set sync=0.5 --drag sync:0:-300", "sync", 4.0},  // TIME up to a bar
      {"delay", "--click-id sync_n.4", "sync", 2.0},                 // "1/2"
      {"delay", "--set style=3 --click-id echo_heads.3", "heads", 3.0},  // "1+2"
      {"delay", "--set style=1 --click-id ping_pong", "ping_pong", 1.0},
      {"reverb", "--click-id verb_algo.1", "algo", 2.0},  // "Hall"
      {"reverb", "--drag decay_s:0:-400", "decay_s", 100.0},
      {"reverb", "--set predelay_sync=0.125 --click-id sync_n.4", "predelay_sync", 0.5},  // "1/8"
  };

// The vocal panels: the voice shifter's two large knobs, a knob of its row, its switches and the
// mode's MIX segment; the halftime panel's step knobs, plain knobs and switch, a mode toggle and
// a pattern cell; the vocal rider's target and gate lines, its large knob, a knob of its row and
// its switch; the resonance suppressor's focus handles, its large knob, a knob of its row, the
// stereo mode's M/S segment and its switch.
const ByName kVocalControls[] = {
    {"voice", "--drag pitch:0:-400", "pitch", 12.0},
    {"voice", "--drag formant:0:400", "formant", -12.0},
    {"voice", "--drag drive_db:0:-300", "drive_db", 24.0},
    {"voice", "--click-id quantize", "quantize", 1.0},
    {"voice", "--click-id robot", "robot", 1.0},
    {"voice", "--click-id mode.1", "mode", 1.0},
    {"halftime", "--drag length_beats:0:-300", "length_beats", 8.0},
    {"halftime", "--set mode=1 --drag slice_beats:0:-300", "slice_beats", 2.0},
    {"halftime", "--drag mix:0:260", "mix", 0.0},
    {"halftime", "--drag smooth_ms:0:-300", "smooth_ms", 20.0},
    {"halftime", "--click-id active", "active", 0.0},
    {"halftime", "--click-id htmode.1", "mode", 1.0},  // STUTTER
    {"halftime", "--click-id pat.0", "pattern", 254.0},
    {"rider", "--drag rline.target_db:0:-400", "target_db", -6.0},  // the line dragged up
    {"rider", "--drag rline.gate_db:0:300", "gate_db", -80.0},
    {"rider", "--drag target_db:0:300", "target_db", -40.0},  // TARGET LEVEL
    {"rider", "--drag range_db:0:-300", "range_db", 18.0},
    {"rider", "--drag speed_ms:0:-300", "speed_ms", 2000.0},
    {"rider", "--click-id voice_only", "voice_only", 0.0},
    {"resonance", "--drag focus.low_hz:-400:0", "low_hz", 20.0},  // along the axis
    {"resonance", "--drag focus.high_hz:400:0", "high_hz", 20000.0},
    {"resonance", "--drag low_hz:-400:0", "low_hz", 20.0},  // the same handles by their parameters' names
    {"resonance", "--drag high_hz:400:0", "high_hz", 20000.0},
    {"resonance", "--drag depth_db:0:-300", "depth_db", 24.0},
    {"resonance", "--drag release_ms:0:-300", "release_ms", 1000.0},
    {"resonance", "--click-id stereo.1", "stereo", 1.0},
    {"resonance", "--click-id delta", "delta", 1.0},
};

// Each case is a test of its own, so the runs under Xvfb go side by side.
class PanelControlByName : public ::testing::TestWithParam<ByName> {};

std::string by_name_tag(const ::testing::TestParamInfo<ByName>& info) {
  return std::string(info.param.row) + "_" + std::to_string(info.index);
}

TEST_P(PanelControlByName, IsOneGestureOnItsParameter) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(tag.begin(), tag.end(), '/', '_');
  expect_one_gesture(GetParam(), tag);
}

INSTANTIATE_TEST_SUITE_P(EffectPanels, PanelControlByName, ::testing::ValuesIn(kEffectControls), by_name_tag);
INSTANTIATE_TEST_SUITE_P(TimeAndModulationPanels, PanelControlByName, ::testing::ValuesIn(kTimeAndModulationControls),
                         by_name_tag);
INSTANTIATE_TEST_SUITE_P(VocalPanels, PanelControlByName, ::testing::ValuesIn(kVocalControls), by_name_tag);

TEST(KstHostGui, ARowTheModuleDoesNotCarryOpensNoEditor) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  // Every row the module carries now offers its editor; the metronome track is no row of it, and
  // the gui command stops with the module's refusal instead of drawing anything.
  const std::string png = artefact("kst_host_gui_none.png");
  std::remove(png.c_str());
  HostRun r = gui("kst:click", "--png " + png);
  EXPECT_NE(r.rc, 0);
  EXPECT_NE(r.err.find("did not start"), std::string::npos) << r.err;
  EXPECT_EQ(std::fopen(png.c_str(), "rb"), nullptr);
}

}  // namespace

namespace {

TEST(KstHostGui, TheOffscreenPanelPictureIsTheSameOnEveryRun) {
  const std::string a = artefact("kst_host_offscreen_a.png"), b = artefact("kst_host_offscreen_b.png");
  for (const auto& png : {a, b}) {
    fs::remove(png);
    ASSERT_EQ(offscreen("kst:test-gain", "--frames 3 --png " + png), 0);
  }
  const std::string pa = slurp(a), pb = slurp(b);
  ASSERT_GT(pa.size(), 1000u);
  EXPECT_EQ(pa, pb);
}

// The dynamics rows offer their editors: an offscreen frame of each draws its panel in its accent.
TEST(KstHostGui, TheGateLimiterAmpAndMultibandRowsDrawTheirPanelsOffscreen) {
  struct Case {
    const char* row;
    uint32_t accent;
  };
  for (const Case& c : {Case{"gate", 0x58B98A}, Case{"limiter", 0xE3A545}, Case{"amp", 0xE3A545}, Case{"multiband", 0xD46A6A}}) {
    SCOPED_TRACE(c.row);
    const std::string png = artefact(std::string("kst_host_offscreen_") + c.row + ".png");
    fs::remove(png);
    ASSERT_EQ(offscreen(std::string("kst:") + c.row, "--frames 3 --png " + png), 0);
    const Picture pic(png);
    ASSERT_FALSE(pic.empty());
    EXPECT_GT(pic.count(c.accent), 100u);  // the knobs' arcs (and lines) in the panel's accent
  }
}

}  // namespace

namespace {

// A host that destroys its own window before it closes the editor (real hosts and validators
// do), and keeps Xlib's default error handler, which ends the process on any X error the module
// lets reach it: every re-open attaches, and nothing ends the host.
TEST(KstHostGui, AHostThatDestroysItsWindowFirstCanReopenTheEditorFiftyTimes) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  HostRun r = gui("kst:test-gain", "--cycles 50 --frames 2 --host-closes-first");
  ASSERT_EQ(r.rc, 0) << r.j.dump();
  EXPECT_EQ(r.j["opened"], 50);
}

TEST(KstHostGui, ClosingOneOfTwoEditorsLeavesTheHostAndTheOtherEditorRunning) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  for (const char* how : {"", " --host-closes-first"}) {
    HostRun r = gui("kst:test-gain", std::string("--cycles 5 --editors 2 --frames 3") + how);
    ASSERT_EQ(r.rc, 0) << how << " " << r.j.dump();
    EXPECT_EQ(r.j["opened"], 10) << how;
  }
}

}  // namespace

namespace {

std::vector<json> of_kinds(const json& events, std::set<std::string> kinds) {
  std::vector<json> out;
  for (const json& e : events)
    if (kinds.count(e["kind"].get<std::string>())) out.push_back(e);
  return out;
}

// Two clicks on one knob with a drop between them and one after: they run in the order given,
// the clicks come close enough to be a double click (the knob goes back to its default), each
// drop leaves its own file pending, and the state goes in before the first frame and out after
// the last.
TEST(KstHostGui, ClicksAndDropsRunInTheOrderGivenAndTheStateGoesThroughTheRun) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const fs::path dir = fs::temp_directory_path() / ("kst-host-gui-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / "in.json").string(), out = (dir / "out.json").string();
  FILE* f = std::fopen(in.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(R"({"format":1,"id":"kst:test-gain","params":{"gain_db":-12,"mode":1}})", f);
  std::fclose(f);
  // Where the knob is: the editor's test extension knows it by its test id.
  HostRun where = gui("kst:test-gain", "--png " + artefact("kst_host_gui_where.png") + " --frames 12 --click-id latency");
  ASSERT_EQ(where.rc, 0);
  const json at = of_kinds(where.j["events"], {"click"}).at(0);
  EXPECT_EQ(at["id"], "latency");
  // Clicking a knob once moves nothing.
  EXPECT_TRUE(of_kinds(where.j["events"], {"value"}).empty()) << where.j.dump();

  // The point of the gain knob's centre, for the clicks at a point.
  HostRun first = gui("kst:test-gain", "--png " + artefact("kst_host_gui_first.png") + " --frames 12 --click-id gain_db");
  ASSERT_EQ(first.rc, 0);
  const json g = of_kinds(first.j["events"], {"click"}).at(0);
  const std::string xy = std::to_string(g["x"].get<int>()) + ":" + std::to_string(g["y"].get<int>());
  HostRun r = gui("kst:test-gain", "--png " + artefact("kst_host_gui_order.png") + " --frames 40 --state-in " + in +
                                      " --state-out " + out + " --click " + xy + " --drop /tmp/first.wav --click " + xy +
                                      " --drop /tmp/second.wav");
  ASSERT_EQ(r.rc, 0);
  const json& ev = r.j["events"];
  const std::vector<json> acts = of_kinds(ev, {"click", "drop"});
  ASSERT_EQ(acts.size(), 4u) << ev.dump();
  EXPECT_EQ(acts[0]["kind"], "click");
  EXPECT_EQ(acts[0]["x"], g["x"]);
  EXPECT_EQ(acts[1], json({{"kind", "drop"}, {"path", "/tmp/first.wav"}, {"pending", "/tmp/first.wav"}}));
  EXPECT_EQ(acts[2]["kind"], "click");
  EXPECT_EQ(acts[3], json({{"kind", "drop"}, {"path", "/tmp/second.wav"}, {"pending", "/tmp/second.wav"}}));
  EXPECT_EQ(r.j["drop"], "/tmp/second.wav");
  // The double click's reset comes after the second click.
  size_t second_click = 0, reset = 0;
  for (size_t i = 0; i < ev.size(); ++i) {
    if (ev[i]["kind"] == "click") second_click = i;
    if (ev[i]["kind"] == "value" && ev[i]["param"] == "gain_db" && ev[i]["value"] == 0.0) reset = i;
  }
  EXPECT_GT(reset, second_click) << ev.dump();
  const json saved = host_state(out);
  EXPECT_EQ(saved["params"]["gain_db"], 0.0);
  EXPECT_EQ(saved["params"]["mode"], 1.0);

  // Without input the state comes out as it went in, with the values set before the first frame.
  HostRun same = gui("kst:test-gain", "--png " + artefact("kst_host_gui_same.png") + " --frames 5 --state-in " + out +
                                         " --state-out " + (dir / "same.json").string());
  ASSERT_EQ(same.rc, 0);
  EXPECT_EQ(slurp((dir / "same.json").string()), slurp(out));
  HostRun set = gui("kst:test-gain", "--png " + artefact("kst_host_gui_set.png") + " --frames 5 --set latency=48 --state-in " +
                                        out + " --state-out " + (dir / "set.json").string());
  ASSERT_EQ(set.rc, 0);
  EXPECT_EQ(host_state((dir / "set.json").string())["params"]["latency"], 48.0);
  fs::remove_all(dir);

  HostRun none = gui("kst:test-gain", "--png " + artefact("kst_host_gui_none_id.png") + " --frames 12 --click-id nothing");
  EXPECT_NE(none.rc, 0);
  EXPECT_NE(none.err.find("no widget has the test id 'nothing'"), std::string::npos);
}

// Notes go out while the editor runs, in the block of the frame their time falls into: the note
// effect's echoes come back at the notes' exact frames.
TEST(KstHostGui, NotesReachTheInstanceWhileTheEditorRuns) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  HostRun r = gui("kst:test-notes", "--png " + artefact("kst_host_gui_notes.png") +
                                       " --frames 30 --note 60:0.5@0.1:0.1 --note 62@0.35");
  ASSERT_EQ(r.rc, 0);
  const json expected = json::array({
      json{{"kind", "midi"}, {"frame", 4800}, {"bytes", {0x90, 60, 64}}},
      json{{"kind", "midi"}, {"frame", 4800}, {"bytes", {0x90, 67, 64}}},
      json{{"kind", "midi"}, {"frame", 9600}, {"bytes", {0x80, 60, 0}}},
      json{{"kind", "midi"}, {"frame", 9600}, {"bytes", {0x80, 67, 0}}},
      json{{"kind", "midi"}, {"frame", 16800}, {"bytes", {0x90, 62, 127}}},
      json{{"kind", "midi"}, {"frame", 16800}, {"bytes", {0x90, 69, 127}}},
  });
  EXPECT_EQ(json(of_kinds(r.j["events"], {"midi"})), expected);
}

}  // namespace

namespace {

// The vocoder's editor drawn offscreen at its own size (the panel and the status line) and at a
// small one: the night ground, the band display and the rose knobs and selectors; both pictures
// are kept.
TEST(KstHostGui, TheVocoderDrawsItsPanelAtItsSizes) {
  struct Case {
    const char* size;
    int w, h;
    const char* png;
  };
  for (const Case& c : {Case{"", 900, 582, "kst_host_gui_vocoder.png"}, Case{"--size 700x380", 700, 380, "kst_host_gui_vocoder_small.png"}}) {
    SCOPED_TRACE(c.png);
    const std::string png = artefact(c.png);
    fs::remove(png);
    ASSERT_EQ(offscreen("kst:vocoder", "--frames 4 --set chord=3 " + std::string(c.size) + " --png " + png), 0);
    const Picture pic(png);
    ASSERT_FALSE(pic.empty());
    EXPECT_EQ(pic.w, c.w);
    EXPECT_EQ(pic.h, c.h);
    EXPECT_GT(pic.count(0x070A12), size_t(pic.w * pic.h / 10));  // the ground
    EXPECT_GT(pic.count(0x0C111D), size_t(pic.w * pic.h / 10));  // the display
    EXPECT_GT(pic.count(0xEE8FC6), 20u);  // knob arcs and the selected segments, antialiased
  }
}


// The EQ's graph as a user edits it: a double-click adds a band (the engine turns it on), an
// Alt-drag moves it while listening, a Ctrl-drag raises its Q, the wheel raises it more and
// Delete removes it. Every gesture the host sees begins and ends; the picture after the edits is
// kept, and drawn again offscreen from the saved state.
TEST(KstHostGui, TheEqGraphAddsMovesListensChangesQAndDeletesABand) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("kst_host_gui_eq_edit.png"), state = artefact("kst_host_gui_eq_edit.state");
  // The graph above the two-row strip: 0 dB at y 203.5, 148.5 points to 12 dB.
  HostRun r = gui("kst:eq", "--png " + png + " --frames 120 --double-click 462:203 --with alt --drag 462,203:100:-80" +
                               " --with ctrl --drag 562,123:0:-50 --wheel 562:123:2 --state-out " + state);
  ASSERT_EQ(r.rc, 0);
  ASSERT_TRUE(r.j.is_object());
  EXPECT_EQ(r.j["size"], json::array({820, 502}));
  std::map<std::string, std::vector<double>> values;
  std::map<std::string, int> open;
  for (const json& e : r.j["events"]) {
    const std::string kind = e["kind"];
    if (kind == "gesture_begin") {
      EXPECT_EQ(open[e["param"]]++, 0) << e;
    } else if (kind == "gesture_end") {
      EXPECT_EQ(--open[e["param"]], 0) << e;
    } else if (kind == "value") {
      EXPECT_EQ(open[e["param"]], 1) << "a value outside its gesture: " << e;
      values[e["param"]].push_back(e["value"]);
    }
  }
  for (const auto& [name, n] : open) EXPECT_EQ(n, 0) << name << " left open";
  // The add: band 1 on at 999 Hz (x 462), a bell.
  ASSERT_FALSE(values["b1_on"].empty());
  EXPECT_EQ(values["b1_on"].front(), 1.0);
  EXPECT_EQ(values["b1_freq"].front(), 999.0);
  // The drag: 100 points right and 80 up, listening from its first move to its release.
  EXPECT_EQ(values["solo_band"], (std::vector<double>{1.0, 0.0}));
  EXPECT_NEAR(values["b1_freq"].back(), 2500, 1);
  EXPECT_NEAR(values["b1_gain"].back(), 6.46, 0.11);
  // Ctrl: 50 points up is Q x e^0.6 (1.82); the wheel's two notches raise it further.
  ASSERT_GE(values["b1_q"].size(), 2u);
  EXPECT_NE(std::find(values["b1_q"].begin(), values["b1_q"].end(), 1.82), values["b1_q"].end());
  EXPECT_GT(values["b1_q"].back(), 3.0);

  // The saved state draws the edited band offscreen too.
  const std::string off = artefact("kst_host_gui_eq_edit_offscreen.png");
  ASSERT_EQ(offscreen("kst:eq", "--frames 4 --state-in " + state + " --png " + off), 0);
  for (const std::string& picture : {png, off}) {
    const Picture pic(picture);
    ASSERT_FALSE(pic.empty()) << picture;
    // The band's handle, in the first band colour, sits at 2.5 kHz and +6.5 dB (x 562, y 124).
    EXPECT_GT(pic.count(0xE3A545, 552, 114, 572, 134), 20u) << picture;
  }
}

// At the default 820 x 502 a dynamic bell's group sits on the strip's second row: a click on the
// band's handle selects it, and the DYNAMIC toggle, found by its test id, turns the band static
// again in one edit.
TEST(KstHostGui, TheEqDynamicToggleIsReachableAtTheDefaultSize) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("kst_host_gui_eq_dynamic.png");
  fs::remove(png);
  // The handle of 1 kHz at +6 dB: x 462, y 129 in the graph above the two-row strip.
  HostRun r = gui("kst:eq", "--png " + png + " --frames 40 --size 820x502 --set b1_on=1 --set b1_freq=1000" +
                               " --set b1_gain=6 --set b1_dyn_range=-6 --click 462:129 --click-id eq_dyn");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["size"], json::array({820, 502}));
  const json moves = moves_of(r.j, "b1_dyn_range");
  ASSERT_EQ(moves.size(), 3u) << r.j.dump();
  EXPECT_EQ(moves[1]["value"], 0.0);
  EXPECT_TRUE(one_gesture(moves));
  // The +6 dB grid line (y 129.25 rounded, plus 0.5) lights pixel row 129 alone at #1A1C20, not
  // rows 128 and 129 at half strength.
  const Picture pic(png);
  ASSERT_FALSE(pic.empty());
  EXPECT_GT(pic.count(0x1A1C20, 20, 129, 400, 130), 300u);
  EXPECT_LT(pic.count(0x1A1C20, 20, 128, 400, 129), 40u);
  EXPECT_LT(pic.count(0x1A1C20, 20, 130, 400, 131), 40u);
}

// Delete acts only while the pointer is over the graph or has just left it.
TEST(KstHostGui, TheEqDeleteKeyRemovesTheSelectedBandOnlyNearTheGraph) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  auto removed = [](const HostRun& r) {
    bool off = false;
    for (const json& e : r.j["events"]) off |= e["kind"] == "value" && e["param"] == "b1_on" && e["value"] == 0.0;
    return off;
  };
  HostRun near = gui("kst:eq", "--png " + artefact("kst_host_gui_eq_delete.png") +
                                  " --frames 60 --double-click 36:300 --key Delete");
  ASSERT_EQ(near.rc, 0);
  EXPECT_TRUE(removed(near)) << near.j.dump();
  // Five clicks below the strip, on no control, take 20 frames (a third of a second) before the key.
  std::string away;
  for (int i = 0; i < 5; ++i) away += " --click 700:474";
  HostRun far = gui("kst:eq", "--png " + artefact("kst_host_gui_eq_delete_far.png") +
                                 " --frames 70 --double-click 36:300" + away + " --key Delete");
  ASSERT_EQ(far.rc, 0);
  EXPECT_FALSE(removed(far)) << far.j.dump();
}

// The values each parameter received, checking that every value lies inside a gesture and that
// every gesture ends.
std::map<std::string, std::vector<double>> balanced_values(const json& events) {
  std::map<std::string, std::vector<double>> values;
  std::map<std::string, int> open;
  for (const json& e : events) {
    const std::string kind = e["kind"];
    if (kind == "gesture_begin") {
      EXPECT_EQ(open[e["param"]]++, 0) << e;
    } else if (kind == "gesture_end") {
      EXPECT_EQ(--open[e["param"]], 0) << e;
    } else if (kind == "value") {
      EXPECT_EQ(open[e["param"]], 1) << "a value outside its gesture: " << e;
      values[e["param"]].push_back(e["value"]);
    }
  }
  for (const auto& [name, n] : open) EXPECT_EQ(n, 0) << name << " left open";
  return values;
}

// The EQ at its widest picture: 1600 points across with all 24 bands on (96 dB/oct cuts, every
// gain band dynamic) and a signal played through it, so both spectra and the live curves move;
// a drag on band 3's handle moves its frequency and gain, one gesture each. The same bands are
// drawn offscreen at the panel's own size. Both pictures are kept.
TEST(KstHostGui, TheEqGraphWithEveryBandOnDrawsWideAndTakesABandDrag) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  host_run::Dir d;
  const double rate = 48000;
  std::vector<float> x(3 * size_t(rate));
  uint32_t noise = 1;
  for (size_t i = 0; i < x.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    x[i] = 0.25f * (float(noise >> 8) / float(1 << 24) - 0.5f) + 0.2f * float(std::sin(2 * M_PI * 180 * double(i) / rate));
  }
  host_run::write_wav(d / "noise.wav", x, x, int(rate));
  std::string bands;
  for (int b = 0; b < 24; ++b) {
    const std::string n = "b" + std::to_string(b + 1) + "_";
    const int type = b % 8 == 3 ? 3 : b % 8 == 4 ? 4 : b % 3 == 0 ? 1 : 0;
    char freq[32];
    std::snprintf(freq, sizeof freq, "%.2f", 30.0 * std::pow(1.33, b));
    bands += " --set " + n + "on=1 --set " + n + "type=" + std::to_string(type) + " --set " + n + "freq=" + freq +
             " --set " + n + "gain=" + (b % 2 ? "5" : "-5") + " --set " + n + "slope=96 --set " + n + "dyn_range=-6";
  }
  // Band 3 (53.07 Hz, -5 dB) has its handle at (270, 291) on the 1600-point graph.
  const std::string wide = artefact("kst_host_gui_eq_24_bands_wide.png");
  fs::remove(wide);
  HostRun r = gui("kst:eq", "--size 1600x502 --frames 90 --in " + d / "noise.wav" + bands +
                               " --drag 270,291:120:-60 --png " + wide,
                  {.screen = "1700x1024"});
  ASSERT_EQ(r.rc, 0);
  ASSERT_TRUE(r.j.is_object());
  EXPECT_EQ(r.j["size"], json::array({1600, 502}));
  for (const char* param : {"b3_freq", "b3_gain"}) EXPECT_TRUE(one_gesture(moves_of(r.j, param))) << param;
  std::map<std::string, std::vector<double>> values = balanced_values(r.j["events"]);
  ASSERT_FALSE(values["b3_freq"].empty());
  ASSERT_FALSE(values["b3_gain"].empty());
  EXPECT_GT(values["b3_freq"].back(), 80.0);
  EXPECT_GT(values["b3_gain"].back(), -2.0);
  const Picture pic(wide);
  ASSERT_FALSE(pic.empty());
  EXPECT_EQ(pic.w, 1600);
  EXPECT_EQ(pic.h, 502);
  EXPECT_GT(pic.colours(), 2000u);
  // Band 3's handle, in the third band colour, where the drag left it (120 points right, 60 up).
  EXPECT_GT(pic.count(0x5B8DEF, 380, 221, 400, 241), 20u);

  const std::string own = artefact("kst_host_offscreen_eq_24_bands.png");
  fs::remove(own);
  ASSERT_EQ(offscreen("kst:eq", "--frames 4" + bands + " --png " + own), 0);
  const Picture small(own);
  ASSERT_FALSE(small.empty());
  EXPECT_EQ(small.w, 820);
  EXPECT_GT(small.colours(), 1000u);
}

// The band menu through the host: a right-click on the added bell opens it, "Dynamic" gives the
// band its -6 dB range, the "Type" submenu makes it a low shelf; the strip's Bypass and the
// header's auto gain and output field move their parameters. The picture with the menu open
// over empty space is kept.
TEST(KstHostGui, TheEqBandMenuHeaderAndStripMoveTheirParameters) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  HostRun r = gui("kst:eq", "--png " + artefact("kst_host_gui_eq_menu.png") +
                               " --frames 90 --double-click 462:221 --right-click 462:221 --click-id menu:Dynamic"
                               " --right-click 462:221 --click-id menu:Type --click-id 'menu:Low Shelf'"
                               " --click-id eq_byp --click-id auto_gain --drag output_db:0:-20 --right-click 700:300");
  ASSERT_EQ(r.rc, 0);
  ASSERT_TRUE(r.j.is_object());
  std::map<std::string, std::vector<double>> values = balanced_values(r.j["events"]);
  EXPECT_EQ(values["b1_dyn_range"], (std::vector<double>{-6.0}));
  EXPECT_EQ(values["b1_type"], (std::vector<double>{1.0}));
  EXPECT_EQ(values["b1_bypass"], (std::vector<double>{1.0}));
  EXPECT_EQ(values["auto_gain"], (std::vector<double>{1.0}));
  ASSERT_FALSE(values["output_db"].empty());
  EXPECT_GT(values["output_db"].back(), 0.0);
  size_t right_clicks = 0;
  for (const json& e : r.j["events"]) right_clicks += e["kind"] == "right_click";
  EXPECT_EQ(right_clicks, 3u);
}

// Text typed into a strip field keeps the keyboard: Delete while the frequency field is being
// typed into leaves the band in place.
TEST(KstHostGui, TheEqDeleteKeyLeavesTheBandWhileAFieldHoldsTheKeyboard) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  HostRun r = gui("kst:eq", "--png " + artefact("kst_host_gui_eq_field_delete.png") +
                               " --frames 50 --double-click 462:221 --click-id b1_freq --key Delete");
  ASSERT_EQ(r.rc, 0);
  for (const json& e : r.j["events"])
    EXPECT_FALSE(e["kind"] == "value" && e["param"] == "b1_on" && e["value"] == 0.0) << "the band was removed";
}

}  // namespace

namespace {

// The synth's filter handle is one drag: the horizontal travel moves the cutoff and the vertical
// one the resonance, each parameter in a gesture of its own.
TEST(KstHostGui, TheSynthFilterHandleIsOneDragOfTwoGestures) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  HostRun r = gui("kst:synth", "--png " + artefact("kst_host_gui_synth_handle.png") + " --drag filter_handle:60:-40");
  ASSERT_EQ(r.rc, 0);
  for (const auto& [param, last] : {std::pair{"cutoff", 18000.0}, std::pair{"resonance", 1.29}}) {
    SCOPED_TRACE(param);
    json mine = json::array();
    for (const json& e : r.j["events"])
      if (e.value("param", "") == param) mine.push_back(e);
    ASSERT_GE(mine.size(), 3u);
    EXPECT_EQ(mine.front(), (json{{"kind", "gesture_begin"}, {"param", param}}));
    EXPECT_EQ(mine.back(), (json{{"kind", "gesture_end"}, {"param", param}}));
    size_t begins = 0;
    for (const json& e : mine) begins += e["kind"] == "gesture_begin";
    EXPECT_EQ(begins, 1u);
    EXPECT_NEAR(mine[mine.size() - 2]["value"].get<double>(), last, 1e-9);
  }
}

// Notes played while the editor runs show on the instruments' panels: the synth's scope traces
// its output in the lightened accent, the drum kit lights the pads it played. Both pictures kept.
TEST(KstHostGui, TheInstrumentPanelsShowTheNotesTheyPlay) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  {
    const std::string png = artefact("kst_host_gui_synth.png");
    fs::remove(png);
    HostRun r = gui("kst:synth", "--png " + png + " --frames 20 --note 57:0.8@0.05:1 --note 64:0.8@0.05:1 --note 69:0.8@0.05:1");
    ASSERT_EQ(r.rc, 0);
    const Picture pic(png);
    ASSERT_FALSE(pic.empty());
    EXPECT_GT(pic.count(0xDD8888), 300u);  // #D46A6A lightened by 20 % toward white
  }
  {
    const std::string png = artefact("kst_host_gui_drums.png");
    fs::remove(png);
    HostRun r = gui("kst:drums", "--png " + png + " --frames 12 --note 36@0.1:0.1 --note 42@0.12:0.1 --note 38:0.6@0.14:0.1");
    ASSERT_EQ(r.rc, 0);
    const Picture pic(png);
    ASSERT_EQ(pic.w, 820);
    // Pad centres of the 820 x 480 panel: the kick and the closed hat (played) and the perc
    // (not), unlit (61, 58, 53).
    EXPECT_NE(pic.at(83, 100), 0x3D3A35u);
    EXPECT_NE(pic.at(606, 100), 0x3D3A35u);
    EXPECT_EQ(pic.at(736, 210), 0x3D3A35u);
  }
}

// The synth and the drum kit draw their panels offscreen at the editor's size and at the
// smallest one: the synth's accent (its knob arcs and waveform), the drum kit's unlit pads
// (the default accent over the control fill); all kept.
TEST(KstHostGui, TheSynthAndDrumKitDrawTheirPanelsAtTheirSizes) {
  struct Case {
    const char* row;
    const char* size;
    int w, h;
    uint32_t color;
    size_t at_least;
  };
  for (const Case& c : {Case{"synth", "", 820, 502, 0xD46A6A, 500}, Case{"synth", "480x322", 480, 322, 0xD46A6A, 300},
                        Case{"drums", "", 820, 502, 0x3D3A35, 100000}, Case{"drums", "480x322", 480, 322, 0x3D3A35, 20000}}) {
    SCOPED_TRACE(std::string(c.row) + " " + c.size);
    const std::string png = artefact(std::string("kst_host_offscreen_") + c.row + (*c.size ? "_small" : "") + ".png");
    fs::remove(png);
    ASSERT_EQ(offscreen(std::string("kst:") + c.row,
                        "--frames 3 " + (*c.size ? std::string("--size ") + c.size : "") + " --png " + png),
              0);
    const Picture pic(png);
    EXPECT_EQ(pic.w, c.w);
    EXPECT_EQ(pic.h, c.h);
    EXPECT_GT(pic.count(c.color), c.at_least);
  }
}

// The time and modulation rows open their panels: at the editor's size in a window, where the
// instance runs and the displays show their live marks, and offscreen at the smallest size; both
// pictures of each are kept. Each shows its accent (curves, knob arcs, the selected segments).
TEST(KstHostGui, TheTimeAndModulationRowsDrawTheirPanelsAtTheirSizes) {
  struct Case {
    const char* row;
    uint32_t accent;
    size_t at_least, small_at_least;  // the delay's echoes are shades of its accent: fewer exact pixels
  };
  for (const Case& c : {Case{"phaser", 0x57B894, 300, 100}, Case{"flanger", 0xD98AC0, 300, 100},
                        Case{"tremolo", 0xD46A6A, 300, 100}, Case{"chorus", 0x5B8DEF, 300, 100},
                        Case{"delay", 0x4FB3C8, 150, 25}, Case{"reverb", 0x9A7BD8, 300, 100}}) {
    for (bool small : {false, true}) {
      SCOPED_TRACE(std::string(c.row) + (small ? " small" : ""));
      if (!small && !have_xvfb()) continue;
      const std::string png = artefact(std::string(small ? "kst_host_offscreen_" : "kst_host_gui_") + c.row +
                                       (small ? "_small.png" : ".png"));
      fs::remove(png);
      if (small) {
        ASSERT_EQ(offscreen(std::string("kst:") + c.row, "--frames 3 --size 480x300 --png " + png), 0);
      } else {
        HostRun r = gui(std::string("kst:") + c.row, "--png " + png + " --frames 30");
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.j["size"], json::array({820, 502}));
      }
      const Picture pic(png);
      EXPECT_EQ(pic.w, small ? 480 : 820);
      EXPECT_GT(pic.count(c.accent), small ? c.small_at_least : c.at_least);
    }
  }
}

// The stereo imager and the de-esser with sound played through them (--in) and without, in a
// window, and offscreen at the smallest size; every picture kept. With sound the imager's scope
// fills with dots (shades of its accent inside the scope box, where silence leaves one spot at
// the centre) and the de-esser's graph shows the output spectrum's cyan; both show their accent.
TEST(KstHostGui, TheImagerAndDeesserPanelsShowWhatPlaysThroughThem) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  host_run::Dir d;
  const double rate = 48000;
  std::vector<float> l(3 * size_t(rate)), r(l.size());
  uint32_t noise = 1;
  for (size_t i = 0; i < l.size(); ++i) {
    const double t = double(i) / rate;
    noise = noise * 1664525u + 1013904223u;
    const float hiss = 0.15f * (float(noise >> 8) / float(1 << 24) - 0.5f);
    const float mid = 0.3f * float(std::sin(2 * M_PI * 220 * t)), side = 0.15f * float(std::sin(2 * M_PI * 330 * t));
    l[i] = mid + side + hiss;
    r[i] = mid - side + hiss;
  }
  host_run::write_wav(d / "stereo.wav", l, r, int(rate));
  // Shades of cyan: blue well above red (the imager's dots, the de-esser's output spectrum).
  auto cyan_in = [](const Picture& pic, int x0, int y0, int x1, int y1) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = pic.at(x, y);
        const int rr = int(c >> 16), gg = int((c >> 8) & 0xFF), bb = int(c & 0xFF);
        n += bb > 90 && bb > rr + 50 && gg > rr + 30;
      }
    return n;
  };
  struct Case {
    const char* row;
    uint32_t accent;
    int x0, y0, x1, y1;  // the scope box, or the spectrum's graph
  };
  for (const Case& c : {Case{"imager", 0x4FB3C8, 14, 30, 372, 372}, Case{"deesser", 0xD98AC0, 14, 30, 550, 372}}) {
    SCOPED_TRACE(c.row);
    const std::string played = artefact(std::string("kst_host_gui_") + c.row + ".png");
    const std::string silent = artefact(std::string("kst_host_gui_") + c.row + "_silent.png");
    fs::remove(played);
    fs::remove(silent);
    ASSERT_EQ(gui(std::string("kst:") + c.row, "--png " + played + " --frames 60 --in " + d / "stereo.wav").rc, 0);
    ASSERT_EQ(gui(std::string("kst:") + c.row, "--png " + silent + " --frames 60").rc, 0);
    const Picture a(played), b(silent);
    ASSERT_EQ(a.w, 820);
    ASSERT_EQ(b.w, 820);
    EXPECT_GT(a.count(c.accent), 300u);
    EXPECT_GT(cyan_in(a, c.x0, c.y0, c.x1, c.y1), 250u);
    EXPECT_LT(cyan_in(b, c.x0, c.y0, c.x1, c.y1), 40u);

    const std::string small = artefact(std::string("kst_host_offscreen_") + c.row + "_small.png");
    fs::remove(small);
    ASSERT_EQ(offscreen(std::string("kst:") + c.row, "--frames 3 --size 480x300 --png " + small), 0);
    const Picture s(small);
    EXPECT_EQ(s.w, 480);
    EXPECT_EQ(s.h, 300);
    // The small knobs' thin arcs are mostly blended: shades near the accent count.
    EXPECT_GT(s.count(c.accent, 0, 0, s.w, s.h, 40), 150u);
  }
}

// The pitch corrector's panel with a voice played through it (--in): a vowel gliding up a fourth
// with vibrato leaves its sung and tuned traces and the now-dot in the plot, where silence
// leaves none; mix mode shows in the card. Both pictures kept.
TEST(KstHostGui, TheTunePanelDrawsTheVoicePlayedThroughIt) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  host_run::Dir d;
  const double rate = 48000;
  const auto voice = testing_support::vowel_of(
      [&](size_t i) {
        const double t = double(i) / rate;
        return testing_support::note_hz(57 + 5 * std::min(t / 2.5, 1.0) + 0.3 * std::sin(2 * M_PI * 5.5 * t));
      },
      rate, 3 * size_t(rate));
  host_run::write_wav(d / "voice.wav", voice, voice, int(rate));
  // The accent, the sung grey and white inside the plot rectangle (50, 33) .. (591, 251).
  auto in_plot = [](const Picture& pic, uint32_t c) {
    size_t n = 0;
    for (int y = 34; y < 251; ++y)
      for (int x = 51; x < 591; ++x) n += pic.at(x, y) == c;
    return n;
  };
  const std::string sung = artefact("kst_host_gui_tune.png"), silent = artefact("kst_host_gui_tune_silent.png");
  fs::remove(sung);
  fs::remove(silent);
  HostRun r = gui("kst:tune", "--png " + sung + " --frames 150 --set mode=1 --in " + d / "voice.wav");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.j["size"], json::array({820, 502}));
  EXPECT_TRUE(r.j["events"].empty());  // the display sends nothing
  ASSERT_EQ(gui("kst:tune", "--png " + silent + " --frames 150 --set mode=1").rc, 0);
  const Picture a(sung), b(silent);
  ASSERT_EQ(a.w, 820);
  ASSERT_EQ(b.w, 820);
  EXPECT_GT(in_plot(a, 0xE3A545), 300u);  // the tuned trace
  EXPECT_GT(in_plot(a, 0x8A94A3), 20u);   // the sung trace
  EXPECT_GT(in_plot(a, 0xFFFFFF), 10u);   // the now-dot
  EXPECT_LT(in_plot(b, 0xE3A545), 20u);   // only the lane name of C4
  EXPECT_EQ(in_plot(b, 0x8A94A3), 0u);
  EXPECT_EQ(in_plot(b, 0xFFFFFF), 0u);
}

// --in feeds the editor's instance at its own 48000 Hz only, and not offscreen.
TEST(KstHostGui, TheInputOfTheEditorsInstanceIsChecked) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  host_run::Dir d;
  const std::vector<float> x(4410, 0.1f);
  host_run::write_wav(d / "cd.wav", x, x, 44100);
  HostRun r = gui("kst:tune", "--png " + d / "o.png" + " --frames 5 --in " + d / "cd.wav");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("is at 44100 Hz, the editor's instance at 48000 Hz"), std::string::npos);
  EXPECT_FALSE(fs::exists(d / "o.png"));
  r = gui("kst:tune", "--png " + d / "o.png" + " --offscreen --in " + d / "cd.wav");
  EXPECT_EQ(r.rc, 2);
  r = gui("kst:tune", "--png " + d / "o.png" + " --frames 5 --in " + d / "missing.wav");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}

// The pitch corrector draws its panel offscreen at the editor's size and at a narrow one: the
// key's lane (C4 at the default C major) in the accent mixed 10 % over the plot's ground, the
// white keys of the key column; both kept.
TEST(KstHostGui, TheTunePanelDrawsAtItsSizes) {
  struct Case {
    const char* size;
    int w, h;
  };
  for (const Case& c : {Case{"", 820, 502}, Case{"700x480", 700, 480}}) {
    SCOPED_TRACE(c.size);
    const std::string png = artefact(std::string("kst_host_offscreen_tune") + (*c.size ? "_narrow" : "") + ".png");
    fs::remove(png);
    ASSERT_EQ(offscreen("kst:tune", "--frames 3 " + (*c.size ? std::string("--size ") + c.size : "") + " --png " + png),
              0);
    const Picture pic(png);
    EXPECT_EQ(pic.w, c.w);
    EXPECT_EQ(pic.h, c.h);
    EXPECT_GT(pic.count(0x221D15), 5000u);  // the C4 lane
    EXPECT_GT(pic.count(0x2A2D32), 1000u);  // white keys
    EXPECT_GT(pic.count(0x78603B), 600u);   // the C button, the root, at 0.42 toward the accent
    EXPECT_GT(pic.count(0x202327), 5000u);  // the lower section
  }
}

// The pitch corrector's controls through the editor, found by their names: the three switches,
// the mode's segment, a knob while HARD TUNE greys it, a field, the follow switch and a row of
// the voice list each move their parameter in one gesture.
const ByName kTuneControls[] = {
    {"tune", "--click-id hard_tune", "hard_tune", 1.0},
    {"tune", "--click-id midi_target", "midi_target", 1.0},
    {"tune", "--click-id formant_follow", "formant_follow", 1.0},
    {"tune", "--click-id mode.1", "mode", 1.0},
    {"tune", "--set hard_tune=1 --drag speed_ms:0:-300", "speed_ms", 400.0},
    {"tune", "--drag transpose:0:-300", "transpose", 12.0},
    {"tune", "--click-id tune_follow", "follow_project", 0.0},
    {"tune", "--click-id tune_voice --click-id menu:Soprano", "voice", 2.0},
};
INSTANTIATE_TEST_SUITE_P(TunePanel, PanelControlByName, ::testing::ValuesIn(kTuneControls), by_name_tag);

// A note button and the key and scale lists write their edits as one-shot sends, one begin, value
// and end per parameter: C clicked in the project's C major becomes a custom scale of the other
// six notes; A picked from the key list pins A major; Custom, the scale list's last row (the list
// opens above its box, as it would run past the window below), copies C major's seven notes.
TEST(KstHostGui, TheTuneNoteButtonsAndKeyListWriteTheirEdits) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  struct Case {
    const char* action;
    std::map<std::string, double> want;
  };
  std::map<std::string, double> custom = {{"follow_project", 0}, {"key", 0}, {"scale", 13}};
  for (const char* n : {"note_c", "note_cs", "note_ds", "note_fs", "note_gs", "note_as"}) custom[n] = 0;
  for (const char* n : {"note_d", "note_e", "note_f", "note_g", "note_a", "note_b"}) custom[n] = 1;
  std::map<std::string, double> major = custom;
  major["note_c"] = 1;
  for (const Case& c : {Case{"--click-id tune_note.0", custom},
                        Case{"--click-id tune_key --click-id menu:A", {{"follow_project", 0}, {"key", 9}, {"scale", 0}}},
                        Case{"--click-id tune_scale --click-id menu:Custom", major}}) {
    SCOPED_TRACE(c.action);
    const std::string png = artefact(std::string("kst_host_gui_tune_") + (c.want.size() > 3 ? "note" : "key") +
                                     (c.want == major ? "_custom" : "") + ".png");
    HostRun r = gui("kst:tune", "--png " + png + " " + c.action);
    ASSERT_EQ(r.rc, 0);
    std::map<std::string, double> got;
    std::vector<std::string> kinds;
    for (const json& e : r.j["events"]) {
      if (e["kind"] == "click") continue;
      kinds.push_back(e["kind"].get<std::string>() + " " + e["param"].get<std::string>());
      if (e["kind"] == "value") got[e["param"]] = e["value"].get<double>();
    }
    EXPECT_EQ(got, c.want);
    ASSERT_EQ(kinds.size(), 3 * c.want.size());
    for (size_t i = 0; i < kinds.size(); i += 3) {
      const std::string name = kinds[i].substr(kinds[i].find(' ') + 1);
      EXPECT_EQ(kinds[i], "gesture_begin " + name);
      EXPECT_EQ(kinds[i + 1], "value " + name);
      EXPECT_EQ(kinds[i + 2], "gesture_end " + name);
    }
  }
}

// The keyboard drives the panel as the pointer does: Tab moves the focus through the focusable
// widgets in the order they are drawn (the tune panel's twelve note buttons first), Space and
// Return activate the focused one as a click does, and Tab goes on from a widget the pointer
// pressed. Escape lets the focus go, so the next Space is the host's, as it is before any Tab.
TEST(KstHostGui, TheKeyboardFocusesAndActivatesTheTuneNoteButtons) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  // The note states the run wrote last, by name; its value events, by name.
  const auto notes = [](const json& out) {
    std::map<std::string, std::vector<double>> got;
    for (const json& e : out["events"])
      if (e["kind"] == "value" && e["param"].get<std::string>().rfind("note_", 0) == 0)
        got[e["param"]].push_back(e["value"].get<double>());
    return got;
  };
  const HostRun clicked = gui("kst:tune", "--png " + artefact("kst_host_gui_tune_clicked_c.png") +
                                               " --click-id tune_note.0");
  ASSERT_EQ(clicked.rc, 0) << clicked.err;
  const struct {
    const char* keys;
    const char* note;             // the note button that changes
    std::vector<double> states;   // its states, edit by edit
    bool as_click;                // the run writes what a click of C writes
  } cases[] = {
      {"--key Tab --key space", "note_c", {0}, true},
      {"--key Tab --key Return", "note_c", {0}, true},
      {"--key Tab --key Tab --key space --key Return", "note_cs", {2, 1}, false},
      {"--key Tab --key Tab --key Tab --key Tab --key space", "note_ds", {2}, false},
      {"--click-id tune_note.3 --key Tab --key Return", "note_e", {1, 0}, false},
      {"--key Tab --key Tab --with shift --key Tab --key space", "note_c", {0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const HostRun r = gui("kst:tune", std::string("--png /dev/null ") + c.keys);
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto got = notes(r.j);
    ASSERT_TRUE(got.count(c.note)) << r.j["events"].dump();
    EXPECT_EQ(got.at(c.note), c.states);
    if (c.as_click) EXPECT_EQ(got, notes(clicked.j));
  }
  const HostRun focused = gui("kst:tune", "--png " + artefact("kst_host_gui_tune_focused_cs.png") +
                                              " --key Tab --key Tab");
  ASSERT_EQ(focused.rc, 0) << focused.err;
  EXPECT_TRUE(notes(focused.j).empty());
  for (const char* keys : {"--key space", "--key Return", "--key Tab --key Escape --key space"}) {
    const HostRun r = gui("kst:tune", std::string("--png /dev/null ") + keys);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(notes(r.j).empty()) << keys << ": " << r.j["events"].dump();
  }
}

// The vocal rows draw their panels offscreen at the editor's size and at the smallest one, both
// kept: the voice shifter's MIX knob arc in the amber accent, its FORMANT knob and shifted envelope
// in violet; the halftime panel's path, knob arcs and set pattern cells in amber; the vocal
// rider's target line and knob arcs in amber, its lane's name in the ride's green (blended); the
// resonance suppressor's focus edges and knob arcs in amber, its DEPTH knob in red.
TEST(KstHostGui, TheVocalPanelsDrawAtTheirSizes) {
  struct Case {
    const char* row;
    const char* size;
    int w, h;
    size_t amber;
    uint32_t second;
    size_t seconds;
  };
  for (const Case& c : {Case{"voice", "", 820, 502, 80, 0x9A7BD8, 300}, Case{"voice", "480x300", 480, 300, 25, 0x9A7BD8, 100},
                        Case{"halftime", "", 820, 502, 800, 0, 0}, Case{"halftime", "480x300", 480, 300, 300, 0, 0},
                        // Offscreen no block runs: the rider and the suppressor draw as without a
                        // tap (no traces, no cut curve), their amber the lines, knobs and buttons.
                        Case{"rider", "", 820, 502, 250, 0, 0}, Case{"rider", "480x300", 480, 300, 300, 0, 0},
                        Case{"resonance", "", 820, 502, 200, 0xE06A4A, 50},
                        Case{"resonance", "480x300", 480, 300, 20, 0xE06A4A, 30}}) {
    SCOPED_TRACE(std::string(c.row) + " " + c.size);
    const std::string png =
        artefact(std::string("kst_host_offscreen_") + c.row + (*c.size ? "_small" : "") + ".png");
    fs::remove(png);
    ASSERT_EQ(offscreen(std::string("kst:") + c.row,
                        "--frames 3 " + (*c.size ? std::string("--size ") + c.size : "") + " --png " + png),
              0);
    const Picture pic(png);
    EXPECT_EQ(pic.w, c.w);
    EXPECT_EQ(pic.h, c.h);
    EXPECT_GT(pic.count(0xE3A545), c.amber);
    if (c.seconds) EXPECT_GT(pic.count(c.second), c.seconds);
  }
}

// The halftime panel with a beat played through it in stutter: the input heard so far in the
// window stands as grey bars over the map's bottom, where silence leaves none; the window playing
// now is lit in its pattern cell either way. Both pictures kept.
TEST(KstHostGui, TheHalftimePanelDrawsTheBeatPlayedThroughIt) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  host_run::Dir d;
  const double rate = 48000;
  std::vector<float> beat(3 * size_t(rate));
  for (size_t i = 0; i < beat.size(); ++i) {
    const double t = double(i) / rate, since = std::fmod(t, 0.25);
    beat[i] = float(0.6 * std::exp(-since * 30) * std::sin(2 * M_PI * 110 * t));
  }
  host_run::write_wav(d / "beat.wav", beat, beat, int(rate));
  // The bars: #6F7886 at 114/255 over the display's ground, in the lowest 0.22 of the map.
  auto bars = [](const Picture& pic) {
    size_t n = 0;
    for (int y = 265; y < 323; ++y)
      for (int x = 48; x < 618; ++x) {
        const uint32_t c = pic.at(x, y);
        const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        n += std::abs(r - 57) <= 6 && std::abs(g - 62) <= 6 && std::abs(b - 69) <= 6;
      }
    return n;
  };
  auto lit = [](const Picture& pic) { return pic.count(0xB58741); };  // #2A2E33 0.75 toward the accent
  const std::string heard = artefact("kst_host_gui_halftime.png"), silent = artefact("kst_host_gui_halftime_silent.png");
  fs::remove(heard);
  fs::remove(silent);
  const std::string args = " --frames 100 --set mode=1 --set slice_beats=0.5 --set pattern=175";
  HostRun r = gui("kst:halftime", "--png " + heard + args + " --in " + d / "beat.wav");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.j["size"], json::array({820, 502}));
  EXPECT_TRUE(r.j["events"].empty());  // the map sends nothing
  ASSERT_EQ(gui("kst:halftime", "--png " + silent + args).rc, 0);
  const Picture a(heard), b(silent);
  ASSERT_EQ(a.w, 820);
  ASSERT_EQ(b.w, 820);
  EXPECT_GT(bars(a), 1000u);
  EXPECT_LT(bars(b), 100u);
  EXPECT_GT(lit(a), 1000u);
  EXPECT_GT(lit(b), 1000u);
}

// The voice shifter's panel with a voice played through it, shifted up a fourth: the out trace
// in the accent and the sung trace in grey inside the pitch plot, where silence leaves neither.
// Both pictures kept.
TEST(KstHostGui, TheVoiceShifterPanelDrawsTheVoicePlayedThroughIt) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  host_run::Dir d;
  const double rate = 48000;
  const auto voice = testing_support::vowel_of(
      [&](size_t i) {
        const double t = double(i) / rate;
        return testing_support::note_hz(55 + 3 * std::min(t / 2.5, 1.0) + 0.3 * std::sin(2 * M_PI * 5.5 * t));
      },
      rate, 3 * size_t(rate));
  host_run::write_wav(d / "voice.wav", voice, voice, int(rate));
  // The pitch plot: 32 points in from the view's left, 21 below its top, down to 58 % of it.
  auto in_plot = [](const Picture& pic, uint32_t c) {
    size_t n = 0;
    for (int y = 34; y < 219; ++y)
      for (int x = 45; x < 549; ++x) n += pic.at(x, y) == c;
    return n;
  };
  const std::string sung = artefact("kst_host_gui_voice.png"), silent = artefact("kst_host_gui_voice_silent.png");
  fs::remove(sung);
  fs::remove(silent);
  HostRun r = gui("kst:voice", "--png " + sung + " --frames 150 --set pitch=5 --in " + d / "voice.wav");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.j["size"], json::array({820, 502}));
  EXPECT_TRUE(r.j["events"].empty());  // the views send nothing
  ASSERT_EQ(gui("kst:voice", "--png " + silent + " --frames 150 --set pitch=5").rc, 0);
  const Picture a(sung), b(silent);
  ASSERT_EQ(a.w, 820);
  ASSERT_EQ(b.w, 820);
  EXPECT_GT(in_plot(a, 0xE3A545), 300u);  // the out trace
  EXPECT_GT(in_plot(a, 0x8A94A3), 20u);   // the sung trace
  EXPECT_EQ(in_plot(b, 0xE3A545), 0u);
  EXPECT_EQ(in_plot(b, 0x8A94A3), 0u);
}

// The vocal rider and the resonance suppressor with their sound played through them: a quiet
// voice in phrases is ridden up (the ride's line in green over the lane), a whistle over noise is
// cut (the cut curve in red hanging into the plot); silence leaves neither. All four pictures kept.
TEST(KstHostGui, TheRiderAndResonancePanelsDrawTheSoundPlayedThroughThem) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  host_run::Dir d;
  const double rate = 48000;
  const size_t n = 3 * size_t(rate);
  std::vector<float> voice(n), whistle(n);
  uint32_t seed = 5;
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    double s = 0;
    for (int h = 1; h < 8; ++h) s += std::sin(2 * M_PI * 220 * h * t) / h;
    voice[i] = std::fmod(t, 1.0) < 0.8 ? float(0.02 * s) : 0.0f;
    seed = seed * 1664525u + 1013904223u;
    whistle[i] = float(0.05 * (double(seed) / 4294967296.0 * 2 - 1) + 0.3 * std::sin(2 * M_PI * 3000 * t));
  }
  host_run::write_wav(d / "voice.wav", voice, voice, int(rate));
  host_run::write_wav(d / "whistle.wav", whistle, whistle, int(rate));
  struct Case {
    const char* row;
    const char* wav;
    uint32_t colour;
    int y0, y1;  // the rows counted: the rider's lane, the suppressor's plot below its top edge
  };
  for (const Case& c : {Case{"rider", "voice.wav", 0x58B98A, 262, 377}, Case{"resonance", "whistle.wav", 0xE06A4A, 37, 377}}) {
    SCOPED_TRACE(c.row);
    auto count = [&](const Picture& pic) {
      size_t k = 0;
      for (int y = c.y0; y < c.y1; ++y)
        for (int x = 14; x < 629; ++x) k += pic.at(x, y) == c.colour;
      return k;
    };
    const std::string heard = artefact(std::string("kst_host_gui_") + c.row + ".png");
    const std::string silent = artefact(std::string("kst_host_gui_") + c.row + "_silent.png");
    fs::remove(heard);
    fs::remove(silent);
    HostRun r = gui(std::string("kst:") + c.row, "--png " + heard + " --frames 150 --in " + d / c.wav);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.j["size"], json::array({820, 502}));
    EXPECT_TRUE(r.j["events"].empty());  // the views send nothing
    ASSERT_EQ(gui(std::string("kst:") + c.row, "--png " + silent + " --frames 150").rc, 0);
    const Picture a(heard), b(silent);
    ASSERT_EQ(a.w, 820);
    ASSERT_EQ(b.w, 820);
    EXPECT_GT(count(a), 60u);
    EXPECT_LT(count(b), 10u);
  }
}


}  // namespace
