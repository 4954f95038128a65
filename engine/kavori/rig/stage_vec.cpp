// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/kavori/rig/stage_vec.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/kavori/rig/stage_vec.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace kavori::rig::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;

// Separate multiplies and adds, in the order of the per-sample expressions.
void StageDriveSpan(const float* s, float* out, size_t n, float gain, float bias) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const auto g = hn::Set(d, gain), b = hn::Set(d, bias);
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) hn::StoreU(hn::Add(b, hn::Mul(g, hn::LoadU(d, s + k))), d, out + k);
  for (; k < n; ++k) out[k] = bias + gain * s[k];
}

void StageShapeSpan(const float* v, const float* t, float* s, size_t n, float hardness, float rest) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const auto soft = hn::Set(d, 1.0f - hardness), hard = hn::Set(d, hardness), r = hn::Set(d, rest);
  const auto lo = hn::Set(d, -1.0f), hi = hn::Set(d, 1.0f), k08 = hn::Set(d, 0.8f);
  const auto k15 = hn::Set(d, 1.5f), k05 = hn::Set(d, 0.5f);
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) {
    // std::clamp's choices, so a NaN stays a NaN.
    const auto w = hn::Mul(k08, hn::LoadU(d, v + k));
    const auto c = hn::IfThenElse(hn::Lt(w, lo), lo, hn::IfThenElse(hn::Lt(hi, w), hi, w));
    const auto cubic = hn::Sub(hn::Mul(k15, c), hn::Mul(hn::Mul(hn::Mul(k05, c), c), c));
    const auto y = hn::Add(hn::Mul(soft, hn::LoadU(d, t + k)), hn::Mul(hard, cubic));
    hn::StoreU(hn::Sub(y, r), d, s + k);
  }
  for (; k < n; ++k) {
    const float c = std::clamp(0.8f * v[k], -1.0f, 1.0f);
    s[k] = ((1.0f - hardness) * t[k] + hardness * (1.5f * c - 0.5f * c * c * c)) - rest;
  }
}

void SagGainSpan(float* g, float* s, size_t n, float depth) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1.0f), dep = hn::Set(d, depth);
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) {
    const auto gain = hn::Div(one, hn::Add(one, hn::Mul(dep, hn::LoadU(d, g + k))));
    hn::StoreU(gain, d, g + k);
    hn::StoreU(hn::Mul(hn::LoadU(d, s + k), gain), d, s + k);
  }
  for (; k < n; ++k) {
    g[k] = 1.0f / (1.0f + depth * g[k]);
    s[k] *= g[k];
  }
}

}  // namespace kavori::rig::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kavori::rig {

HWY_EXPORT(StageDriveSpan);
HWY_EXPORT(StageShapeSpan);
HWY_EXPORT(SagGainSpan);

void stage_drive_span(const float* s, float* out, size_t n, float gain, float bias) noexcept {
  HWY_DYNAMIC_DISPATCH(StageDriveSpan)(s, out, n, gain, bias);
}
void stage_shape_span(const float* v, const float* t, float* s, size_t n, float hardness, float rest) noexcept {
  HWY_DYNAMIC_DISPATCH(StageShapeSpan)(v, t, s, n, hardness, rest);
}
void sag_gain_span(float* g, float* s, size_t n, float depth) noexcept {
  HWY_DYNAMIC_DISPATCH(SagGainSpan)(g, s, n, depth);
}

}  // namespace kavori::rig
#endif
