// The analysis half of the pitch corrector's per-sample path: the input rings, the detector, the
// voicing decisions and the pitch marks, one per sung period, placed a refined period apart by
// normalised cross-correlation and looked up by the grain synthesis.
#include <algorithm>
#include <cmath>

#include "engine/dsp/tune/lag_products.h"
#include "engine/dsp/tune/tune.h"

namespace dsp::tune {

namespace {

// The nearest whole number of a non-negative time or period, halves away from zero.
uint64_t round_u(double x) noexcept { return x > 0.0 ? uint64_t(std::round(x)) : 0; }

}  // namespace

void Tune::input_sample(float l, float r) noexcept {
  const uint64_t s = now & mask;
  const float m = (l + r) * 0.5f;
  in_l[s] = l;
  in_r[s] = r;
  in_mono[s] = m;
  if (detector.feed(m)) {
    if (!detector.locked) {
      voiced = false;
    } else {
      const float P = detector.period * float(detector.decim);
      if (!voiced) {
        seed(P);
      } else if (std::fabs(std::log2(ana_period / P)) > 0.3f) {
        ++drift;
        if (drift >= 4) seed(P);
      } else {
        drift = 0;
      }
    }
  }
  if (voiced && now >= next_check) {
    const std::optional<Refined> found = period_at(round_u(last_mark), +1, pred_period);
    if (!found) {
      next_check = now + 1;
      return;
    }
    float P = 0.0f;
    if (found->corr >= 0.7f) {
      weak = 0;
      P = found->period;
    } else {
      ++weak;
      if (weak > 2) {
        voiced = false;  // the third weak mark in a row ends the voicing
        return;
      }
      P = pred_period;
    }
    period_vel = 0.5f * period_vel + 0.5f * (P - ana_period);
    ana_period = P;
    last_mark += double(P);
    const size_t slot = size_t(mark_count % kMarks);
    mark_pos[slot] = last_mark;
    mark_period[slot] = P;
    ++mark_count;
    pred_period = std::max(P + std::clamp(0.5f * period_vel, -0.03f * P, 0.03f * P), 8.0f);
    next_check = round_u(last_mark) + round_u(pred_period) + uint64_t(std::ceil(0.08f * pred_period)) + 3;
  }
}

void Tune::seed(float P) noexcept {
  // The newest mark: the highest sample of the last period (the earliest on ties).
  const uint64_t span = round_u(P);
  uint64_t c = now - span;
  float best = in_mono[c & mask];
  for (uint64_t t = c + 1; t <= now; ++t) {
    const float v = in_mono[t & mask];
    if (v > best) {
      best = v;
      c = t;
    }
  }
  // With look-ahead, the marks of the last `latency` samples are found by walking back.
  struct Record {
    double pos;
    float period;
  };
  Record rec[24];
  int k = 0;
  double o = double(c);
  if (latency_samples > 0) {
    const int K = int(std::min<double>(std::ceil(double(latency_samples) / double(P)) + 2.0, 24.0));
    float m = P;
    while (k < K) {
      const std::optional<Refined> back = period_at(round_u(o), -1, m);
      if (!back || !(back->corr > 0.6f)) break;
      rec[k++] = {o, back->period};
      o -= double(back->period);
      m = back->period;
    }
  }
  if (k >= 1) {
    mark_pos[0] = o;
    mark_period[0] = rec[k - 1].period;
    for (int j = 1; j <= k; ++j) {
      mark_pos[size_t(j)] = rec[k - j].pos;
      mark_period[size_t(j)] = rec[k - j].period;
    }
    mark_count = uint64_t(k) + 1;
  } else {
    mark_pos[0] = double(c);
    mark_period[0] = P;
    mark_count = 1;
  }
  last_mark = double(c);
  voiced = true;
  ana_period = P;
  period_vel = 0.0f;
  weak = drift = 0;
  pred_period = std::max(P, 8.0f);
  next_check = c + round_u(pred_period) + uint64_t(std::ceil(0.08f * pred_period)) + 3;
}

std::optional<Tune::Refined> Tune::period_at(uint64_t p, int d, float P) noexcept {
  const double rp = std::round(double(P));
  const int64_t P0 = int64_t(std::clamp(rp, 16.0, 1200.0));
  const int64_t D = int64_t(std::ceil(0.08f * P));
  const int64_t rP = int64_t(rp);
  if (d > 0 && int64_t(now) < int64_t(p) + rP + D + 2) return std::nullopt;
  const int64_t step = (P0 + 127) / 128;
  const int64_t taps = P0 / step;
  float* ref = scratch.data();
  float* corr = scratch.data() + 256;
  float eref = 0.0f;
  for (int64_t k = 0; k < taps; ++k) {
    const float v = in_mono[(p - 1 - uint64_t(k * step)) & mask];
    ref[k] = v;
    eref += v * v;
  }
  const int64_t lag_min = rP - D - 2;
  const int64_t last = std::min<int64_t>(2 * (D + 2), int64_t(kScratch) - 257);
  // Lag j reads the ring at base + d j - k step (k < taps) from base = p + d lag_min - 1: the
  // stretch those reads cover, copied out of the ring in order, serves every lag without a wrap.
  const uint64_t base = p + uint64_t(int64_t(d) * lag_min) - 1;
  const uint64_t reach = uint64_t((taps - 1) * step), lo = base - reach - (d < 0 ? uint64_t(last) : 0);
  const uint64_t count = reach + uint64_t(last) + 1;
  const uint64_t first = lo & mask, head = std::min(count, mask + 1 - first);
  std::copy_n(in_mono.data() + first, head, span.data());
  std::copy_n(in_mono.data(), count - head, span.data() + head);
  cross_lags(span.data() + (base - lo), d, ref, taps, step, last + 1, eref, corr);
  int64_t e = 0;
  for (int64_t j = 1; j <= last; ++j)
    if (corr[j] > corr[e]) e = j;
  float delta = 0.0f;
  if (e > 0 && e < last) {
    const float a = corr[e - 1], b = corr[e], c = corr[e + 1];
    const float kappa = a - 2.0f * b + c;
    if (std::fabs(kappa) > 1e-9f) delta = std::clamp(0.5f * (a - c) / kappa, -0.5f, 0.5f);
  }
  return Refined{float(lag_min + e) + delta, corr[e]};
}

Tune::Found Tune::mark_at(double t) const noexcept {
  if (mark_count == 0) return {t, pred_period};
  if (last_mark <= t) {
    const double k = std::min(std::floor((t - last_mark) / double(pred_period)), 12.0);
    if (k >= 1.0) return {last_mark + k * double(pred_period), pred_period};
    return {last_mark, ana_period};
  }
  const uint64_t kept = std::min<uint64_t>(mark_count, kMarks);
  for (uint64_t i = 1; i < kept; ++i) {
    const size_t slot = size_t((mark_count - 1 - i) % kMarks);
    if (mark_pos[slot] <= t) return {mark_pos[slot], mark_period[slot]};
  }
  const size_t oldest = size_t((mark_count - kept) % kMarks);
  const double o = mark_pos[oldest];
  const float p = std::max(mark_period[oldest], 8.0f);
  return {o - double(p) * std::ceil((o - t) / double(p)), p};
}

}  // namespace dsp::tune
