/*
 * Finds onsets coarsely in the spectrum, then finely in the samples. The spectra from stft shrink
 * to one number per frame, the summed increase in log magnitude, and frames that stand out from
 * their neighbours become peaks. For each peak, refine goes back to the signal and narrows the
 * position to a 32-sample block.
 */
#include "engine/analysis/onsets.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/finite.h"
#include "engine/analysis/stft.h"

namespace analysis {

namespace {

constexpr size_t kN = 1024, kHop = 256, kBlock = 32;

// The start of the 32-sample block within [s0, e) whose energy of sample differences rises
// most over the block before it; s0 when none rises.
size_t refine(std::span<const float> x, size_t s0, size_t e) {
  size_t best = s0;
  // With prev at 0 the first block's rise is its whole energy, so a later block wins only with a
  // larger jump.
  double best_rise = 0.0, prev = 0.0;
  for (size_t b = s0; b + kBlock <= e; b += kBlock) {
    double energy = 0.0;
    for (size_t k = b; k < b + kBlock; ++k) {
      const double d = double(finite_or_zero(x[k])) - double(finite_or_zero(x[k - 1]));
      energy += d * d;
    }
    const double rise = energy - prev;
    if (rise > best_rise) {
      best_rise = rise;
      best = b;
    }
    prev = energy;
  }
  return best;
}

}  // namespace

std::vector<size_t> onsets(std::span<const float> signal, float sample_rate, float sensitivity) {
  const Stft s = stft(signal, kN, kHop);
  const size_t count = s.frames.size();
  if (count < 4) return {};

  std::vector<float> flux(count, 0.0f), prev(kN / 2 + 1), cur(kN / 2 + 1);
  for (size_t k = 1; k <= kN / 2; ++k) prev[k] = std::log(1.0f + 100.0f * s.frames[0][k]);
  for (size_t f = 1; f < count; ++f) {
    float sum = 0.0f;
    for (size_t k = 1; k <= kN / 2; ++k) {
      cur[k] = std::log(1.0f + 100.0f * s.frames[f][k]);
      sum += std::max(0.0f, cur[k] - prev[k]);
    }
    flux[f] = sum;
    std::swap(prev, cur);
  }
  // The floor avoids dividing by zero on silence, where the flux stays 0 and passes no threshold.
  const float top = std::max(*std::max_element(flux.begin(), flux.end()), 1e-6f);
  for (float& v : flux) v /= top;

  // At 48000 Hz this is 2880 samples, rounded down to 11 frames.
  const size_t gap = std::max<size_t>(1, size_t(std::floor(std::floor(double(sample_rate) * 0.06) / double(kHop))));
  const float delta = 0.04f / std::max(sensitivity, 0.1f);

  std::vector<size_t> out;
  size_t last = 0;
  bool found = false;
  for (size_t w = 1; w + 2 <= count; ++w) {
    const size_t lo = w >= 12 ? w - 12 : 0, hi = std::min(w + 12, count);
    float mean = 0.0f;
    for (size_t i = lo; i < hi; ++i) mean += flux[i];
    mean /= float(hi - lo);
    // The uneven comparisons pick just the last frame of a plateau.
    if (!(flux[w] > delta + 1.5f * mean && flux[w] >= flux[w - 1] && flux[w] > flux[w + 1])) continue;
    if (found && w - last < gap) continue;
    found = true;
    last = w;
    const size_t e = std::min(kHop * w + kN, signal.size());
    // 1280 is a frame plus one hop, and the minimum of 1 is needed because refine reads x[k - 1].
    const size_t s0 = std::max<size_t>(1, e >= 1280 ? e - 1280 : 0);
    out.push_back(refine(signal, s0, e));
  }
  return out;
}

}  // namespace analysis
