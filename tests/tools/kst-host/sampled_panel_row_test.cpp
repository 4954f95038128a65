// The Pendra row offers its editor: over a library of one instrument (a sine imported from an
// SFZ, then made a six-string guitar) the panel draws offscreen at the record's size and at a
// compact one, and under Xvfb a knob, a toggle and a segment of the string choice each move
// their parameter in one gesture. The pictures are kept as artefacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/sfz/import.h"
#include "tests/support/env_guard.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
using Json = nlohmann::json;

// A library of one fretted guitar: a sine over the whole keyboard, imported from an SFZ, its
// manifest then given the guitar's family, profile and strings.
void guitar_library(const fs::path& root, const fs::path& src) {
  fs::create_directories(src);
  std::vector<float> x(24000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 48000.0));
  write_wav((src / "nylon.wav").string(), x, x, 48000);
  std::ofstream(src / "nylon.sfz") << "<region> sample=nylon.wav lokey=0 hikey=127 pitch_keycenter=57\n";
  const auto r = dsp::sampled::sfz::import(src / "nylon.sfz", root, {});
  ASSERT_TRUE(r) << r.error();
  const fs::path dir = r->folder;
  auto m = dsp::sampled::format::Manifest::read(dir);
  ASSERT_TRUE(m) << m.error();
  m->name = "Nylon Guitar";
  m->family = "Guitar";
  m->profile = "fretted";
  m->range = {40, 88};
  dsp::sampled::format::Fretted f;
  for (auto [n, open] : {std::pair{"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}})
    f.strings.push_back({n, uint8_t(open)});
  f.frets = 22;
  m->fretted = f;
  ASSERT_FALSE(m->write(dir).has_value());
}

// `kst-host gui` on the player's row, offscreen (the caller passes --offscreen) or under Xvfb.
HostRun gui(const std::string& args, bool window) { return host_run::gui("kst:sampled", args, {window, "1280x1024"}); }

// The frames before the first action that let the player's load finish.
const std::string kSettle = "--click 2:690 --click 2:690 --click 2:690 --click 2:690 --click 2:690 --click 2:690 ";

TEST(SampledPanelRow, DrawsTheGuitarOffscreenAtItsSizes) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  guitar_library(d.path / "instruments", d.path / "src");
  struct Size {
    int w, h;
  };
  for (const Size s : {Size{1000, 700}, Size{770, 480}}) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const std::string png = artefact("kst_host_offscreen_sampled_" + std::to_string(s.w) + ".png");
    fs::remove(png);
    const HostRun r = gui("--offscreen --frames 40 --size " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                             " --png " + png,
                         false);
    ASSERT_EQ(r.rc, 0);
    const Picture p(png);
    EXPECT_GT(p.count(0x0E0D0C), 1000u) << "the panel's ground";
    EXPECT_EQ(p.w, s.w);
    EXPECT_EQ(p.h, s.h);
    EXPECT_GT(p.count(0x8A9098), 30u) << "the fretboard's nut: the instrument is loaded";
    EXPECT_GT(p.count(0xC8CCD2), 500u) << "the keyboard strip's white keys in range";
  }
}

// With an empty library the header's picker is the link to the SFZ import, its text ending at
// the picker's right edge, 10 points in from the panel's right (x 990 at 1000 wide).
TEST(SampledPanelRow, TheEmptyLibraryLinkEndsAtThePickersRightEdge) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  fs::create_directories(d.path / "instruments");
  const std::string png = artefact("kst_host_offscreen_sampled_empty_library.png");
  const HostRun r = gui("--offscreen --frames 10 --size 1000x722 --png " + png, false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  ASSERT_EQ(p.w, 1000);
  int last = -1, first = p.w;
  for (int y = 8; y < 36; ++y)
    for (int x = 700; x < p.w; ++x)
      if (p.at(x, y) != 0x0E0D0Cu) {
        last = std::max(last, x);
        first = std::min(first, x);
      }
  EXPECT_GE(last, 984);
  EXPECT_LE(last, 989);
  EXPECT_LT(first, 900) << "the link's text runs left from the edge";
}

// One drag or click on a control of the panel moves its parameter in one gesture.
TEST(SampledPanelRow, ControlsMoveTheirParametersInOneGestureEach) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  guitar_library(d.path / "instruments", d.path / "src");
  struct Case {
    const char* action;
    const char* param;
    double last;
  };
  for (const Case& c : {Case{"--drag level_db:0:-400", "level_db", 12.0}, Case{"--drag humanize:0:-400", "humanize", 1.0},
                        Case{"--click-id chan_strings", "chan_strings", 1.0}, Case{"--click-id string_lock.2", "string_lock", 2.0}}) {
    SCOPED_TRACE(c.action);
    const HostRun r = gui("--frames 60 --png " + artefact(std::string("kst_host_gui_sampled_") + c.param + ".png") + " " +
                             kSettle + c.action,
                         true);
    ASSERT_EQ(r.rc, 0);
    Json moves = Json::array();
    for (const Json& e : r.j["events"])
      if (e["kind"] != "click") moves.push_back(e);
    ASSERT_GE(moves.size(), 3u) << r.j.dump();
    EXPECT_EQ(moves.front(), (Json{{"kind", "gesture_begin"}, {"param", c.param}}));
    EXPECT_EQ(moves.back(), (Json{{"kind", "gesture_end"}, {"param", c.param}}));
    Json last;
    for (const Json& e : moves) {
      if (e["kind"] == "gesture_begin" || e["kind"] == "gesture_end") EXPECT_EQ(e["param"], c.param);
      if (e["kind"] == "value") last = e;
    }
    ASSERT_TRUE(last.is_object());
    EXPECT_EQ(last["param"], c.param);
    EXPECT_NEAR(last["value"].get<double>(), c.last, 1e-9);
    size_t begins = 0;
    for (const Json& e : moves) begins += e["kind"] == "gesture_begin";
    EXPECT_EQ(begins, 1u);
  }
}

}  // namespace
