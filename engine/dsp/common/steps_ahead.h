#pragma once
// The positions a voice passes, x, x + s, (x + s) + s, ..., without the chain of dependent
// additions (each waits for the one before): where every sum of the chain stays inside the
// binade of x, the rounding of each addition is the same, so the k-th sum is exactly
// x + k * S with S the step rounded to the spacing of x's binade, and all of them are computed
// side by side. The doubles are those of the chain, bit for bit; when the condition does not
// hold (a binade crossed, a step that lies half-way between two multiples of the spacing, a
// position that is not a positive normal number) the caller adds one by one.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace dsp::common {

// out[k] = the k-th sum of the chain from x by s, for k = 0 .. n (n + 1 values; n <= 64), when
// they can be had side by side; false, with nothing written, otherwise.
inline bool steps_ahead(double x, double s, size_t n, double* out) noexcept {
  static constexpr auto kIndex = [] {
    struct Table {
      double v[65];
    } t{};
    for (int k = 0; k <= 64; ++k) t.v[k] = double(k);
    return t;
  }();
  if (n > 64 || !(x > 0.0) || !(s > 0.0)) return false;
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const uint64_t exponent = bits >> 52;  // x > 0: no sign bit
  // A normal x whose spacing is a normal number, and a binade below the largest.
  if (exponent <= 52 || exponent >= 0x7FE) return false;
  const double spacing = std::bit_cast<double>((exponent - 52) << 52);
  const double top = std::bit_cast<double>((exponent + 1) << 52);  // where the binade ends
  const double units = s / spacing;                                // exact: a power of two
  const double whole = std::nearbyint(units);
  // Half-way: the rounding would follow the last bit of each sum.
  if (std::fabs(units - whole) == 0.5) return false;
  const double step = whole * spacing;
  // The last sum inside the binade, and so every sum before it (they grow).
  if (!(x + double(n) * step < top)) return false;
  for (size_t k = 0; k <= n; ++k) out[k] = x + kIndex.v[k] * step;
  return true;
}

}  // namespace dsp::common
