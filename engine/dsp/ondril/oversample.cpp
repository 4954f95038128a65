#include "engine/dsp/ondril/oversample.h"

#include <algorithm>
#include <cmath>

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
  for (uint32_t i = 0; i < taps; ++i) (i % 2 == 0 ? even_taps : odd_taps).push_back(interp_taps[i]);
  decim_taps = scaled(h, 1.0);
  interp_hist.assign(2 * size_t((taps + 1) / 2), 0.0f);
  decim_hist.assign(2 * size_t(taps), 0.0f);
}

void Stage::clear() {
  std::fill(interp_hist.begin(), interp_hist.end(), 0.0f);
  std::fill(decim_hist.begin(), decim_hist.end(), 0.0f);
}

Oversampler::Oversampler() : first_(63, 0.225, 8.0), second_(33, 0.18, 7.0) {}

void Oversampler::set_factor(uint32_t n) {
  const uint32_t f = n >= 4 ? 4u : n >= 2 ? 2u : 1u;
  if (f == factor_) return;
  factor_ = f;
  clear();
}

void Oversampler::clear() {
  first_.clear();
  second_.clear();
}

}  // namespace dsp::ondril::oversample
