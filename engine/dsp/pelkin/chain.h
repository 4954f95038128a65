#pragma once
// The slicer's fixed stages after the voices: the state-variable filter in trapezoidal form with
// its tempo-synced wobble, drive, crush and the soft output limiter, and the tempo tables of the
// stutter and the wobble.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dsp::pelkin::engine {

// Stutter length and wobble cycle in beats, by the rounded parameter (at most 5).
inline constexpr double kStutterBeats[6] = {0.0, 0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0};
inline constexpr double kWobbleBeats[6] = {4.0, 2.0, 1.0, 0.5, 0.25, 2.0 / 3.0};

// The table entry of a parameter value: rounded half away from zero, within 0 to 5.
inline uint32_t table_index(double v) { return uint32_t(std::clamp(std::round(v), 0.0, 5.0)); }

enum class FilterMode : uint8_t { Off = 0, Low = 1, High = 2, Band = 3 };

struct SvfCoeffs {
  float k = 2.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
};

// g = tan(pi cutoff / rate), k = 2 - 1.9 resonance, a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2.
SvfCoeffs svf_coeffs(float cutoff, float resonance, float sample_rate);

struct SvfState {
  float s1 = 0.0f, s2 = 0.0f;  // the two integrators
};

inline float svf_tick(SvfState& st, const SvfCoeffs& c, float s, FilterMode mode) {
  const float t = s - st.s2;
  const float band = c.a1 * st.s1 + c.a2 * t;
  const float low = st.s2 + c.a2 * st.s1 + c.a3 * t;
  st.s1 = 2.0f * band - st.s1;
  st.s2 = 2.0f * low - st.s2;
  switch (mode) {
    case FilterMode::Low: return low;
    case FilterMode::High: return s - c.k * band - low;
    default: return c.k * band;
  }
}

// The cutoff moved by the wobble: cutoff x 2^(wobble (5 lfo - 2.5)), within [30, 0.45 rate].
inline float wobble_cutoff(float cutoff, float wobble, float lfo, float sample_rate) {
  return std::clamp(cutoff * std::exp2(wobble * (5.0f * lfo - 2.5f)), 30.0f, 0.45f * sample_rate);
}

// The wobble's phase (0 to 1) at a time in beats.
inline double wobble_phase(double beats, double cycle) {
  const double x = beats / cycle;
  return x - std::floor(x);
}

// tanh((14 drive + 1) s) x makeup, the makeup being 1 / (2.2 drive + 1).
inline float drive_sample(float s, float drive, float makeup) { return std::tanh((14.0f * drive + 1.0f) * s) * makeup; }

// Above 0.8 the level bends toward 1 and never reaches beyond it.
inline float soft_limit(float y) {
  const float a = std::fabs(y);
  if (a <= 0.8f) return y;
  return std::copysign(0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f), y);
}

// Sample-and-hold with a coarse grid: each value is held for crush^2 x 24 + 1 frames on a grid of
// 2^-(15 - 12 crush). The counter and the held values carry over from block to block.
struct Crush {
  double counter = 0.0;
  float held[2] = {0.0f, 0.0f};

  void run(float* l, float* r, uint32_t n, float crush);
};

}  // namespace dsp::pelkin::engine
