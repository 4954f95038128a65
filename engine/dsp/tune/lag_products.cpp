// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/tune/lag_products.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/tune/lag_products.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::tune::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void LagProducts(const float* win, uint64_t w, uint64_t first, uint64_t last, float* r) {
  const hn::ScalableTag<float> d;
  const size_t lanes = hn::Lanes(d);
  HWY_ALIGN float sums[hn::MaxLanes(d)];
  uint64_t tau = first;
  // Lanes lanes - 1 - i .. 0 hold lags tau .. tau + lanes - 1: lane i reads win[k - (tau + lanes
  // - 1 - i)], so one load per k gives every lag's product, and each lane adds in k order.
  for (; tau + lanes - 1 <= last; tau += lanes) {
    const float* lagged = win - (tau + lanes - 1);
    auto acc = hn::Zero(d);
    for (uint64_t k = 0; k < w; ++k) acc = hn::Add(acc, hn::Mul(hn::Set(d, win[k]), hn::LoadU(d, lagged + k)));
    hn::Store(acc, d, sums);
    for (size_t i = 0; i < lanes; ++i) r[tau + lanes - 1 - i - first] = sums[i];
  }
  for (; tau <= last; ++tau) {
    const float* lagged = win - tau;
    float s = 0.0f;
    for (uint64_t k = 0; k < w; ++k) s += win[k] * lagged[k];
    r[tau - first] = s;
  }
}

}  // namespace dsp::tune::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::tune {

HWY_EXPORT(LagProducts);

void lag_products(const float* win, uint64_t w, uint64_t first, uint64_t last, float* r) {
  HWY_DYNAMIC_DISPATCH(LagProducts)(win, w, first, last, r);
}

}  // namespace dsp::tune
#endif
