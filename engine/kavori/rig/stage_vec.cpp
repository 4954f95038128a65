// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/kavori/rig/stage_vec.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/common/tanh_exact-inl.h"
#include "engine/kavori/rig/stage_vec.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace kavori::rig::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;

// Whole vectors, then the tail through one vector of its values and zeros: every value takes the
// lanes' arithmetic wherever it sits. `b` is a second array of n values or null.
template <class F>
HWY_INLINE void Spans(float* a, float* b, size_t n, const F& f) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) f(a + k, b ? b + k : nullptr);
  if (k < n) {
    HWY_ALIGN float ta[hn::MaxLanes(d)] = {}, tb[hn::MaxLanes(d)] = {};
    std::copy(a + k, a + n, ta);
    if (b) std::copy(b + k, b + n, tb);
    f(ta, b ? tb : nullptr);
    std::copy(ta, ta + (n - k), a + k);
    if (b) std::copy(tb, tb + (n - k), b + k);
  }
}

// Separate multiplies and adds, in the order of the per-sample expressions; std::clamp's choices,
// so a NaN stays a NaN.
void StageSpan(float* s, size_t n, float gain, float bias, float hardness, float rest) {
  const DF d;
  const VF g = hn::Set(d, gain), b = hn::Set(d, bias);
  const VF soft = hn::Set(d, 1.0f - hardness), hard = hn::Set(d, hardness), r = hn::Set(d, rest);
  const VF lo = hn::Set(d, -1.0f), hi = hn::Set(d, 1.0f), k08 = hn::Set(d, 0.8f);
  const VF k15 = hn::Set(d, 1.5f), k05 = hn::Set(d, 0.5f);
  Spans(s, nullptr, n, [&](float* p, float*) {
    const VF v = hn::Add(b, hn::Mul(g, hn::LoadU(d, p)));
    const VF w = hn::Mul(k08, v);
    const VF c = hn::IfThenElse(hn::Lt(w, lo), lo, hn::IfThenElse(hn::Lt(hi, w), hi, w));
    const VF cubic = hn::Sub(hn::Mul(k15, c), hn::Mul(hn::Mul(hn::Mul(k05, c), c), c));
    const VF y = hn::Add(hn::Mul(soft, dsp::common::HWY_NAMESPACE::TanhExactLanes(d, v)), hn::Mul(hard, cubic));
    hn::StoreU(hn::Sub(y, r), d, p);
  });
}

void SagPowerSpan(float* g, float* s, size_t n, float depth, float drive) {
  const DF d;
  const VF one = hn::Set(d, 1.0f), dep = hn::Set(d, depth), pd = hn::Set(d, drive);
  const bool power = drive > 0.0f;
  Spans(g, s, n, [&](float* pg, float* ps) {
    const VF gain = hn::Div(one, hn::Add(one, hn::Mul(dep, hn::LoadU(d, pg))));
    hn::StoreU(gain, d, pg);
    VF y = hn::Mul(hn::LoadU(d, ps), gain);
    if (power) y = hn::Div(dsp::common::HWY_NAMESPACE::TanhExactLanes(d, hn::Mul(pd, y)), pd);
    hn::StoreU(y, d, ps);
  });
}

}  // namespace kavori::rig::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kavori::rig {

HWY_EXPORT(StageSpan);
HWY_EXPORT(SagPowerSpan);

void stage_span(float* s, size_t n, float gain, float bias, float hardness, float rest) noexcept {
  HWY_DYNAMIC_DISPATCH(StageSpan)(s, n, gain, bias, hardness, rest);
}
void sag_power_span(float* g, float* s, size_t n, float depth, float drive) noexcept {
  HWY_DYNAMIC_DISPATCH(SagPowerSpan)(g, s, n, depth, drive);
}

}  // namespace kavori::rig
#endif
