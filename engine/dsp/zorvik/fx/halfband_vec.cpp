// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/zorvik/fx/halfband_vec.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/zorvik/fx/halfband.h"
#include "engine/dsp/zorvik/fx/halfband_vec.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::zorvik::fx::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Separate multiplies and adds (no fused steps), in `HalfBand::process`'s order.
void HalfBandDots(const float* h, const float* even, const float* odd, size_t outs, float* out) {
  const hn::ScalableTag<float> d;
  const size_t L = hn::Lanes(d);
  const auto half = hn::Set(d, 0.5f);
  for (size_t k = 0; k < outs; k += L) {
    auto acc = hn::Mul(half, hn::LoadU(d, odd + k + 16));
    for (size_t i = 0; i < HalfBand::kTaps; ++i)
      acc = hn::Add(acc, hn::Mul(hn::Set(d, h[i]), hn::Add(hn::LoadU(d, even + k + 16 - i), hn::LoadU(d, even + k + 17 + i))));
    if (outs - k >= L) {
      hn::StoreU(acc, d, out + k);
    } else {
      HWY_ALIGN float buf[hn::MaxLanes(d)];
      hn::Store(acc, d, buf);
      for (size_t q = 0; q < outs - k; ++q) out[k + q] = buf[q];
    }
  }
}

}  // namespace dsp::zorvik::fx::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::zorvik::fx {

HWY_EXPORT(HalfBandDots);

void halfband_dots(const float* h, const float* even, const float* odd, size_t outs, float* out) noexcept {
  HWY_DYNAMIC_DISPATCH(HalfBandDots)(h, even, odd, outs, out);
}

}  // namespace dsp::zorvik::fx
#endif
