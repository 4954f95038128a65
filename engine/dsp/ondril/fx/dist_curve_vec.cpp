// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
// Computes the tube curve over a run of floats in place, one vector at a time and the rest through
// a padded buffer. `warm_curve_span`, compiled once under HWY_ONCE, is the entry; it passes each
// call to the `WarmCurveSpan` built for the processor's vector unit.
#define HWY_TARGET_INCLUDE "engine/dsp/ondril/fx/dist_curve_vec.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#include "engine/dsp/ondril/fx/dist_curve_vec.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::ondril::fx::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The float steps of the per-value curve around a vector exponential.
void WarmCurveSpan(float* v, uint32_t n, float gain, float comp) {
  const hn::ScalableTag<float> df;
  const size_t lanes = hn::Lanes(df);
  const auto g = hn::Set(df, gain), c = hn::Set(df, comp), one = hn::Set(df, 1.0f);
  const auto k07 = hn::Set(df, 0.7f), neg07 = hn::Set(df, -0.7f), zero = hn::Zero(df);
  const auto curve = [&](hn::Vec<decltype(df)> x) {
    const auto z = hn::Mul(g, x);
    const auto up = hn::Ge(z, zero);
    // One exponential serves both halves. Its argument is never above zero, so it cannot overflow:
    // z = -1 gives (1 - e^-0.7) / -0.7 = -0.72.
    const auto arg = hn::IfThenElse(up, hn::Neg(z), hn::Mul(k07, z));
    const auto e = hn::Exp(df, arg);
    const auto r = hn::Sub(one, e);
    return hn::Mul(c, hn::IfThenElse(up, r, hn::Div(r, neg07)));
  };
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) hn::StoreU(curve(hn::LoadU(df, v + k)), df, v + k);
  if (k < n) {
    // The zero-filled buffer lets a full vector be computed without reading or writing past v[n -
    // 1].
    HWY_ALIGN float buf[hn::MaxLanes(df)] = {};
    for (size_t j = k; j < n; ++j) buf[j - k] = v[j];
    hn::Store(curve(hn::Load(df, buf)), df, buf);
    for (size_t j = k; j < n; ++j) v[j] = buf[j - k];
  }
}

}  // namespace dsp::ondril::fx::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::ondril::fx {

HWY_EXPORT(WarmCurveSpan);

void warm_curve_span(float* v, uint32_t n, float gain, float comp) noexcept {
  HWY_DYNAMIC_DISPATCH(WarmCurveSpan)(v, n, gain, comp);
}

}  // namespace dsp::ondril::fx
#endif
