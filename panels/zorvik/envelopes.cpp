/*
 * Turns envelope parameters into screen geometry and pointer drags back into parameter values, for
 * the card that the header's templates draw. env_layout places a row, env_curve plots its stages
 * inside that plot, and the two drag maps invert the plot's axes. Times pass through the cube-root
 * scale of env_units in both directions, so a handle keeps to the pointer only while env_units and
 * env_time_map stay exact inverses. Nothing here holds state between frames.
 */
#include "panels/zorvik/envelopes.h"

#include <algorithm>

#include "engine/dsp/zorvik/synth.h"

namespace zorvik {

// The position in this table is also the row index given to env_layout, so the first entry is
// drawn on top.
const std::array<EnvRow, 2> kEnvRows{{
    {"fenv", "FILTER", palette::kZorvikOrange, dsp::zorvik::synth::kWordFilterEnv, "fenv_attack_ms", "fenv_decay_ms",
     "fenv_sustain", "fenv_release_ms", "fenv_loop"},
    {"aenv", "AMP", palette::kZorvikAmber, dsp::zorvik::synth::kWordAmpEnv, "aenv_attack_ms", "aenv_decay_ms",
     "aenv_sustain", "aenv_release_ms", "aenv_loop"},
}};

// For example 10 ms is 0.1 units and 1250 ms is 0.5; a negative time counts as 0.
double env_units(double ms) { return std::cbrt(std::max(ms, 0.0) / 10000); }

EnvLayout env_layout(ui::Rect c, size_t i) {
  EnvLayout l;
  const float h = (c.height() - 8) / 2;
  l.top = c.min.y + (h + 8) * float(i);
  l.bottom = l.top + h;
  l.box = {{c.min.x, l.top}, {c.max.x - 70, l.bottom}};
  l.x0 = c.min.x + 8;
  l.W = (c.max.x - 70 - c.min.x) - 16;
  l.ytop = l.top + 16;
  l.ybot = l.bottom - 8;
  l.H = l.ybot - l.ytop;
  return l;
}

EnvCurve env_curve(const EnvLayout& l, double attack, double decay, double sustain, double release) {
  const float aw = float(env_units(attack)), dw = float(env_units(decay)), rw = float(env_units(release));
  const float S = float(sustain);
  EnvCurve c;
  // The fixed sustain part keeps this sum above zero even with all times at 0, so the division in
  // the point mapping holds.
  c.units = aw + dw + kSustainUnits + rw;
  auto at = [&](float u, float level) { return ui::Vec2{l.x0 + l.W * u / c.units, l.ybot - l.H * level}; };
  size_t n = 0;
  c.points[n++] = at(0, 0);
  for (int k = 1; k <= 16; ++k) {
    const float t = float(k) / 16;
    // The factors make the rise reach almost exactly 1 at t = 1, where the decay takes over.
    c.points[n++] = at(aw * t, std::min(1.3f * (1 - std::exp(-1.466f * t)), 1.0f));
  }
  for (int k = 1; k <= 20; ++k) {
    const float t = float(k) / 20;
    c.points[n++] = at(aw + dw * t, S + (1 - S) * std::exp(-4.6f * t));
  }
  c.points[n++] = at(aw + dw + kSustainUnits, S);
  for (int k = 1; k <= 20; ++k) {
    const float t = float(k) / 20;
    c.points[n++] = at(aw + dw + kSustainUnits + rw * t, S * std::exp(-4.6f * t));
  }
  c.handles = {at(aw, 1), at(aw + dw, S), at(c.units, 0)};
  return c;
}

double env_time_map(double start, float dx, float W, float units, bool fine) {
  const double move = double(dx) / std::max(double(W), 1e-6) * double(units) * (fine ? 0.25 : 1.0);
  // Ten ms dragged a tenth of W on a curve one unit wide goes from 0.1 to 0.2 units, which is 80
  // ms.
  const double u = std::clamp(env_units(start) + move, 0.0, 1.0);
  return u * u * u * 10000;
}

double env_sustain_map(double start, float dy, float H, bool fine) {
  const double move = double(dy) / std::max(double(H), 1e-6) * (fine ? 0.25 : 1.0);
  return std::clamp(start - move, 0.0, 1.0);
}

float env_fill_opacity(float level) { return std::clamp(0.22f + 0.3f * level, 0.0f, 1.0f); }

float tap_level(const dsp::tap::FxTap* tap, int word) {
  const float v = tap ? tap->load(word) : 0.0f;
  return std::isfinite(v) ? v : 0.0f;
}

std::string env_handle_hover(const dsp::ParamSpec& time, const dsp::ParamSpec* sustain) {
  std::string t(time.help);
  if (sustain) t += "\n" + std::string(sustain->help);
  return t + "\nDrag \xC2\xB7 Shift fine \xC2\xB7 double-click resets the time";
}

}  // namespace zorvik
