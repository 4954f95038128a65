// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/ondril/oversample_vec.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/ondril/oversample_vec.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::ondril::oversample::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;

// Writes the first `valid` lanes of v to out.
HWY_INLINE void store_some(VF v, float* out, size_t valid) {
  const DF d;
  if (valid >= hn::Lanes(d)) {
    hn::StoreU(v, d, out);
    return;
  }
  HWY_ALIGN float buf[hn::MaxLanes(d)];
  hn::Store(v, d, buf);
  for (size_t q = 0; q < valid; ++q) out[q] = buf[q];
}

// Separate multiplies and adds throughout (no fused steps), in `phase_dot`'s order: four partial
// sums over the taps by their index modulo 4, a tail summed from zero, then
// ((a0 + a1) + (a2 + a3)) + tail.
void PhaseDots(const float* taps, uint32_t lanes, uint32_t count, const float* real, uint32_t base, uint32_t n,
               float* out) {
  const DF d;
  const size_t L = hn::Lanes(d);
  for (size_t i = 0; i < n; i += L) {
    const float* at = real + base + i;
    VF a0 = hn::Zero(d), a1 = hn::Zero(d), a2 = hn::Zero(d), a3 = hn::Zero(d);
    for (uint32_t m = 0; m < lanes; m += 4) {
      a0 = hn::Add(a0, hn::Mul(hn::Set(d, taps[m]), hn::LoadU(d, at - m)));
      a1 = hn::Add(a1, hn::Mul(hn::Set(d, taps[m + 1]), hn::LoadU(d, at - m - 1)));
      a2 = hn::Add(a2, hn::Mul(hn::Set(d, taps[m + 2]), hn::LoadU(d, at - m - 2)));
      a3 = hn::Add(a3, hn::Mul(hn::Set(d, taps[m + 3]), hn::LoadU(d, at - m - 3)));
    }
    VF tail = hn::Zero(d);
    for (uint32_t m = lanes; m < count; ++m) tail = hn::Add(tail, hn::Mul(hn::Set(d, taps[m]), hn::LoadU(d, at - m)));
    store_some(hn::Add(hn::Add(hn::Add(a0, a1), hn::Add(a2, a3)), tail), out + i, n - i);
  }
}

// `dot`'s order: eight partial sums over the taps by their index modulo 8 while whole groups of
// eight remain, a tail summed from zero, then ((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7)) + tail.
void DecimDots(const float* taps, uint32_t count, const float* even, const float* odd, uint32_t base, uint32_t outs,
               float* out) {
  const DF d;
  const size_t L = hn::Lanes(d);
  // Tap m of output j reads s[base - m + 2 j]: an even or odd value, consecutive in j.
  const auto at = [&](uint32_t m, size_t j) {
    const uint32_t s = base - m;
    return hn::LoadU(d, (s % 2 == 0 ? even + s / 2 : odd + (s - 1) / 2) + j);
  };
  const uint32_t main = 8 * (count / 8);
  for (size_t j = 0; j < outs; j += L) {
    VF a0 = hn::Zero(d), a1 = hn::Zero(d), a2 = hn::Zero(d), a3 = hn::Zero(d);
    VF a4 = hn::Zero(d), a5 = hn::Zero(d), a6 = hn::Zero(d), a7 = hn::Zero(d);
    for (uint32_t m = 0; m < main; m += 8) {
      a0 = hn::Add(a0, hn::Mul(hn::Set(d, taps[m]), at(m, j)));
      a1 = hn::Add(a1, hn::Mul(hn::Set(d, taps[m + 1]), at(m + 1, j)));
      a2 = hn::Add(a2, hn::Mul(hn::Set(d, taps[m + 2]), at(m + 2, j)));
      a3 = hn::Add(a3, hn::Mul(hn::Set(d, taps[m + 3]), at(m + 3, j)));
      a4 = hn::Add(a4, hn::Mul(hn::Set(d, taps[m + 4]), at(m + 4, j)));
      a5 = hn::Add(a5, hn::Mul(hn::Set(d, taps[m + 5]), at(m + 5, j)));
      a6 = hn::Add(a6, hn::Mul(hn::Set(d, taps[m + 6]), at(m + 6, j)));
      a7 = hn::Add(a7, hn::Mul(hn::Set(d, taps[m + 7]), at(m + 7, j)));
    }
    VF tail = hn::Zero(d);
    for (uint32_t m = main; m < count; ++m) tail = hn::Add(tail, hn::Mul(hn::Set(d, taps[m]), at(m, j)));
    const VF lo = hn::Add(hn::Add(a0, a1), hn::Add(a2, a3));
    const VF hi = hn::Add(hn::Add(a4, a5), hn::Add(a6, a7));
    store_some(hn::Add(hn::Add(lo, hi), tail), out + j, outs - j);
  }
}

}  // namespace dsp::ondril::oversample::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::ondril::oversample {

HWY_EXPORT(PhaseDots);
HWY_EXPORT(DecimDots);

void phase_dots(const float* taps, uint32_t lanes, uint32_t count, const float* real, uint32_t base, uint32_t n,
                float* out) noexcept {
  HWY_DYNAMIC_DISPATCH(PhaseDots)(taps, lanes, count, real, base, n, out);
}

void decim_dots(const float* taps, uint32_t count, const float* even, const float* odd, uint32_t base, uint32_t outs,
                float* out) noexcept {
  HWY_DYNAMIC_DISPATCH(DecimDots)(taps, count, even, odd, base, outs, out);
}

}  // namespace dsp::ondril::oversample
#endif
