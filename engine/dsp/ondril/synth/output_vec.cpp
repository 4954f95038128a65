// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/ondril/synth/output_vec.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/ondril/synth/output_vec.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::ondril::synth::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;

// `soft_clip` in lanes: the same operations in the same order, std::min's choice kept (the
// first argument unless the second is smaller, so a value that is not a number stays one).
HWY_INLINE VF SoftClip(DF d, VF x) {
  const VF knee = hn::Set(d, 0.708f), span = hn::Set(d, 0.292f), k27 = hn::Set(d, 27.0f), three = hn::Set(d, 3.0f);
  const VF a = hn::Abs(x);
  if (hn::AllTrue(d, hn::Le(a, knee))) return x;  // below the knee every lane passes
  VF t = hn::Div(hn::Sub(a, knee), span);
  t = hn::IfThenElse(hn::Lt(three, t), three, t);
  const VF f = hn::Div(hn::Mul(t, hn::Add(k27, hn::Mul(t, t))), hn::Add(k27, hn::Mul(hn::Mul(hn::Set(d, 9.0f), t), t)));
  const VF y = hn::CopySign(hn::Add(knee, hn::Mul(span, f)), x);
  return hn::IfThenElse(hn::Le(a, knee), x, y);
}

// m, or x where m < x.
HWY_INLINE VF Larger(VF m, VF x) { return hn::IfThenElse(hn::Lt(m, x), x, m); }

template <bool Clip>
float LevelAndClipOf(float* HWY_RESTRICT left, float* HWY_RESTRICT right, uint32_t n, float prev, float gain) {
  const DF d;
  const hn::RebindToSigned<DF> di;
  const size_t lanes = hn::Lanes(d);
  const VF vprev = hn::Set(d, prev), step = hn::Set(d, gain - prev), vn = hn::Set(d, float(n));
  // A level that holds: prev + 0 is prev itself (but for -0).
  const bool steady = gain == prev && !std::signbit(prev);
  VF peak = hn::Zero(d);
  uint32_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const VF g =
        steady ? vprev : hn::Add(vprev, hn::Div(hn::Mul(step, hn::ConvertTo(d, hn::Iota(di, int32_t(i + 1)))), vn));
    VF l = hn::Mul(hn::LoadU(d, left + i), g);
    VF r = hn::Mul(hn::LoadU(d, right + i), g);
    if constexpr (Clip) {
      l = SoftClip(d, l);
      r = SoftClip(d, r);
    }
    hn::StoreU(l, d, left + i);
    hn::StoreU(r, d, right + i);
    peak = Larger(Larger(peak, hn::Abs(l)), hn::Abs(r));
  }
  // The lanes hold numbers only (from 0, never taking one that is not), so any order of
  // comparisons finds the same largest.
  float out = hn::GetLane(hn::MaxOfLanes(d, peak));
  for (; i < n; ++i) {
    const float g = prev + (gain - prev) * float(i + 1) / float(n);
    left[i] *= g;
    right[i] *= g;
    if constexpr (Clip) {
      left[i] = soft_clip(left[i]);
      right[i] = soft_clip(right[i]);
    }
    out = std::max({out, std::fabs(left[i]), std::fabs(right[i])});
  }
  return out;
}

float LevelAndClip(float* HWY_RESTRICT left, float* HWY_RESTRICT right, uint32_t n, float prev, float gain,
                   bool clip) {
  return clip ? LevelAndClipOf<true>(left, right, n, prev, gain) : LevelAndClipOf<false>(left, right, n, prev, gain);
}

}  // namespace dsp::ondril::synth::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::ondril::synth {

HWY_EXPORT(LevelAndClip);

float level_and_clip(float* left, float* right, uint32_t n, float prev, float gain, bool clip) noexcept {
  return HWY_DYNAMIC_DISPATCH(LevelAndClip)(left, right, n, prev, gain, clip);
}

}  // namespace dsp::ondril::synth
#endif
