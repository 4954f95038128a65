/*
 * Turns a stream of input samples into period readings. Each call of feed filters one sample; a
 * group of decim samples becomes one ring entry, and at every hop analyse copies the newest
 * stretch, scores each lag by how well the signal matches itself shifted by that lag, and picks a
 * peak. A failed test in analyse leaves through reject, which shares the lock, the period and the
 * run counters with the accepting path. Lags count samples at rate, so set_range has to follow
 * prepare.
 */
#include "engine/dsp/tune/detector.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/tune/lag_products.h"

namespace dsp::tune {

namespace {

// A lag from a ratio of rates: NaN and out-of-range values land on the nearer limit.
uint64_t lag_within(double v) {
  // The negated test is also true for NaN, which must not reach the integer cast below, where it
  // would be undefined.
  if (!(v >= double(Detector::kMinLag))) return Detector::kMinLag;
  if (v > double(Detector::kMaxLag)) return Detector::kMaxLag;
  return uint64_t(v);
}

}  // namespace

Detector::Detector() : ring(kRing, 0.0f), frame(kFrame, 0.0f), nsdf(kNsdf, 0.0f) {}

void Detector::prepare(float sample_rate) noexcept {
  // 48000 Hz gives 4 and a rate of 12000; 44100 Hz gives 3.675, rounded to 4, and a rate of 11025.
  const double d = std::round(double(sample_rate) / 12000.0);
  decim = d >= 1.0 ? uint64_t(d) : 1;
  rate = float(double(sample_rate) / double(decim));
  lowpass.set(FilterKind::LowPass, sample_rate, 2600.0f, 0.707f, 0.0f);
  highpass.set(FilterKind::HighPass, rate, 45.0f, 0.707f, 0.0f);
  clear();
}

void Detector::clear() noexcept {
  lowpass.clear();
  highpass.clear();
  acc = 0.0f;
  acc_count = 0;
  std::fill(ring.begin(), ring.end(), 0.0f);
  written = 0;
  since_hop = 0;
  dither = 1e-15f;
  period = 0.0f;
  clarity = 0.0f;
  jump_period = 0.0f;
  peak_power = 0.0f;
  prev_candidate = 0.0f;
  locked = false;
  consistent = 0;
  unvoiced = 0;
  jumps = 0;
}

void Detector::set_range(float lowest_hz, float highest_hz) noexcept {
  min_lag = lag_within(std::floor(double(rate) / double(highest_hz)));
  max_lag = lag_within(std::ceil(double(rate) / double(lowest_hz)));
}

bool Detector::feed(float x) noexcept {
  acc += lowpass.tick(x + 1e-15f);
  if (++acc_count < decim) return false;
  // The high-pass would remove a constant offset, so this one alternates in sign to keep its
  // states moving in silence.
  const float d = acc / float(decim) - dither;
  dither = -dither;
  const float h = highpass.tick(d);
  acc = 0.0f;
  acc_count = 0;
  ring[written % kRing] = h;
  ++written;
  ++since_hop;
  const float hop_s = locked ? 0.002f : 0.004f;
  const uint64_t hop = std::max<uint64_t>(1, uint64_t(rate * hop_s));
  if (since_hop < hop) return false;
  since_hop = 0;
  return analyse();
}

bool Detector::analyse() noexcept {
  // Search range and window.
  const float P = period;
  uint64_t lo = min_lag, hi = max_lag, W = std::max<uint64_t>(max_lag, 48);
  if (locked && P > 0.0f) {
    // With P = 100 and limits of 10 and 200, lo is 45, hi is 200 and W is 125, so first is 44,
    // last is 201 and N is 326.
    lo = std::max(min_lag, uint64_t(0.45f * P));
    hi = std::min(max_lag, uint64_t(std::ceil(2.2f * P)));
    W = std::clamp<uint64_t>(uint64_t(1.25f * P), 48, std::max<uint64_t>(max_lag, 48));
  }
  const uint64_t first = std::max<uint64_t>(lo > 0 ? lo - 1 : 0, 2);
  const uint64_t last = std::min<uint64_t>(std::max(first + 3, hi + 1), 260);
  const uint64_t N = W + last;

  float* f = frame.data();
  // Before N samples exist the unsigned difference wraps, but kRing divides 2^64, so the slots are
  // still right and hold the zeros from clear.
  for (uint64_t k = 0; k < N; ++k) f[k] = ring[(written - N + k) % kRing];
  const float* win = f + last;

  // Energy gate against silence and against a window far below the recent peak.
  float e0 = 0.0f;
  for (uint64_t k = 0; k < W; ++k) e0 += win[k] * win[k];
  const float power = e0 / float(W);
  peak_power = std::max(power, 0.98f * peak_power);
  if (!(power > 2.5e-7f && power > 2.5e-4f * peak_power)) return reject();

  // Normalised square difference per lag, the lagged energy updated from lag to lag.
  float* n = nsdf.data();
  float et = 0.0f;
  {
    const float* lagged = win - first;
    for (uint64_t k = 0; k < W; ++k) et += lagged[k] * lagged[k];
  }
  lag_products(win, W, first, last, n);
  for (uint64_t tau = first; tau <= last; ++tau) {
    const float* lagged = win - tau;
    n[tau - first] = 2.0f * n[tau - first] / (e0 + et + 1e-12f);
    if (tau < last) {
      // One lag further back, the window gains the sample before it and loses its last; rounding
      // could take the sum below zero, hence the clamp.
      const float in = lagged[-1], out = lagged[W - 1];
      et = std::max(et + in * in - out * out, 0.0f);
    }
  }

  // Peaks: the key candidate is the first within 90 % of the highest; tracking candidates lie
  // within 20 % of the last period and 85 % of the highest.
  float J = 0.0f;
  for (uint64_t tau = first + 1; tau < last; ++tau) {
    const float a = n[tau - 1 - first], b = n[tau - first], c = n[tau + 1 - first];
    if (a < b && b >= c) J = std::max(J, b);
  }
  if (!(J > 0.2f)) return reject();
  const bool tracking = locked && P > 0.0f;
  bool have_key = false, have_track = false;
  float key_lag = 0.0f, key_height = 0.0f, track_lag = 0.0f, track_height = 0.0f, track_dev = 0.0f;
  for (uint64_t tau = first + 1; tau < last; ++tau) {
    const float a = n[tau - 1 - first], b = n[tau - first], c = n[tau + 1 - first];
    if (!(a < b && b >= c)) continue;
    const float kappa = a - 2.0f * b + c;
    // Vertex of the parabola through three points: a = 0.6, b = 0.9, c = 0.8 give kappa = -0.4,
    // delta = 0.25 and height 0.9125.
    const float delta = std::fabs(kappa) <= 1e-9f ? 0.0f : std::clamp(0.5f * (a - c) / kappa, -0.5f, 0.5f);
    const float lag = float(tau) + delta;
    const float height = b - 0.25f * (a - c) * delta;
    // Multiples of the true period peak almost as high, so the shortest lag that is high enough
    // wins.
    if (!have_key && b >= 0.9f * J) {
      have_key = true;
      key_lag = lag;
      key_height = height;
    }
    if (tracking && b >= 0.85f * J) {
      const float dev = std::fabs(lag / P - 1.0f);
      if (dev < 0.2f && (!have_track || dev < track_dev)) {
        have_track = true;
        track_lag = lag;
        track_height = height;
        track_dev = dev;
      }
    }
  }

  // Choice: follow the last period, confirm a jump over three analyses, or take the key candidate.
  float result = 0.0f, height = 0.0f;
  if (have_track) {
    jumps = 0;
    result = track_lag;
    height = track_height;
  } else if (!have_key) {
    return reject();
  } else if (tracking) {
    // With P = 100 and a key lag of 150 three times running, the first two analyses still report
    // 100 and the third reports 150.
    if (jumps > 0 && std::fabs(key_lag / jump_period - 1.0f) < 0.08f) {
      const uint8_t before = jumps;
      if (jumps < 255) ++jumps;
      result = before >= 2 ? key_lag : P;
    } else {
      jump_period = key_lag;
      jumps = 1;
      result = P;
    }
    height = key_height;
  } else {
    result = key_lag;
    height = key_height;
  }

  // Acceptance and the lock.
  clarity = height;
  // A lock is harder to gain than to keep, so clarity wavering between the two limits does not
  // toggle it.
  if (!(result > 0.0f && clarity >= (locked ? 0.55f : 0.8f))) return reject();
  if (!locked) {
    const bool fresh = prev_candidate <= 0.0f || std::fabs(result / prev_candidate - 1.0f) >= 0.1f;
    prev_candidate = result;
    if (fresh) {
      consistent = 1;
      unvoiced = 0;
      period = result;
      return true;
    }
  } else {
    prev_candidate = result;
  }
  if (consistent < 255) ++consistent;
  unvoiced = 0;
  if (!locked && consistent >= 3) {
    locked = true;
    // Rejections leave jumps alone, so a count from an earlier lock could still stand here.
    jumps = 0;
  }
  period = result;
  return true;
}

bool Detector::reject() noexcept {
  const uint8_t u = unvoiced;
  if (unvoiced < 255) ++unvoiced;
  consistent = 0;
  prev_candidate = 0.0f;
  clarity = 0.0f;
  if (locked) {
    // u is the count before this rejection: the first in a row keeps lock and period, the second
    // drops both.
    if (u > 0) {
      locked = false;
      period = 0.0f;
    }
  } else {
    period = 0.0f;
  }
  return true;
}

}  // namespace dsp::tune
