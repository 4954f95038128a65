#include "engine/dsp/zorvik/fx/halfband.h"

#include <cmath>
#include <numbers>

#include "engine/dsp/zorvik/fx/halfband_vec.h"

namespace dsp::zorvik::fx {

namespace {

// The modified Bessel function of the first kind, order 0, from its power series
// sum ((x/2)^k / k!)^2; for the Kaiser window's arguments (at most 8.6) it converges in about
// 30 terms.
double bessel_i0(double x) {
  const double q = x * x / 4.0;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 100 && term > 1e-17 * sum; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
  }
  return sum;
}

}  // namespace

HalfBand::HalfBand() {
  constexpr double kBeta = 8.6;
  const double i0_beta = bessel_i0(kBeta);
  std::array<double, kTaps> d{};
  double sum = 0.0;
  for (size_t i = 0; i < kTaps; ++i) {
    const double m = double(2 * i + 1);
    const double a = m / 32.0;
    const double window = bessel_i0(kBeta * std::sqrt(std::fmax(1.0 - a * a, 0.0))) / i0_beta;
    const double arg = m * std::numbers::pi / 2.0;
    d[i] = 0.5 * std::sin(arg) / arg * window;
    sum += d[i];
  }
  // Unity gain at DC: the centre's 0.5 plus twice the odd taps.
  const double norm = 2.0 * sum + 0.5;
  for (size_t i = 0; i < kTaps; ++i) h[i] = float(d[i] / norm);
}

void HalfBand::process_block(const float* in, size_t pairs, float* out) {
  // The stream: the 64 latest inputs (x[w + 1] .. x[w + 64], oldest first), then the new ones,
  // split into its even- and odd-indexed values.
  constexpr size_t kHalf = kMaxBlockPairs + 32 + kHalfBandPad;
  float even[kHalf], odd[kHalf];
  const float* latest = x.data() + w + 1;
  for (size_t p = 0; p < 32; ++p) {
    even[p] = latest[2 * p];
    odd[p] = latest[2 * p + 1];
  }
  for (size_t k = 0; k < pairs; ++k) {
    even[32 + k] = in[2 * k];
    odd[32 + k] = in[2 * k + 1];
  }
  for (size_t p = 32 + pairs; p < kHalf; ++p) even[p] = odd[p] = 0.0f;
  halfband_dots(h.data(), even, odd, pairs, out);
  // The history as `push` leaves it after the last input: the 65 latest from index 0, twice.
  const size_t n = 64 + 2 * pairs;
  for (size_t j = 0; j < kHistory; ++j) {
    const size_t s = n - kHistory + j;  // stream index; even ones in `even`, odd ones in `odd`
    x[j] = x[j + kHistory] = s % 2 == 0 ? even[s / 2] : odd[s / 2];
  }
  w = 0;
}

}  // namespace dsp::zorvik::fx
