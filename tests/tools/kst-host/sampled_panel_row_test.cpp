// The Pendra row offers its editor: over a library of one instrument (a sine imported from an
// SFZ, then made a six-string guitar) the panel draws offscreen at the record's size and at a
// compact one, and under Xvfb a knob, a toggle and a segment of the string choice each move
// their parameter in one gesture. The pictures are kept as artefacts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb_image.h>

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

// The number of pixels of the colour in the PNG, or -1 when it cannot be read.
long count_colour(const std::string& png, uint32_t rgb, int* w_out = nullptr, int* h_out = nullptr) {
  int w = 0, h = 0, ch = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &ch, 4);
  if (!px) return -1;
  long n = 0;
  for (int i = 0; i < w * h; ++i)
    n += (uint32_t(px[4 * i]) << 16 | uint32_t(px[4 * i + 1]) << 8 | px[4 * i + 2]) == rgb;
  stbi_image_free(px);
  if (w_out) *w_out = w;
  if (h_out) *h_out = h;
  return n;
}

std::string artefact(const std::string& name) {
  fs::create_directories(kBuild + "/artefacts");
  return kBuild + "/artefacts/" + name;
}

struct GuiRun {
  int rc;
  Json j;
};

GuiRun gui(const std::string& args, bool window) {
  const std::string run = window ? "timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' " : "timeout 120 ";
  const std::string cmd = "KESTRUNE_TEST_SELECT=kst:sampled " + run + kBuild + "/kst-host gui " + module() + " " + args +
                          " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const int rc = pclose(f);
  return {rc, Json::parse(out, nullptr, false)};
}

bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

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
    const GuiRun r = gui("--offscreen --frames 40 --size " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                             " --png " + png,
                         false);
    ASSERT_EQ(r.rc, 0);
    int w = 0, h = 0;
    EXPECT_GT(count_colour(png, 0x0E0D0C, &w, &h), 1000) << "the panel's ground";
    EXPECT_EQ(w, s.w);
    EXPECT_EQ(h, s.h);
    EXPECT_GT(count_colour(png, 0x8A9098), 30) << "the fretboard's nut: the instrument is loaded";
    EXPECT_GT(count_colour(png, 0xC8CCD2), 500) << "the keyboard strip's white keys in range";
  }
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
    const GuiRun r = gui("--frames 60 --png " + artefact(std::string("kst_host_gui_sampled_") + c.param + ".png") + " " +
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
