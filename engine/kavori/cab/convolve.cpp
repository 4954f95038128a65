/*
 * Convolves by overlap-add: the response is transformed once, each signal block is multiplied by
 * that spectrum, and the overlapping results are summed.
 */
#include "engine/kavori/cab/convolve.h"

#include <algorithm>
#include <bit>
#include <complex>

#include "engine/dsp/fft.h"

namespace kavori::cab {

// 1024 taps give 4096, 3000 give 8192.
size_t convolve_block(size_t ir_size) { return std::max(std::bit_ceil(2 * std::max<size_t>(ir_size, 1)), size_t(4096)); }

std::vector<float> convolve(std::span<const float> signal, std::span<const float> ir) {
  if (signal.empty() || ir.empty()) return {signal.begin(), signal.end()};
  using C = std::complex<float>;
  const size_t block = convolve_block(ir.size());
  const size_t m = 2 * block;
  const auto fwd = dsp::fft::Plan<float>::forward(m);
  const auto inv = dsp::fft::Plan<float>::inverse(m);

  std::vector<C> h(m), x(m), y(m);
  for (size_t i = 0; i < ir.size(); ++i) x[i] = C(ir[i], 0.0f);
  fwd.transform(x.data(), h.data());

  // The extra m samples let the last block add its full output without a bounds check.
  std::vector<float> out(signal.size() + m, 0.0f);
  // The inverse transform is unscaled, so its output is divided by m.
  const float scale = 1.0f / float(m);
  for (size_t s = 0; s < signal.size(); s += block) {
    const size_t len = std::min(block, signal.size() - s);
    // x still holds the response or the last block's output; the padding must be zero.
    std::fill(x.begin(), x.end(), C());
    for (size_t i = 0; i < len; ++i) x[i] = C(signal[s + i], 0.0f);
    fwd.transform(x.data(), y.data());
    for (size_t k = 0; k < m; ++k) y[k] *= h[k];
    inv.transform(y.data(), x.data());
    for (size_t i = 0; i < m; ++i) out[s + i] += x[i].real() * scale;
  }
  out.resize(signal.size());
  return out;
}

}  // namespace kavori::cab
