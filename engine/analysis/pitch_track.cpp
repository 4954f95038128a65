/*
 * Estimates one frequency per frame by finding the shortest lag at which the signal nearly repeats
 * itself. Samples are first copied with non-finite values zeroed; each frame then passes a
 * loudness gate, a lag search and a sub-sample correction, and a median over neighbouring frames
 * removes lone errors. A frame that fails a step still stores 0, so index times hop remains its
 * start.
 */
#include "engine/analysis/pitch_track.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/finite.h"
#include "engine/analysis/median.h"

namespace analysis {

namespace {

constexpr size_t kHop = 256;

// Σ (a[j] − b[j])² over n values, in eight independent lanes so that the compiler may run them
// as vectors.
float diff_energy(const float* a, const float* b, size_t n) {
  float lanes[8] = {};
  size_t j = 0;
  for (; j + 8 <= n; j += 8)
    for (size_t l = 0; l < 8; ++l) {
      const float d = a[j + l] - b[j + l];
      lanes[l] += d * d;
    }
  float tail = 0.0f;
  for (; j < n; ++j) {
    const float d = a[j] - b[j];
    tail += d * d;
  }
  return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7])) + tail;
}

}  // namespace

PitchTrack pitch_track(std::span<const float> signal, float sample_rate) {
  PitchTrack out;
  out.hop = kHop;
  const size_t len = signal.size();
  const size_t W = std::min<size_t>(std::max<size_t>(len, 2), 2048), half = W / 2;
  if (len < W) return out;
  const double sr = double(sample_rate);
  const double tmax_d = std::trunc(sr / 65.0), tmin_d = std::trunc(sr / 1100.0);
  // The comparison reads up to f[tau + half - 1], so a lag below half stays inside the frame. At
  // 48000 Hz the lags run from 43 to 738.
  const size_t tau_max = std::min<size_t>(tmax_d > 0 ? size_t(tmax_d) : 0, half - 1);
  const size_t tau_min = std::max<size_t>(2, tmin_d > 0 ? size_t(tmin_d) : 0);

  std::vector<float> x(len);
  for (size_t i = 0; i < len; ++i) x[i] = finite_or_zero(signal[i]);

  std::vector<float> raw;
  raw.reserve((len - W) / kHop + 1);
  std::vector<float> dn(tau_max + 1);
  for (size_t start = 0; start + W <= len; start += kHop) {
    const float* f = x.data() + start;
    double energy = 0.0;
    for (size_t i = 0; i < W; ++i) energy += double(f[i]) * double(f[i]);
    if (energy / double(W) < 1e-6 || tau_max < 1) {
      raw.push_back(0.0f);
      continue;
    }
    // Cumulative mean normalised difference.
    dn[0] = 1.0f;
    float running = 0.0f;
    for (size_t tau = 1; tau <= tau_max; ++tau) {
      const float d = diff_energy(f, f + tau, half);
      running += d;
      // Divides d by the mean of all differences so far. A constant signal never differs, so it
      // stays at 1 and counts as unpitched.
      dn[tau] = running == 0.0f ? 1.0f : d * float(tau) / running;
    }
    // Taking the first dip below the threshold, then walking to its bottom, avoids settling on a
    // multiple of the period.
    size_t tau = tau_min;
    while (tau < tau_max && !(dn[tau] < 0.15f)) ++tau;
    if (tau >= tau_max) {
      raw.push_back(0.0f);
      continue;
    }
    while (tau + 1 < tau_max && dn[tau + 1] < dn[tau]) ++tau;
    const float a = dn[tau - 1], b = dn[tau], c = dn[std::min(tau + 1, tau_max)];
    // Fits a parabola through three points: 0.3, 0.1, 0.2 give kappa 0.3 and a shift of about
    // +0.17 samples.
    const float kappa = a + c - 2.0f * b;
    const float delta = std::fabs(kappa) > 1e-9f ? std::clamp((a - c) / (2.0f * kappa), -1.0f, 1.0f) : 0.0f;
    raw.push_back(float(sr / (double(tau) + double(delta))));
  }

  out.hz = raw;
  // Reads raw, so smoothed values never feed the next median. A pitched frame between two zeros
  // becomes 0; the first and last frames are left alone.
  for (size_t j = 1; j + 1 < raw.size(); ++j)
    if (raw[j] > 0.0f) out.hz[j] = upper_median({raw[j - 1], raw[j], raw[j + 1]});
  return out;
}

}  // namespace analysis
