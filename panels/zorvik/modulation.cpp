/*
 * Supplies the modulation card's label lists, parameter names and plain arithmetic. The card's
 * templates pick names by LFO or row index and send a chosen label's position as the parameter's
 * value, so the order of the labels carries meaning. Nothing here changes after start-up.
 */
#include "panels/zorvik/modulation.h"

#include "panels/kit/fmt.h"

namespace zorvik {

const std::array<std::string_view, 7> kLfoShapes{"Tri", "Sq", "Up", "Down", "Sine", "S&H", "Rand"};
const std::array<std::string_view, 14> kLfoSyncs{"off",  "4/1", "2/1",  "1/1",  "1/2",  "1/4d",  "1/4",
                                                 "1/4t", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
// Position 0, the dash, counts as unassigned: a row is active only when source and destination are
// both past it.
const std::array<std::string_view, 11> kModSources{"\xE2\x80\x94", "LFO 1", "LFO 2", "Osc 3", "F.Env", "A.Env",
                                                   "Noise",        "Vel",   "Key",   "Wheel", "Touch"};
const std::array<std::string_view, 9> kModDests{"\xE2\x80\x94", "Pitch", "Osc 2", "Cutoff", "Res",
                                                "Wave",         "PWM",   "Amp",   "Drive"};

const std::array<LfoNames, 2> kLfoNames{{{"lfo1_shape", "lfo1_sync", "lfo1_rate", "lfo1_retrig"},
                                         {"lfo2_shape", "lfo2_sync", "lfo2_rate", "lfo2_retrig"}}};
const std::array<ModNames, 6> kModNames{{{"mod1_src", "mod1_dst", "mod1_amount", "mod1_wheel"},
                                         {"mod2_src", "mod2_dst", "mod2_amount", "mod2_wheel"},
                                         {"mod3_src", "mod3_dst", "mod3_amount", "mod3_wheel"},
                                         {"mod4_src", "mod4_dst", "mod4_amount", "mod4_wheel"},
                                         {"mod5_src", "mod5_dst", "mod5_amount", "mod5_wheel"},
                                         {"mod6_src", "mod6_dst", "mod6_amount", "mod6_wheel"}}};

// The second LFO block ends 116 points down, so 126 leaves a gap of 10 above the rows.
MatrixLayout matrix_layout(ui::Rect c) {
  const float y0 = c.min.y + 126;
  return {y0, std::min((c.max.y - y0) / 6, 26.0f), std::max(0.27f * c.width(), 64.0f)};
}

float lfo_halo(float v) {
  // Tested first because clamp would let a NaN through; the result runs from 0.1 at v = -1 to 0.35
  // at v = 1.
  if (!std::isfinite(v)) v = 0;
  return std::clamp((0.5f * v + 0.5f) * 0.25f + 0.1f, 0.0f, 1.0f);
}

double depth_map(double start, float dx, float width, bool fine) {
  // The floor avoids division by zero. From 0, dragging 50 points on a 200-point bar gives 0.5.
  const double w = std::max(double(width), 1e-6);
  return std::clamp(start + 2 * double(dx) / (fine ? 6 * w : w), -1.0, 1.0);
}

std::string depth_text(double depth) {
  const std::string t = kit::shortest(std::round(depth * 100));
  return t.front() == '-' ? t + "%" : "+" + t + "%";
}

}  // namespace zorvik
