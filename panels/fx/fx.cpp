// The effect panels' shared meter reading and formatter.
#include "panels/fx/fx.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/tap/fx_tap.h"
#include "panels/kit/fmt.h"

namespace fx {

float meter_word(const dsp::tap::FxTap* tap, int word) {
  if (!tap) return 0.0f;
  // The word is read once into a local, so the value tested is the value returned.
  const float v = tap->load(word);
  return std::isfinite(v) ? v : 0.0f;
}

float meter_word_or(const dsp::tap::FxTap* tap, int word, float silent) {
  if (!tap) return silent;
  const float v = tap->load(word);
  return std::isfinite(v) ? v : silent;
}

float FxMeters::analyser_step(double now) {
  const double last = analysed_at;
  analysed_at = now;
  // A negative `last` means no earlier frame; a clock that steps back gives 0, and a gap of 0.5 s
  // gives 0.1.
  return last < 0 ? 1.0f / 60.0f : float(std::clamp(now - last, 0.0, 0.1));
}

std::string imager_hz(double hz) { return hz < 20.0 ? "off" : kit::fmt_hz(hz); }

}  // namespace fx
