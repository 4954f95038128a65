/*
 * Builds windowed-sinc tables and slides them along ring buffers to change the sample rate in both
 * directions. A Stage evaluates its Kernel at the time next_time gives, and Bridge sets the two
 * offsets so that one host sample leaves for each that enters. Input positions count up from 0
 * after construction or clear, and masking a position gives its ring slot.
 */
#include "engine/kavori/neural/infer/bridge.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <numbers>

namespace kavori::neural::infer {
namespace {

// The modified Bessel function of the first kind, order 0, as its power series.
double bessel_i0(double x) {
  // Each term is the one before times (x / 2k) squared; the negated test also ends the loop on a
  // NaN.
  double term = 1.0, sum = 1.0;
  for (int k = 1;; ++k) {
    const double q = x / (2.0 * k);
    term *= q * q;
    sum += term;
    if (!(term > sum * 1e-12)) break;
  }
  return sum;
}

constexpr double kBeta = 9.0;
constexpr uint32_t kRows = 257;

}  // namespace

Kernel::Kernel(double ratio) {
  // For ratios above 1, g widens sinc and window together: ratio 2 gives half = 32 and 64 taps,
  // ratio 0.5 keeps 16 and 32.
  const double g = std::isnan(ratio) ? 1.0 : std::max(ratio, 1.0);
  half = uint32_t(std::ceil(16.0 * g));
  const uint32_t taps = 2 * half;
  table.resize(size_t(kRows) * taps);
  const double i0_beta = bessel_i0(kBeta);
  std::vector<double> row(taps);
  for (uint32_t i = 0; i < kRows; ++i) {
    const double phi = double(i) / 256.0;
    double sum = 0.0;
    for (uint32_t c = 0; c < taps; ++c) {
      const double delta = double(c) - double(half) + 1.0 - phi;
      const double x = delta / double(half);
      double w = std::fabs(x) < 1.0 ? bessel_i0(kBeta * std::sqrt(1.0 - x * x)) / i0_beta : 0.0;
      const double u = delta / g;
      // The sinc is 1 at u = 0, so w stays as it is and 0 / 0 is avoided.
      if (std::fabs(u) >= 1e-9) w *= std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
      row[c] = w / g;
      sum += row[c];
    }
    float* out = table.data() + size_t(i) * taps;
    for (uint32_t c = 0; c < taps; ++c) out[c] = float(row[c] / sum);
  }
}

Stage::Stage(double a, double b, double offset_in) : kernel(a / b), ratio(a / b), offset(offset_in) {
  ring.assign(std::bit_ceil(uint64_t(4) * kernel.half + 8), 0.0f);
  mask = ring.size() - 1;
}

float Stage::at(double t) const noexcept {
  const double fl = std::floor(t);
  const int64_t i = int64_t(fl);
  const double phi = t - fl;
  const double scaled = phi * 256.0;
  // A tiny negative t can round phi to 1.0; p then stays 255 and mu becomes 1, which picks row
  // 256.
  const uint32_t p = std::min(uint32_t(scaled), 255u);
  const float mu = float(scaled - double(p));
  const int64_t h = kernel.half;
  const float* lo = kernel.row(p);
  const float* hi = kernel.row(p + 1);
  // With t = 10.3 and h = 16, first is -5 and the sum starts at tap 5, which reads ring[0].
  const int64_t first = i - h + 1;
  // Taps before the first sample ever stored read nothing.
  const int64_t c0 = first < 0 ? -first : 0;
  float sum = 0.0f;
  for (int64_t c = c0; c < 2 * h; ++c) {
    const float coef = lo[c] + (hi[c] - lo[c]) * mu;
    sum += ring[uint64_t(first + c) & mask] * coef;
  }
  return sum;
}

void Stage::clear() noexcept {
  std::fill(ring.begin(), ring.end(), 0.0f);
  written = 0;
  produced = 0;
}

Bridge::Bridge(float host_rate, float net_rate)
    : down(double(host_rate), double(net_rate), 0.0), up(double(net_rate), double(host_rate), 0.0) {
  assert(std::isfinite(host_rate) && host_rate >= 8000.0f && host_rate <= 384000.0f);
  assert(std::isfinite(net_rate) && net_rate >= 8000.0f && net_rate <= 384000.0f);
  const double a = host_rate, b = net_rate;
  const double h_d = down.kernel.half, h_u = up.kernel.half;
  // With this lag the first output needs only host sample 0, so it is due after one push.
  down.offset = h_d;
  // For 44100 and 48000 the halves are 16 and 18: 19 x 0.91875 + 16 = 33.46, so 34.
  latency = uint32_t(std::ceil((h_u + 1.0) * a / b + h_d));
  up.offset = (double(latency) - h_d) * b / a;
}

void Bridge::clear() noexcept {
  down.clear();
  up.clear();
}

void Bridge::copy_state(const Bridge& other) noexcept {
  for (auto [to, from] : {std::pair{&down, &other.down}, std::pair{&up, &other.up}}) {
    if (to->ring.size() != from->ring.size()) continue;
    std::copy(from->ring.begin(), from->ring.end(), to->ring.begin());
    to->written = from->written;
    to->produced = from->produced;
  }
}

}  // namespace kavori::neural::infer
