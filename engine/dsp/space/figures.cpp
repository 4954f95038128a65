/*
 * Works out the numbers that describe a reverb's response from its parameters, holding no state
 * between calls. Functions that depend on the algorithm first pass it through algo_of: 0 takes the
 * classic branch, 1 to 5 pick a tuning. Both decay figures come from the gain of one trip round a
 * feedback loop, and damping_pole supplies the filter part of it for the tuned algorithms.
 */
#include "engine/dsp/space/figures.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/space/tunings.h"

namespace dsp::space {

namespace {

constexpr float kTwoPi = 6.2831855f;

float get(const ParamMap& map, std::string_view key, float fallback) { return float(param_or(map, key, fallback)); }

// Maps size 0..1 to a time factor of 0.5..1.5; the default 0.6 gives 1.1.
float size_scale(const ParamMap& map) { return std::clamp(get(map, "size", 0.6f), 0.0f, 1.0f) + 0.5f; }

}  // namespace

int algo_of(double value) {
  const float a = std::round(float(value));
  // The negated test also catches NaN, which must not reach the int conversion.
  if (!(a > 0.0f)) return 0;
  return int(std::min(a, 5.0f));
}

float build_secs(const ParamMap& map) {
  const int algo = algo_of(param_or(map, "algo", 0.0));
  if (algo == 0) return 0.03f;
  const Tuning& t = tuning(algo);
  return size_scale(map) * (t.diff_ms[0] + t.diff_ms[1] + t.diff_ms[2] + t.diff_ms[3] + 2.0f * t.lines_ms[0]) *
         0.001f;
}

std::vector<std::pair<float, float>> early_taps(const ParamMap& map) {
  std::vector<std::pair<float, float>> out;
  const int algo = algo_of(param_or(map, "algo", 0.0));
  if (algo == 0) return out;
  const Tuning& t = tuning(algo);
  // Full level is reached at early 0.5; 0.25 gives half, and 0 leaves the list empty.
  const float level = std::min(2.0f * get(map, "early", 0.5f), 1.0f) * t.early_level;
  const float scale = size_scale(map);
  for (const Tuning::Tap& tap : t.taps)
    if (tap.gain > 0.0f && level > 0.0f)
      out.emplace_back(tap.ms * scale * 0.001f, 20.0f * std::log10(std::max(tap.gain * level, 0.000000001f)));
  return out;
}

double predelay_secs(const ParamMap& map, double bpm) {
  const auto sync = map.find("predelay_sync");
  // The synced value counts beats: 1 at 120 BPM is 0.5 s. NaN is tested apart because std::max
  // would return it.
  if (sync != map.end() && sync->second > 0.0) return sync->second * 60.0 / (std::isnan(bpm) ? 1.0 : std::max(bpm, 1.0));
  const auto ms = map.find("predelay_ms");
  if (ms != map.end()) return ms->second * 0.001;
  return 0.02;
}

float damping_pole(float gain, float sample_rate) {
  const float l = std::clamp(gain, 0.0001f, 0.99999f);
  const float f_ref = std::min(0.45f * sample_rate, 8000.0f);
  const float c = std::cos(kTwoPi * f_ref / sample_rate);
  const float a = 1.0f - c * l * l;
  const float b = 1.0f - l * l;
  // Smaller root of b p^2 - 2 a p + b = 0; the roots multiply to 1, so this one is stable.
  // Clamping the gain below 1 keeps b above zero.
  const float p = (a - std::sqrt(std::max(a * a - b * b, 0.0f))) / b;
  return std::clamp(p, 0.0f, 0.999f);
}

float classic_rt60(float size, float damping, float sample_rate, float freq_hz) {
  const float sr = sample_rate;
  const float room = std::clamp(size, 0.0f, 1.0f) * 0.28f + 0.7f;
  const float d = std::clamp(damping, 0.0f, 1.0f) * 0.4f;
  const float f = std::min(0.49f * sr, std::max(freq_hz, 1.0f));
  const float g = std::clamp(room * (1.0f - d) / std::sqrt(d * d + 1.0f - 2.0f * d * std::cos(kTwoPi * f / sr)),
                             0.001f, 0.9995f);
  // 1378 is the mean of kClassicCombs. A fall of 60 dB is a factor of 10^-3, hence -3 over the log
  // gain per pass.
  return -3.0f * (sr * 1378.0f / 44100.0f) / sr / std::log10(g);
}

float rt60(const ParamMap& map, float sample_rate, float freq_hz) {
  const int algo = algo_of(param_or(map, "algo", 0.0));
  const float damping = get(map, "damping", 0.4f);
  if (algo == 0) return classic_rt60(get(map, "size", 0.6f), damping, sample_rate, freq_hz);
  const Tuning& t = tuning(algo);
  const float sr = sample_rate;
  const float decay = std::max(get(map, "decay_s", 1.8f), 0.05f);
  float mean = 0.0f;
  for (float ms : t.lines_ms) mean += ms;
  mean /= 8.0f;
  const float w = (t.nest_ms + mean) * size_scale(map) * 0.001f;
  const float e = -3.0f * w / decay;
  const float g = std::pow(10.0f, e);
  // The filter adds the loss that shortens decay at its reference frequency to (1 - 0.85 damping)
  // of decay_s: 1.8 s at damping 0.4 becomes about 1.19 s.
  const float p =
      damping < 0.001f
          ? 0.0f
          : damping_pole(std::pow(10.0f, e * (1.0f / (1.0f - 0.85f * std::min(damping, 1.0f)) - 1.0f)), sr);
  const float f = std::min(0.49f * sr, std::max(freq_hz, 1.0f));
  const float gain =
      std::clamp(g * (1.0f - p) / std::sqrt(p * p + 1.0f - 2.0f * p * std::cos(kTwoPi * f / sr)), 0.000001f, 0.99999f);
  return -3.0f * w / std::log10(gain);
}

}  // namespace dsp::space
