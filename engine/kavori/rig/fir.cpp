#include "engine/kavori/rig/fir.h"

#include <algorithm>

#include <Eigen/Core>

#include "engine/dsp/common/vector_clones.h"

namespace kavori::rig {

namespace {

typedef double D __attribute__((vector_size(32)));

// Eight groups of four outputs: the window of output i + m (newest first) starts at
// newest + 31 - m. Lane j of group g reads newest + 4 g + j + k for tap k, which is output
// 31 - 4 g - j; the sums run over the taps in order in double precision and are rounded once,
// so each output is within a rounding of the exact sum.
KST_VECTOR_CLONES void span_of_32(const double* __restrict kernel, size_t taps, const double* __restrict newest,
                                  float* __restrict out) {
  D acc[8] = {};
  for (size_t k = 0; k < taps; ++k) {
    const double h = kernel[k];
    for (int g = 0; g < 8; ++g) {
      D w;
      __builtin_memcpy(&w, newest + 4 * g + k, sizeof w);
      acc[g] += h * w;
    }
  }
  for (int g = 0; g < 8; ++g)
    for (int j = 0; j < 4; ++j) out[31 - 4 * g - j] = float(acc[g][j]);
}

}  // namespace

void Fir::reserve(size_t n) {
  const size_t need = 2 * (n + kSpan - 1);
  if (history.size() < need) history.assign(need, 0.0f);
  if (wide.size() < need) wide.assign(need, 0.0);
  kernel.reserve(n);
  wide_kernel.reserve(n);
}

void Fir::load(std::span<const float> taps) {
  if (taps.empty()) {
    kernel.assign(1, 1.0f);
  } else {
    kernel.assign(taps.begin(), taps.end());
  }
  wide_kernel.assign(kernel.begin(), kernel.end());
  if (history.size() < 2 * ring()) history.resize(2 * ring());
  if (wide.size() < 2 * ring()) wide.resize(2 * ring());
  clear();
}

void Fir::write(float y) noexcept {
  const size_t n = ring();
  pos = pos == 0 ? n - 1 : pos - 1;
  history[pos] = y;
  history[pos + n] = y;
  wide[pos] = y;
  wide[pos + n] = y;
}

float Fir::run(float y) noexcept {
  write(y);
  using Vec = Eigen::Matrix<float, Eigen::Dynamic, 1>;
  const auto n = Eigen::Index(kernel.size());
  return Eigen::Map<const Vec>(kernel.data(), n).dot(Eigen::Map<const Vec>(history.data() + pos, n));
}

void Fir::run_block(const float* in, uint32_t n, float* out) noexcept {
  uint32_t i = 0;
  for (; i + kSpan <= n; i += kSpan) {
    for (size_t m = 0; m < kSpan; ++m) write(in[i + m]);
    span_of_32(wide_kernel.data(), wide_kernel.size(), wide.data() + pos, out + i);
  }
  for (; i < n; ++i) out[i] = run(in[i]);
}

void Fir::clear() noexcept {
  std::fill(history.begin(), history.end(), 0.0f);
  std::fill(wide.begin(), wide.end(), 0.0);
  pos = 0;
}

}  // namespace kavori::rig
