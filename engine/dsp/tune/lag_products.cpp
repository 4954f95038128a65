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

// One lag's value, step by step as the vector lanes take it.
HWY_INLINE float CrossOne(const float* x, const float* ref, int64_t taps, int64_t step, float eref) {
  float cross = 0.0f, ecand = 0.0f;
  for (int64_t k = 0; k < taps; ++k) {
    const float v = x[-k * step];
    cross += ref[k] * v;
    ecand += v * v;
  }
  return 2.0f * cross / (eref + ecand + 1e-12f);
}

void CrossLags(const float* x, int dir, const float* ref, int64_t taps, int64_t step, int64_t count, float eref,
               float* corr) {
  const hn::ScalableTag<float> d;
  const int64_t lanes = int64_t(hn::Lanes(d));
  HWY_ALIGN float sums[hn::MaxLanes(d)];
  const auto two = hn::Set(d, 2.0f), energy = hn::Set(d, eref), tiny = hn::Set(d, 1e-12f);
  int64_t j = 0;
  // Lane i holds lag j + i going forwards, lag j + lanes - 1 - i going backwards: either way one
  // load per k serves every lane.
  for (; j + lanes <= count; j += lanes) {
    const float* at = dir > 0 ? x + j : x - (j + lanes - 1);
    auto cross = hn::Zero(d), ecand = hn::Zero(d);
    for (int64_t k = 0; k < taps; ++k) {
      const auto v = hn::LoadU(d, at - k * step);
      cross = hn::Add(cross, hn::Mul(hn::Set(d, ref[k]), v));
      ecand = hn::Add(ecand, hn::Mul(v, v));
    }
    const auto c = hn::Div(hn::Mul(two, cross), hn::Add(hn::Add(energy, ecand), tiny));
    if (dir > 0) {
      hn::StoreU(c, d, corr + j);
    } else {
      hn::Store(c, d, sums);
      for (int64_t i = 0; i < lanes; ++i) corr[j + lanes - 1 - i] = sums[i];
    }
  }
  for (; j < count; ++j) corr[j] = CrossOne(x + dir * j, ref, taps, step, eref);
}

}  // namespace dsp::tune::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::tune {

HWY_EXPORT(LagProducts);
HWY_EXPORT(CrossLags);

void lag_products(const float* win, uint64_t w, uint64_t first, uint64_t last, float* r) {
  HWY_DYNAMIC_DISPATCH(LagProducts)(win, w, first, last, r);
}

void cross_lags(const float* x, int d, const float* ref, int64_t taps, int64_t step, int64_t count, float eref,
                float* corr) {
  HWY_DYNAMIC_DISPATCH(CrossLags)(x, d, ref, taps, step, count, eref, corr);
}

}  // namespace dsp::tune
#endif
