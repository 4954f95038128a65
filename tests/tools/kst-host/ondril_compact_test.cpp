// The wavetable synth's compact SYNTH page as a host drives it: offscreen at the card size
// (1000 x 420 panel), the single-card size (711 x 300) and the strip size (1000 x 280), pictures
// kept as artefacts; under Xvfb a card knob and a strip macro are one gesture each, the filter
// title shows filter 2 whose cutoff then moves, and an oscillator title opens the picker where a
// picked table sets that oscillator's table.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/ondril_gui.h"

namespace {

using namespace host_run;
using J = nlohmann::json;

TEST(OndrilCompactPage, IsDrawnOffscreenAtItsSizes) {
  const struct {
    const char* size;
    int w;
    int x0, x1, y0, y1;  // where oscillator 1's swells (the strip: its knobs' arcs) glow in the accent
  } cases[] = {{"1000x442", 1000, 10, 240, 70, 230}, {"711x322", 711, 10, 390, 70, 160}, {"1000x302", 1000, 10, 500, 60, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string png = artefact("ondril_compact_" + std::string(c.size) + ".png");
    fs::remove(png);
    const J out = ondril_gui::gui("--size " + std::string(c.size) + " --offscreen --frames 6 --png " + png, false);
    ASSERT_TRUE(out.is_object()) << out.dump();
    const Picture p(png);
    ASSERT_EQ(p.w, c.w);
    EXPECT_GT(p.count_if(c.x0, c.y0, c.x1, c.y1, ondril_gui::teal), 40u);
  }
}

TEST(OndrilCompactPage, KnobsTitlesAndThePickerAreOneGestureEach) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  // The cutoff starts at its top, so its drag goes down.
  const J out = ondril_gui::gui("--size 1000x442 --frames 60 --drag osc1_pos:0:-40 --click-id ondril_cfilt "
                                "--drag filter2_cutoff:0:40 --drag env1_release_ms:0:-30 --click-id ondril_ctable.1 "
                                "--click-id ondril_tab.5 --png " + artefact("ondril_compact_edit.png"),
                                true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  for (const char* p : {"osc1_pos", "filter2_cutoff", "env1_release_ms"}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(one_gesture(moves_of(out, p)));
  }
  EXPECT_TRUE(moves_of(out, "filter1_cutoff").empty());
  EXPECT_EQ(moves_of(out, "osc2_table"), J::array({J{{"kind", "gesture_begin"}, {"param", "osc2_table"}},
                                                    J{{"kind", "value"}, {"param", "osc2_table"}, {"value", 5.0}},
                                                    J{{"kind", "gesture_end"}, {"param", "osc2_table"}}}));
}

TEST(OndrilCompactPage, TheStripsMacroIsOneGesture) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const J out = ondril_gui::gui("--size 1000x302 --frames 30 --drag macro3:0:-30 --drag osc1_detune:0:-20 --png " +
                                    artefact("ondril_compact_strip_edit.png"),
                                true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_TRUE(one_gesture(moves_of(out, "macro3")));
  EXPECT_TRUE(one_gesture(moves_of(out, "osc1_detune")));
}

}  // namespace
