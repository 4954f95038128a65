// The wavetable synth's pages as a host drives them (pictures kept as artefacts): the SYNTH page
// drawn offscreen at the default and a wide size; under Xvfb a knob drag that is one gesture,
// the wavetable button that opens the picker, a table picked there that sets the oscillator's
// table and switches it on; the MOD tab with the envelope and LFO cards and the sources strip,
// where the envelope's attack point, a drawn LFO step, an envelope knob and the RETRIG latch
// each move their one parameter in one gesture.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/mod.h"
#include "tests/tools/kst-host/ondril_gui.h"

namespace {

using namespace host_run;
using J = nlohmann::json;

J gui(const std::string& args, bool window) {
  const HostRun r = host_run::gui("kst:ondril", args, {window, "1400x1024"});
  EXPECT_EQ(r.rc, 0) << r.err;
  return r.j;
}

TEST(OndrilSynthPage, IsDrawnOffscreenAtItsSizes) {
  for (const char* size : {"", "--size 1300x782"}) {
    SCOPED_TRACE(size);
    const std::string png = artefact(std::string("ondril_synth_page") + (*size ? "_1300x782" : "") + ".png");
    fs::remove(png);
    const J out = gui(std::string(size) + " --offscreen --frames 6 --png " + png, false);
    ASSERT_TRUE(out.is_object()) << out.dump();
    const Picture p(png);
    // Oscillator 1 is on by default: its swells glow in the accent in its display.
    EXPECT_GT(p.count_if(20, 90, 330, 190, ondril_gui::teal), 100u);
    EXPECT_EQ(p.w, out["size"][0].get<int>());
  }
}

TEST(OndrilSynthPage, AKnobDragAndAPickedTableAreOneGestureEach) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("ondril_picker.png");
  fs::remove(png);
  const J out = gui("--size 1300x782 --frames 50 --drag osc2_pos:0:-40 --click-id ondril_table.1 --click-id ondril_tab.5 "
                    "--png " + png,
                    true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  const J pos = moves_of(out, "osc2_pos");
  ASSERT_GE(pos.size(), 3u) << out.dump();
  EXPECT_EQ(pos.front()["kind"], "gesture_begin");
  EXPECT_EQ(pos.back()["kind"], "gesture_end");
  EXPECT_GT(pos[pos.size() - 2]["value"].get<double>(), 0.1);
  EXPECT_EQ(moves_of(out, "osc2_table"), J::array({J{{"kind", "gesture_begin"}, {"param", "osc2_table"}},
                                                    J{{"kind", "value"}, {"param", "osc2_table"}, {"value", 5.0}},
                                                    J{{"kind", "gesture_end"}, {"param", "osc2_table"}}}));
  EXPECT_EQ(moves_of(out, "osc2_on"), J::array({J{{"kind", "gesture_begin"}, {"param", "osc2_on"}},
                                                 J{{"kind", "value"}, {"param", "osc2_on"}, {"value", 1.0}},
                                                 J{{"kind", "gesture_end"}, {"param", "osc2_on"}}}));
  // The picker stays open after a pick, in oscillator 2's colour.
  EXPECT_GT(Picture(png).count_if(960, 80, 1290, 260, ondril_gui::blue), 100u);
}

// Dragging lfo1's chip from the SYNTH page's strip onto filter 1's cutoff knob routes it there:
// the patch's first slot takes the source, the destination and the LFO's depth of 0.2. At
// 1300 x 760 the chip's centre lies at (876.6, 666.3) and the knob's at (69.8, 550.8).
TEST(OndrilSynthPage, ASourceDroppedOnAKnobRoutesIt) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const J out = gui("--size 1300x782 --frames 40 --drag tsrc.5:-807:-115 --png " + artefact("ondril_synth_drop.png"), true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  const double dest = double(*dsp::ondril::dest_id(*dsp::ondril::index("filter1_cutoff")));
  const std::pair<const char*, double> slot[3] = {{"mod1_src", 5}, {"mod1_dst", dest}, {"mod1_amt", 0.2}};
  for (const auto& [name, value] : slot) {
    const J moves = moves_of(out, name);
    ASSERT_EQ(moves.size(), 3u) << out.dump();
    EXPECT_EQ(moves[1]["value"].get<double>(), value) << name;
  }
}

TEST(OndrilModPage, TheModTabShowsTheCardsAndTheSources) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("ondril_mod_page.png");
  fs::remove(png);
  const J out = gui("--size 1300x782 --frames 20 --click-id ondril_views.1 --png " + png, true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  const Picture p(png);
  // The LFO card's sine glows blue across the display in the lower left, the envelope's curve
  // teal above it.
  EXPECT_GT(p.count_if(20, 400, 690, 570, ondril_gui::blue), 100u);
  EXPECT_EQ(p.w, 1300);
  EXPECT_GT(p.count_if(20, 80, 690, 270, ondril_gui::teal), 50u);
}

TEST(OndrilModPage, GraphPointsStepsKnobsAndLatchesAreOneGestureEach) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const J out = gui("--frames 80 --set lfo1_shape=7 --click-id ondril_views.1 --drag ondril_envh.0.0.1:80:0 "
                    "--drag lfo1_s1:0:-30 --drag env1_release_ms:0:-40 --click-id lfo1_retrig --png " +
                        artefact("ondril_mod_page_edit.png"),
                    true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  for (const char* p : {"env1_attack_ms", "lfo1_s1", "env1_release_ms", "lfo1_retrig"}) {
    SCOPED_TRACE(p);
    ASSERT_TRUE(one_gesture(moves_of(out, p)));
  }
  const J attack = moves_of(out, "env1_attack_ms");
  EXPECT_GT(attack[attack.size() - 2]["value"].get<double>(), 100.0);  // 80 points right of 2 ms
  const J step = moves_of(out, "lfo1_s1");
  EXPECT_GT(step[step.size() - 2]["value"].get<double>(), 0.2);
  const J retrig = moves_of(out, "lfo1_retrig");
  EXPECT_EQ(retrig[1]["value"], 0.0);  // on by default
}

}  // namespace
