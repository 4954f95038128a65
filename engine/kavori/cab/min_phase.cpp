#include "engine/kavori/cab/min_phase.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/dsp/fft.h"
#include "engine/kavori/cab/curve.h"

namespace kavori::cab {

size_t min_phase_fft_size(size_t taps) { return std::max(std::bit_ceil(8 * std::max<size_t>(taps, 1)), size_t(8192)); }

std::vector<float> min_phase(std::span<const float> points, size_t taps, float sample_rate) {
  std::vector<float> out(taps, 0.0f);
  if (taps == 0) return out;
  using C = std::complex<double>;
  const size_t n = min_phase_fft_size(taps);
  const auto fwd = dsp::fft::Plan<double>::forward(n);
  const auto inv = dsp::fft::Plan<double>::inverse(n);
  std::vector<C> a(n), b(n);

  // Natural log of the amplitude the curve asks for at each bin, mirrored about n/2.
  const double ln10_20 = std::numbers::ln10 / 20.0;
  for (size_t k = 0; k < n; ++k) {
    const size_t m = k <= n / 2 ? k : n - k;
    const float f = sample_rate * float(m) / float(n);
    const float db = std::clamp(at(points, std::max(f, 10.0f)), -80.0f, 30.0f);
    a[k] = C(ln10_20 * double(db), 0.0);
  }
  inv.transform(a.data(), b.data());  // the real cepstrum (times n)

  // Fold the cepstrum onto its causal half.
  const double dn = double(n);
  for (size_t k = 0; k < n; ++k) {
    const double scale = k == 0 || k == n / 2 ? 1.0 / dn : k < n / 2 ? 2.0 / dn : 0.0;
    b[k] = C(b[k].real() * scale, 0.0);
  }
  fwd.transform(b.data(), a.data());
  for (C& v : a) v = std::exp(v);
  inv.transform(a.data(), b.data());  // the minimum-phase response (times n)

  const size_t fade = taps / 4;
  const size_t fade_from = taps - fade;
  for (size_t i = 0; i < taps; ++i) {
    double w = 1.0;
    if (i >= fade_from) w = 0.5 * (1.0 + std::cos(std::numbers::pi * double(i - fade_from) / double(fade)));
    out[i] = float(b[i].real() / dn * w);
  }
  return out;
}

}  // namespace kavori::cab
