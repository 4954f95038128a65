/*
 * Turns a parameter map into curve values, then those into four filter section specs, with
 * frequency choices looked up by table position.
 */
#include "engine/dsp/color/tubeeq_curve.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace dsp::color::tubeeq {

namespace {

constexpr float kLow[] = {20.0f, 30.0f, 60.0f, 100.0f};
constexpr float kHigh[] = {3000.0f, 4000.0f, 5000.0f, 8000.0f, 10000.0f, 12000.0f, 16000.0f};
constexpr float kHighCut[] = {5000.0f, 10000.0f, 20000.0f};

float read(const ParamMap& map, const char* name, double fallback) {
  return static_cast<float>(param_or(map, name, fallback));
}

// The step a choice value selects: rounded half away from zero, limited to the table (a value
// that is not a number picks the first step).
template <size_t N>
float step(const float (&table)[N], float value) {
  const float r = std::round(value);
  // Both comparisons come before the conversion, since casting a NaN, negative or oversized float
  // to size_t is undefined. With kHigh, 4.5 rounds to 5 and gives 12 kHz, while 9 gives the last
  // entry, 16 kHz.
  const size_t i = r > 0.0f ? (r < float(N - 1) ? size_t(r) : N - 1) : 0;
  return table[i];
}

}  // namespace

Curve Curve::from_params(const ParamMap& map) {
  Curve c;
  // The fallbacks repeat the defaults in kTubeEqParams, so change both together.
  c.low_freq = step(kLow, read(map, "low_freq", 2));
  c.low_boost_db = read(map, "low_boost_db", 3);
  c.low_cut_db = read(map, "low_atten_db", 2);
  c.high_freq = step(kHigh, read(map, "high_freq", 4));
  c.high_boost_db = read(map, "high_boost_db", 2);
  c.high_width = std::clamp(read(map, "high_bw", 0.6), 0.0f, 1.0f);
  c.high_cut_freq = step(kHighCut, read(map, "high_atten_freq", 2));
  c.high_cut_db = read(map, "high_atten_db", 0);
  return c;
}

// Equal width steps scale Q by equal ratios; width 0.6 gives about 0.83.
float Curve::bell_q(float width) { return 2.4f * std::pow(0.17f, width); }

std::array<Curve::Section, 4> Curve::sections() const {
  // At the defaults the shelves sit at 96 Hz with +3 dB and 240 Hz with -1.2 dB, netting about
  // +1.8 dB in the deepest bass.
  return {Section{FilterKind::LowShelf, 1.6f * low_freq, 1.1f, low_boost_db},
          Section{FilterKind::LowShelf, 4.0f * low_freq, 0.9f, -0.6f * low_cut_db},
          Section{FilterKind::Peaking, high_freq, bell_q(high_width), high_boost_db},
          Section{FilterKind::HighShelf, high_cut_freq, 0.55f, -high_cut_db}};
}

}  // namespace dsp::color::tubeeq
