/*
 * Functions over samples or pitch frames that keep no state. They accept degenerate input, such as
 * an empty span, a hop of zero or a non-finite pitch, and answer with a fallback value or nothing.
 */
#include "engine/dsp/pelkin/measures.h"
#include "engine/util/pitch_classes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dsp::pelkin {

size_t zero_cross(std::span<const float> samples, size_t n, size_t w) {
  const size_t len = samples.size();
  const size_t lo = std::max<size_t>(n > w ? n - w : 0, 1);
  // Compares before adding because n + w could overflow: with size 100, w 20 and n 90, 90 exceeds
  // 80 and the end is 100.
  const size_t hi = std::min(n > len - std::min(len, w) ? len : n + w, len);
  size_t best = n, best_dist = 0;
  bool found = false;
  for (size_t i = lo; i < hi; ++i) {
    if (!(samples[i - 1] <= 0.0f && samples[i] > 0.0f)) continue;
    const size_t d = i > n ? i - n : n - i;
    if (!found || d < best_dist) {  // ascending scan: an equal distance keeps the smaller index
      best = i;
      best_dist = d;
      found = true;
    }
  }
  return best;
}

float rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  double sum = 0.0;
  for (float x : samples)
    if (std::isfinite(x)) sum += double(x) * double(x);
  return float(std::sqrt(sum / double(samples.size())));
}

std::optional<float> pitch_of(const analysis::PitchTrack& track, size_t a, size_t b) {
  const size_t h = track.hop;
  if (h == 0) return std::nullopt;
  const size_t lo = a / h, hi = std::min(b / h, track.hz.size());
  if (lo >= hi) return std::nullopt;
  std::vector<float> notes;
  for (size_t k = lo; k < hi; ++k) {
    const float f = track.hz[k];
    if (f > 0.0f && std::isfinite(f)) notes.push_back(69.0f + 12.0f * std::log2(f / 440.0f));
  }
  const size_t frames = hi - lo;
  // Integer form of the 30 per cent rule: 3 voiced of 10 frames pass (30 against 30), 3 of 11 do
  // not (30 against 33).
  if (notes.size() < 3 || 10 * notes.size() < 3 * frames) return std::nullopt;
  std::sort(notes.begin(), notes.end());
  return notes[notes.size() / 2];
}

std::string note_name(float pitch) {
  // The clamp keeps lround within the range of long.
  const long n = std::isfinite(pitch) ? std::lround(std::clamp(pitch, -1.0e6f, 1.0e6f)) : 0;
  return std::string(util::pitch::kSharpNames[((n % 12) + 12) % 12]) + std::to_string(n / 12 - 1);
}

}  // namespace dsp::pelkin
