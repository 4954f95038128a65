// The slicer's editor through kst-host: a generated recording cut into 16 pieces by the "pelkin"
// command becomes a state that `gui --offscreen --state-in` draws (waveform, cuts and pads; the
// picture is kept) and `--state-out` gives back unchanged; under Xvfb a dropped file is cut and
// drawn, a cut mode cuts the recording again, and each control moves its parameter in one
// gesture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/sanitizers.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using host_run::artefact;
using host_run::have_xvfb;
using host_run::json;
namespace fs = std::filesystem;

const std::string kBuild = KST_BUILD_DIR;
// The frames the editor draws while the slicer cuts on its worker: 120 in a plain build, more
// in a sanitizer build, where the cut takes longer.
const std::string kCutFrames = std::to_string(120 * testing_support::kSlowdown);

// Runs kst-host on the slicer row with the slicer folder in `dir`; answers the exit status and
// standard output as JSON.
std::pair<int, json> slicer_host(const host_run::Dir& dir, const std::string& args, bool xvfb = false) {
  const host_run::HostRun r = host_run::kst_host(
      "kst:pelkin", args, host_run::wrap_text({xvfb, "1280x1024", "KESTRUNE_PELKINS_DIR='" + (dir / "pelkins") + "' ",
                                               120 * testing_support::kSlowdown}));
  return {r.rc, r.j};
}

// Two seconds of eight decaying tones a quarter second apart, stereo at 48 kHz.
void write_take(const std::string& path) {
  std::vector<float> l(96000), r(96000);
  for (size_t i = 0; i < l.size(); ++i) {
    const double t = double(i) / 48000, beat = std::floor(t * 4);
    const double v = 0.6 * std::exp(-(t * 4 - beat) * 6) * std::sin(2 * M_PI * 220 * std::pow(2, beat / 12) * t);
    l[i] = float(v);
    r[i] = float(0.8 * v);
  }
  host_run::write_wav(path, l, r, 48000);
}

// The host state of 16 cuts of the generated take, made through the slicer command.
std::string cut_state(const host_run::Dir& dir) {
  write_take(dir / "take.wav");
  const auto [rc, j] = slicer_host(dir, "command " + kBuild + "/KestruneTest.clap pelkin '{\"source\":\"" +
                                            (dir / "take.wav") + "\",\"how\":\"grid\",\"grid\":0.25,\"slices\":16}' --state-out " +
                                            (dir / "state.json"));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(j["answer"], (json{{"cuts", 16}, {"from", "take"}})) << j.dump();
  return dir / "state.json";
}

TEST(KstHostPelkin, AStateOfSixteenCutsDrawsItsPanelAndComesBackUnchanged) {
  host_run::Dir dir;
  const std::string state = cut_state(dir);
  // Offscreen, and in a window under Xvfb where there is one.
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "offscreen");
    if (window && !have_xvfb()) continue;
    const std::string png = artefact(window ? "kst_host_pelkin_window.png" : "kst_host_pelkin.png");
    fs::remove(png);
    const auto [rc, j] = slicer_host(dir,
                                     "gui " + kBuild + "/KestruneTest.clap" + (window ? "" : " --offscreen") +
                                         " --frames 60 --state-in " + state + " --state-out " + (dir / "again.json") +
                                         " --png " + png,
                                     window);
    ASSERT_EQ(rc, 0) << j.dump();
    EXPECT_EQ(j["size"], (json{1000, 682}));
    const host_run::Picture pic(png);
    EXPECT_GT(pic.count(0xFF7A3D), 200u);  // the mark, the selected pad and band, the lit choices
    EXPECT_GT(pic.colours(), 50u);
    const json in = host_run::host_state(state), out = host_run::host_state(dir / "again.json");
    EXPECT_EQ(out["state"], in["state"]);
    EXPECT_EQ(out["params"], in["params"]);
  }
}

// The narrow layout and the empty panel draw too.
TEST(KstHostPelkin, TheNarrowAndTheEmptyPanelDrawOffscreen) {
  host_run::Dir dir;
  const std::string state = cut_state(dir);
  for (const auto& [name, args] : {std::pair<std::string, std::string>{"kst_host_pelkin_narrow.png", " --size 760x520 --state-in " + state},
                                   {"kst_host_pelkin_empty.png", ""}}) {
    const std::string p = artefact(name);
    fs::remove(p);
    EXPECT_EQ(slicer_host(dir, "gui " + kBuild + "/KestruneTest.clap --offscreen --frames 30 --png " + p + args).first, 0);
    EXPECT_GT(host_run::Picture(p).count(0xFF7A3D), 30u) << name;  // the mark at least
  }
}

// One cut over the first second of the two-second take: every waveform column inside it is a
// 1-point line in the full grey, every column after it in the dimmed grey, each lighting its own
// pixel column at its colour.
TEST(KstHostPelkin, TheWaveformIsFullGreyInsideACutAndDimOutside) {
  host_run::Dir dir;
  json st = host_run::host_state(cut_state(dir));
  json dev = json::parse(st["state"].get<std::string>());
  dev["slices"] = json::array({json{{"s", 0.0}, {"e", 1.0}, {"pitch", 57.0}}});
  st["state"] = dev.dump();
  std::ofstream(dir / "one.json") << st.dump();
  const std::string png = artefact("kst_host_pelkin_one_cut.png");
  fs::remove(png);
  const auto [rc, j] = slicer_host(dir, "gui " + kBuild + "/KestruneTest.clap --offscreen --frames 30 --state-in " +
                                            (dir / "one.json") + " --png " + png);
  ASSERT_EQ(rc, 0) << j.dump();
  const host_run::Picture pic(png);
  ASSERT_EQ(pic.w, 1000);
  // The waveform's columns run from x 26 to 972 and cross the middle row 191 unless the take is
  // silent there; the cut ends at x 500. The dimmed grey over the strip's ground is #383F46.
  EXPECT_EQ(pic.at(263, 191), 0x7F8B99u);
  EXPECT_GT(pic.count(0x7F8B99u, 30, 191, 498, 192), 350u);
  EXPECT_EQ(pic.count(0x7F8B99u, 502, 60, 975, 320), 0u);
  EXPECT_GT(pic.count(0x383F46u, 502, 191, 972, 192), 350u);
}

TEST(KstHostPelkin, AFileDroppedOnTheEditorIsCutIntoTheState) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  host_run::Dir dir;
  write_take(dir / "take.wav");
  const auto [rc, j] = slicer_host(dir,
                                   "gui " + kBuild + "/KestruneTest.clap --frames " + kCutFrames + " --png " +
                                       artefact("kst_host_pelkin_drop.png") + " --drop " + (dir / "take.wav") +
                                       " --state-out " + (dir / "out.json"),
                                   true);
  ASSERT_EQ(rc, 0) << j.dump();
  EXPECT_EQ(j["drop"], nullptr);  // the panel took it
  const json st = host_run::device_state(dir / "out.json");
  EXPECT_EQ(st["from"], "take");
  EXPECT_EQ(st["how"], "notes");
  EXPECT_GE(st["slices"].size(), 4u);
  EXPECT_EQ(fs::path(st["source"].get<std::string>()).parent_path(), fs::path(dir / "pelkins"));
}

TEST(KstHostPelkin, ChoosingACutModeCutsTheRecordingAgain) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  host_run::Dir dir;
  const std::string state = cut_state(dir);
  const auto [rc, j] = slicer_host(dir,
                                   "gui " + kBuild + "/KestruneTest.clap --frames " + kCutFrames + " --state-in " + state +
                                       " --png " +
                                       artefact("kst_host_pelkin_recut.png") +
                                       " --click-id pelkin_how:plugin --click-id 'menu:Cut by transients' --state-out " +
                                       (dir / "out.json"),
                                   true);
  ASSERT_EQ(rc, 0) << j.dump();
  const json before = host_run::device_state(state), after = host_run::device_state(dir / "out.json");
  EXPECT_EQ(after["how"], "transients");
  EXPECT_EQ(after["source"], before["source"]);  // the device's own recording, cut again
  EXPECT_GE(after["slices"].size(), 4u);
}

// One action on one control: the parameter and the last value of its one gesture.
struct Control {
  const char* action;
  const char* param;
  double last;
};

void PrintTo(const Control& c, std::ostream* os) { *os << c.action; }

const Control kControls[] = {
    {"--drag cutoff:0:-300", "cutoff", 20000.0},
    {"--drag glide_ms:0:-300", "glide_ms", 800.0},
    {"--click-id keymap", "keymap", 1.0},  // the middle segment, "Pads"
    {"--click-id play", "play", 1.0},
    {"--click-id mono", "mono", 1.0},
    {"--click-id pitch_lock", "pitch_lock", 0.0},
    {"--click-id pelkin_stut:plugin --click-id 'menu:Stutter 1/16'", "stutter", 2.0},
    {"--click-id pelkin_wr:plugin --click-id menu:1/16", "wobble_rate", 4.0},
    {"--click-id pelkin_pad:plugin:3", "slice", 3.0},
};

class PelkinControl : public ::testing::TestWithParam<Control> {};

TEST_P(PelkinControl, IsOneGestureOnItsParameter) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const Control& c = GetParam();
  host_run::Dir dir;
  const std::string state = cut_state(dir);
  const auto [rc, j] = slicer_host(dir,
                                   "gui " + kBuild + "/KestruneTest.clap --frames 40 --state-in " + state + " --png " +
                                       artefact(std::string("kst_host_pelkin_") + c.param + ".png") + " " + c.action,
                                   true);
  ASSERT_EQ(rc, 0) << j.dump();
  json moves = json::array();
  for (const json& e : j["events"])
    if (e["kind"] != "click") moves.push_back(e);
  ASSERT_GE(moves.size(), 3u) << j.dump();
  EXPECT_EQ(moves.front(), (json{{"kind", "gesture_begin"}, {"param", c.param}}));
  EXPECT_EQ(moves.back(), (json{{"kind", "gesture_end"}, {"param", c.param}}));
  for (const json& e : moves) EXPECT_EQ(e["param"], c.param) << e.dump();
  json last;
  for (const json& e : moves)
    if (e["kind"] == "value") last = e;
  ASSERT_TRUE(last.is_object());
  EXPECT_NEAR(last["value"].get<double>(), c.last, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(SlicerPanel, PelkinControl, ::testing::ValuesIn(kControls));

}  // namespace
