#include "engine/dsp/ondril/oversample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/dsp/common/broken_invariant.h"

namespace dsp::ondril::oversample {

namespace {

// The modified Bessel function of order 0, its power series summed to 39 terms.
double bessel_i0(double z) {
  double sum = 1.0, term = 1.0;
  const double half = z / 2.0;
  for (int j = 1; j <= 39; ++j) {
    term *= half / double(j);
    sum += term * term;
  }
  return sum;
}

std::vector<float> scaled(const std::vector<double>& h, double total) {
  double sum = 0.0;
  for (double v : h) sum += v;
  std::vector<float> out(h.size());
  for (size_t i = 0; i < h.size(); ++i) out[i] = float(h[i] * total / sum);
  return out;
}

// w split as `by` q + r with 0 <= r < by: the phase r and the lag -q.
struct Split {
  uint32_t phase, lag;
};
Split split(int32_t w, int32_t by) {
  const int32_t r = ((w % by) + by) % by;
  return {uint32_t(r), uint32_t(-(w - r) / by)};
}

// A line and a lag into it.
struct At {
  uint32_t line, lag;
};

// A filter sum of `count` products, product m the tap `tap(m)` times the value of the line and
// lag `at(m)` gives, summed in `partials` partial sums over the first `main` products.
template <class Tap, class Where>
Dot make_dot(uint32_t count, uint32_t partials, uint32_t main, Tap&& tap, Where&& at) {
  if (count > Dot::kMaxTerms) common::broken_invariant("an oversampler filter has too many taps");
  Dot f;
  f.count = count;
  f.partials = partials;
  f.main = main;
  for (uint32_t m = 0; m < count; ++m) {
    const At w = at(m);
    if (w.lag > Oversampler::kHist) common::broken_invariant("an oversampler filter reaches past its lines");
    f.terms[m] = {tap(m), int32_t(w.line * Oversampler::kLineSize + Oversampler::kHist) - int32_t(w.lag)};
  }
  return f;
}

// Both stages' designs and their filters in polyphase form, shared by every oversampler. Each
// sums its products in the order of the per-value filter over the full streams: an
// interpolation phase of an N-tap filter as four partial sums over 4 (N / 8) products and a
// tail, a decimation as eight over 8 (N / 8) and a tail.
struct Tables {
  Stage first{63, 0.225, 8.0};
  Stage second{33, 0.18, 7.0};
  // First interpolation, phase p: mid[2i + p] = sum_m h[2m + p] x[i - m].
  Dot up1[2] = {up1_dot(0), up1_dot(1)};
  // Second interpolation, pair s and phase p: top[4i + 2s + p] = sum_m h[2m + p] mid[2i + s - m].
  Dot up2[4] = {up2_dot(0, 0), up2_dot(0, 1), up2_dot(1, 0), up2_dot(1, 1)};
  // Second decimation at mid position 2i + s: sum_m h[m] top[4i + 2s - m].
  Dot down2[2] = {down2_dot(0), down2_dot(1)};
  // First decimation: out[i] = sum_m h[m] mid'[2i - m], from the shaped first-stage phases at
  // 2x and the second decimation's at 4x.
  Dot down1_2x = down1_dot(Oversampler::kA0);
  Dot down1_4x = down1_dot(Oversampler::kB0);

  // The two phases of each interpolation meet the same values and are summed in one pass.
  Tables() {
    for (const auto& [a, b] : {std::pair{&up1[0], &up1[1]}, {&up2[0], &up2[1]}, {&up2[2], &up2[3]}})
      for (uint32_t m = 0; m < b->count; ++m)
        if (a->count < b->count || a->terms[m].offset != b->terms[m].offset)
          common::broken_invariant("an interpolation's phases meet different values");
    for (uint32_t m = 0; m + 2 < down2[1].count; ++m)
      if (down2[0].terms[m].offset != down2[1].terms[m + 2].offset || down2[0].count != down2[1].count ||
          down2[0].main != down2[1].main)
        common::broken_invariant("the decimation's two outputs meet different values");
  }

  static Dot phase_of(const Stage& st, uint32_t p, auto&& at) {
    const uint32_t n = st.size();
    return make_dot((n + 1 - p) / 2, 4, 4 * (n / 8), [&](uint32_t m) { return st.interp_taps[2 * m + p]; }, at);
  }
  Dot up1_dot(uint32_t p) const {
    return phase_of(first, p, [](uint32_t m) { return At{Oversampler::kX, m}; });
  }
  Dot up2_dot(uint32_t s, uint32_t p) const {
    return phase_of(second, p, [s](uint32_t m) {
      const Split at = split(int32_t(s) - int32_t(m), 2);
      return At{Oversampler::kA0 + at.phase, at.lag};
    });
  }
  Dot down2_dot(uint32_t s) const {
    const uint32_t n = second.size();
    return make_dot(n, 8, 8 * (n / 8), [&](uint32_t m) { return second.decim_taps[m]; }, [s](uint32_t m) {
      const Split at = split(int32_t(2 * s) - int32_t(m), 4);
      return At{Oversampler::kT0 + at.phase, at.lag};
    });
  }
  Dot down1_dot(uint32_t even_line) const {
    const uint32_t n = first.size();
    return make_dot(n, 8, 8 * (n / 8), [&](uint32_t m) { return first.decim_taps[m]; }, [even_line](uint32_t m) {
      const Split at = split(-int32_t(m), 2);
      return At{even_line + at.phase, at.lag};
    });
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

Stage::Stage(uint32_t taps, double cutoff, double beta) {
  // The window is normalised by its half-width (taps - 1) / 2: a single tap has none.
  if (taps < 2) common::broken_invariant("an oversampler stage needs at least 2 taps");
  const double c = double(taps - 1) / 2.0;
  const double i0_beta = bessel_i0(beta);
  std::vector<double> h(taps);
  for (uint32_t i = 0; i < taps; ++i) {
    const double b = double(i) - c;
    const double s = b == 0.0 ? 2.0 * cutoff : std::sin(2.0 * M_PI * cutoff * b) / (M_PI * b);
    const double r = b / c;
    const double w = bessel_i0(beta * std::sqrt(std::max(1.0 - r * r, 0.0))) / i0_beta;
    h[i] = s * w;
  }
  interp_taps = scaled(h, 2.0);
  decim_taps = scaled(h, 1.0);
}

Oversampler::Oversampler() { (void)tables(); }

const Stage& Oversampler::first() const { return tables().first; }
const Stage& Oversampler::second() const { return tables().second; }

void Oversampler::set_factor(uint32_t n) {
  const uint32_t f = n >= 4 ? 4u : n >= 2 ? 2u : 1u;
  if (f == factor_) return;
  factor_ = f;
  clear();
}

void Oversampler::clear() { lines_.fill(0.0f); }

uint32_t Oversampler::up(const float* x, uint32_t n, float** top) {
  const Tables& t = tables();
  std::copy(x, x + n, line(kX) + kHist);
  sum_pair(t.up1[0], t.up1[1], n, line(kA0) + kHist, line(kA1) + kHist);
  if (factor_ == 2) {
    top[0] = line(kA0) + kHist;
    top[1] = line(kA1) + kHist;
    return 2;
  }
  sum_pair(t.up2[0], t.up2[1], n, line(kT0) + kHist, line(kT1) + kHist);
  sum_pair(t.up2[2], t.up2[3], n, line(kT2) + kHist, line(kT3) + kHist);
  for (uint32_t r = 0; r < 4; ++r) top[r] = line(kT0 + r) + kHist;
  return 4;
}

void Oversampler::down(uint32_t n, float* out) {
  const Tables& t = tables();
  uint32_t lines = 3;
  if (factor_ == 2) {
    sum(t.down1_2x, n, out);
  } else {
    sum_decim_pair(t.down2[1], t.down2[0], n, line(kB1) + kHist, line(kB0) + kHist);
    sum(t.down1_4x, n, out);
    lines = kLines;
  }
  // The newest kHist values of each line (those of the run and, for a short run, the end of
  // the history) to its front.
  for (uint32_t l = 0; l < lines; ++l) {
    float* v = line(l);
    std::memmove(v, v + n, kHist * sizeof(float));
  }
}

}  // namespace dsp::ondril::oversample
