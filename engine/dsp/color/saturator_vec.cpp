// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
// Names this file by its include path, because foreach_target.h includes it again for each target;
// the string has to follow the file if it moves.
#define HWY_TARGET_INCLUDE "engine/dsp/color/saturator_vec.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/color/saturator_vec.h"

#include <algorithm>

// Functions from here to HWY_AFTER_NAMESPACE are compiled with the current target's instruction
// set enabled.
HWY_BEFORE_NAMESPACE();
namespace dsp::color::saturator::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;

// Separate multiplies and adds throughout (no fused steps), in the per-sample order; the tail
// takes the scalar form of the same arithmetic.
void ScaleSpan(const float* g, const float* x, float* out, size_t n) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  size_t k = 0;
  // Loads and stores are unaligned, so the spans need no alignment. With 8 lanes, n = 10 makes one
  // vector step and leaves 2 values to the tail.
  for (; k + lanes <= n; k += lanes) hn::StoreU(hn::Mul(hn::LoadU(d, g + k), hn::LoadU(d, x + k)), d, out + k);
  for (; k < n; ++k) out[k] = g[k] * x[k];
}

void BlendSpan(const float* m, const float* g, const float* u, float* e, size_t n) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1.0f);
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) {
    const auto mk = hn::LoadU(d, m + k);
    const auto wet = hn::Mul(mk, hn::Mul(hn::LoadU(d, g + k), hn::LoadU(d, e + k)));
    // e is loaded before it is overwritten. The grouping m * (g * e) has to match the tail, since
    // float products round differently when regrouped. For m = 0.25, g = 0.5, u = 1, e = 0.8 the
    // result is 0.75 + 0.1 = 0.85.
    hn::StoreU(hn::Add(hn::Mul(hn::Sub(one, mk), hn::LoadU(d, u + k)), wet), d, e + k);
  }
  for (; k < n; ++k) e[k] = (1.0f - m[k]) * u[k] + m[k] * (g[k] * e[k]);
}

void ClampBiasSpan(const float* x, float* out, size_t n, float lim, float bias) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const auto lo = hn::Set(d, -lim), hi = hn::Set(d, lim), b = hn::Set(d, bias);
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) {
    // std::clamp's choices, so a NaN stays a NaN.
    const auto v = hn::LoadU(d, x + k);
    // Both comparisons are false for a NaN, which therefore falls through to v.
    const auto c = hn::IfThenElse(hn::Lt(v, lo), lo, hn::IfThenElse(hn::Lt(hi, v), hi, v));
    hn::StoreU(hn::Add(c, b), d, out + k);
  }
  // std::clamp requires -lim <= lim, so lim must not be negative.
  for (; k < n; ++k) out[k] = std::clamp(x[k], -lim, lim) + bias;
}

void SubDivSpan(const float* x, float* out, size_t n, float sub, float div) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const auto s = hn::Set(d, sub), v = hn::Set(d, div);
  size_t k = 0;
  // A true division, as multiplying by 1 / div could round differently from the tail.
  for (; k + lanes <= n; k += lanes) hn::StoreU(hn::Div(hn::Sub(hn::LoadU(d, x + k), s), v), d, out + k);
  for (; k < n; ++k) out[k] = (x[k] - sub) / div;
}

}  // namespace dsp::color::saturator::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::color::saturator {

// Each export builds the table of per-target versions that HWY_DYNAMIC_DISPATCH picks from for the
// running CPU.
HWY_EXPORT(ScaleSpan);
HWY_EXPORT(BlendSpan);
HWY_EXPORT(ClampBiasSpan);
HWY_EXPORT(SubDivSpan);

void scale_span(const float* g, const float* x, float* out, size_t n) noexcept {
  HWY_DYNAMIC_DISPATCH(ScaleSpan)(g, x, out, n);
}
void blend_span(const float* m, const float* g, const float* u, float* e, size_t n) noexcept {
  HWY_DYNAMIC_DISPATCH(BlendSpan)(m, g, u, e, n);
}
void clamp_bias_span(const float* x, float* out, size_t n, float lim, float bias) noexcept {
  HWY_DYNAMIC_DISPATCH(ClampBiasSpan)(x, out, n, lim, bias);
}
void sub_div_span(const float* x, float* out, size_t n, float sub, float div) noexcept {
  HWY_DYNAMIC_DISPATCH(SubDivSpan)(x, out, n, sub, div);
}

}  // namespace dsp::color::saturator
#endif
