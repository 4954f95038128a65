// The wavetable synth's MOD page as a host drives it under Xvfb: the MOD tab shows the envelope
// and LFO cards and the sources strip (the picture kept as an artefact); dragging the envelope's
// attack point, a drawn LFO step and an envelope knob, and clicking the RETRIG latch, each move
// their one parameter in one gesture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include "tests/tools/kst-host/host_run.h"
#include "tests/tools/kst-host/ondril_gui.h"

namespace {

using namespace host_run;
using J = nlohmann::json;

bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

std::string artefact(const std::string& name) {
  fs::create_directories(kBuild + "/artefacts");
  return kBuild + "/artefacts/" + name;
}

J gui(const std::string& args) {
  const HostRun r = kst_host("kst:ondril", "gui " + module() + " " + args, "timeout 120 xvfb-run -a -s '-screen 0 1400x1024x24' ");
  EXPECT_EQ(r.rc, 0) << r.err;
  return r.j;
}

TEST(OndrilModPage, TheModTabShowsTheCardsAndTheSources) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("ondril_mod_page.png");
  fs::remove(png);
  const J out = gui("--size 1300x782 --frames 20 --click-id ondril_views.1 --png " + png);
  ASSERT_TRUE(out.is_object()) << out.dump();
  int w = 0, h = 0, ch = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &ch, 3);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(w, 1300);
  // The LFO card's sine glows in the LFO colour across the display in the lower left, and the
  // envelope's curve in its colour above it.
  auto count = [&](unsigned colour, int x0, int y0, int x1, int y1) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const unsigned char* p = px + (size_t(y) * size_t(w) + size_t(x)) * 3;
        n += (unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]) == colour;
      }
    return n;
  };
  EXPECT_GT(count(0x5CB0FF, 20, 400, 690, 570), 100u);
  EXPECT_GT(count(0x9EF0D2, 20, 80, 690, 270), 50u);
  stbi_image_free(px);
}

TEST(OndrilModPage, GraphPointsStepsKnobsAndLatchesAreOneGestureEach) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const J out = gui("--frames 80 --set lfo1_shape=7 --click-id ondril_views.1 --drag ondril_envh.0.0.1:80:0 "
                    "--drag lfo1_s1:0:-30 --drag env1_release_ms:0:-40 --click-id lfo1_retrig --png " +
                    artefact("ondril_mod_page_edit.png"));
  ASSERT_TRUE(out.is_object()) << out.dump();
  for (const char* p : {"env1_attack_ms", "lfo1_s1", "env1_release_ms", "lfo1_retrig"}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(ondril_gui::one_gesture(ondril_gui::moves_of(out, p)));
  }
  const J attack = ondril_gui::moves_of(out, "env1_attack_ms");
  EXPECT_GT(attack[attack.size() - 2]["value"].get<double>(), 100.0);  // 80 points right of 2 ms
  const J step = ondril_gui::moves_of(out, "lfo1_s1");
  EXPECT_GT(step[step.size() - 2]["value"].get<double>(), 0.2);
  const J retrig = ondril_gui::moves_of(out, "lfo1_retrig");
  EXPECT_EQ(retrig[1]["value"], 0.0);  // on by default
}

}  // namespace
