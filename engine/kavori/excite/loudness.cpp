/*
 * Finds a signal's level by ranking the powers of its chunks and averaging those above a
 * threshold, so that pauses do not pull the result down, and turns the same measure into one gain
 * for a whole signal.
 */
#include "engine/kavori/excite/loudness.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <vector>

namespace kavori::excite {

float active_rms_db(std::span<const float> samples) {
  if (samples.empty()) return -120.0f;
  std::vector<float> power;
  power.reserve(samples.size() / 1024 + 1);
  for (size_t at = 0; at < samples.size(); at += 1024) {
    const size_t n = std::min<size_t>(1024, samples.size() - at);
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) sum += samples[at + i] * samples[at + i];
    // Dividing by n rather than 1024 gives a short last chunk its true mean power.
    power.push_back(sum / float(n));
  }
  // Loudest first, in a total order (a NaN chunk sorts as the loudest of all).
  std::vector<float> order = power;
  std::stable_sort(order.begin(), order.end(), [](float a, float b) {
    const auto key = [](float v) {
      const int32_t i = std::bit_cast<int32_t>(v);
      return i ^ ((i >> 31) & 0x7fffffff);
    };
    return key(a) > key(b);
  });
  // With 40 chunks this is index 2, the third loudest; with fewer than 20 it is the loudest
  // itself.
  const float reference = order[order.size() / 20];
  float sum = 0.0f;
  size_t kept = 0;
  for (float p : power)
    if (p > 0.001f * reference) {
      sum += p;
      ++kept;
    }
  // All-zero input keeps no chunk, as 0 > 0 is false; the 1e-20 floor then gives -200 dB.
  const float mean = kept ? sum / float(kept) : 0.0f;
  return 10.0f * std::log10(std::max(mean, 1e-20f));
}

float normalize(std::span<float> samples, float target_db) {
  const float gain = std::pow(10.0f, (target_db - active_rms_db(samples)) / 20.0f);
  for (float& v : samples) v *= gain;
  return gain;
}

}  // namespace kavori::excite
