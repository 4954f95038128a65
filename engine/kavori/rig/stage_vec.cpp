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

// Separate multiplies and adds, in the order of the per-sample expressions; std::clamp's choices,
// so a NaN stays a NaN.
HWY_INLINE VF StageOf(DF d, VF s, VF g, VF b, VF soft, VF hard, VF r) {
  const VF lo = hn::Set(d, -1.0f), hi = hn::Set(d, 1.0f);
  const VF v = hn::Add(b, hn::Mul(g, s));
  const VF w = hn::Mul(hn::Set(d, 0.8f), v);
  const VF c = hn::IfThenElse(hn::Lt(w, lo), lo, hn::IfThenElse(hn::Lt(hi, w), hi, w));
  const VF cubic = hn::Sub(hn::Mul(hn::Set(d, 1.5f), c), hn::Mul(hn::Mul(hn::Mul(hn::Set(d, 0.5f), c), c), c));
  const VF y = hn::Add(hn::Mul(soft, dsp::common::HWY_NAMESPACE::TanhExactLanes(d, v)), hn::Mul(hard, cubic));
  return hn::Sub(y, r);
}

// A drive of exactly 1 leaves out its multiply and divide, which would give the same floats.
template <int kPower>
HWY_INLINE VF SagPowerOf(DF d, VF g, VF s, VF dep, VF pd, VF* gain) {
  const VF one = hn::Set(d, 1.0f);
  *gain = hn::Div(one, hn::Add(one, hn::Mul(dep, g)));
  const VF y = hn::Mul(s, *gain);
  if constexpr (kPower == 0) return y;
  if constexpr (kPower == 1) return dsp::common::HWY_NAMESPACE::TanhExactLanes(d, y);
  return hn::Div(dsp::common::HWY_NAMESPACE::TanhExactLanes(d, hn::Mul(pd, y)), pd);
}

template <int kPower>
HWY_INLINE void SagPowerRun(float* g, float* s, size_t n, float depth, float drive) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const VF dep = hn::Set(d, depth), pd = hn::Set(d, drive);
  VF gain;
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) {
    const VF y = SagPowerOf<kPower>(d, hn::LoadU(d, g + k), hn::LoadU(d, s + k), dep, pd, &gain);
    hn::StoreU(gain, d, g + k);
    hn::StoreU(y, d, s + k);
  }
  if (k < n) {
    HWY_ALIGN float tg[hn::MaxLanes(d)] = {}, ts[hn::MaxLanes(d)] = {};
    std::copy(g + k, g + n, tg);
    std::copy(s + k, s + n, ts);
    hn::Store(SagPowerOf<kPower>(d, hn::Load(d, tg), hn::Load(d, ts), dep, pd, &gain), d, ts);
    hn::Store(gain, d, tg);
    std::copy(tg, tg + (n - k), g + k);
    std::copy(ts, ts + (n - k), s + k);
  }
}

// Whole vectors, then the tail through one vector of its values and zeros: every value takes the
// lanes' arithmetic wherever it sits.
void StageSpan(float* s, size_t n, float gain, float bias, float hardness, float rest) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const VF g = hn::Set(d, gain), b = hn::Set(d, bias);
  const VF soft = hn::Set(d, 1.0f - hardness), hard = hn::Set(d, hardness), r = hn::Set(d, rest);
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) hn::StoreU(StageOf(d, hn::LoadU(d, s + k), g, b, soft, hard, r), d, s + k);
  if (k < n) {
    HWY_ALIGN float t[hn::MaxLanes(d)] = {};
    std::copy(s + k, s + n, t);
    hn::Store(StageOf(d, hn::Load(d, t), g, b, soft, hard, r), d, t);
    std::copy(t, t + (n - k), s + k);
  }
}

void SagPowerSpan(float* g, float* s, size_t n, float depth, float drive) {
  if (drive == 1.0f) {
    SagPowerRun<1>(g, s, n, depth, drive);
  } else if (drive > 0.0f) {
    SagPowerRun<2>(g, s, n, depth, drive);
  } else {
    SagPowerRun<0>(g, s, n, depth, drive);
  }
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
