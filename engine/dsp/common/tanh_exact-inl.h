// The exact tanh (the same floats as `tanh_exact`) on a vector of values, for Highway sources to
// use inside their per-target compilation (the -inl pattern: included once per target), so that
// a pass can take the tanh of values it computes in the same lanes.
#ifndef KST_DSP_COMMON_TANH_EXACT_CONSTANTS
#define KST_DSP_COMMON_TANH_EXACT_CONSTANTS
namespace dsp::common::tanh_detail {
// The argument reduction and the rational core of the scalar form's expm1.
constexpr float kLn2Hi = 6.9313812256e-01f, kLn2Lo = 9.0580006145e-06f, kInvLn2 = 1.4426950216e+00f;
constexpr float kQ1 = -3.3333335072e-02f, kQ2 = 1.5873016091e-03f, kQ3 = -7.9365076090e-05f, kQ4 = 4.0082177293e-06f,
                kQ5 = -2.0109921195e-07f;
}  // namespace dsp::common::tanh_detail
#endif

#if defined(KST_DSP_COMMON_TANH_EXACT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KST_DSP_COMMON_TANH_EXACT_INL_H_
#undef KST_DSP_COMMON_TANH_EXACT_INL_H_
#else
#define KST_DSP_COMMON_TANH_EXACT_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "engine/dsp/common/tanh_exact.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::common::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The magnitudes every lane of a vector must have for `kCommon` below: 2^-26 <= |x| < 7.5.
inline constexpr int32_t kTanhCommonLo = 0x32800000, kTanhCommonHi = 0x40f00000;

// A vector of finite values: the branches of the scalar form as lane selections, each lane
// computing what its branch computes. From 19.4 in magnitude on (up to infinity) the scalar form
// answers exactly +-1 and below 2^-55 x (1 + x); the lanes take those answers as well. With
// kCommon every lane is within the common range above, where the reduction's multiple k lies in
// -3 .. 22, so the selections for larger k and for the tiny and huge values are left out: the
// same floats, fewer steps.
template <bool kCommon, class DF, class VF = hn::Vec<DF>>
HWY_INLINE VF TanhLanesOf(DF d, VF x) {
  using DI = hn::RebindToSigned<DF>;
  using namespace dsp::common::tanh_detail;
  const DI di;
  const auto ix = hn::And(hn::BitCast(di, x), hn::Set(di, 0x7fffffff));
  const VF ax = hn::BitCast(d, ix);
  const auto big = hn::RebindMask(d, hn::Gt(ix, hn::Set(di, 0x3f7fffff)));  // |x| >= 1: expm1(2|x|), else expm1(-2|x|)
  const VF a = hn::IfThenElse(big, hn::Mul(hn::Set(d, 2.0f), ax), hn::Mul(hn::Set(d, -2.0f), ax));
  const auto ha = hn::And(hn::BitCast(di, a), hn::Set(di, 0x7fffffff));
  // The reduction's multiple of ln 2: 0 up to ln 2 / 2, -1 up to 3 ln 2 / 2 (never +1 here:
  // the positive arguments start at 2), else rounded.
  const auto rounded = hn::ConvertTo(
      di, hn::Add(hn::Mul(hn::Set(d, kInvLn2), a), hn::IfThenElse(big, hn::Set(d, 0.5f), hn::Set(d, -0.5f))));
  const auto k = hn::IfThenElse(hn::Lt(ha, hn::Set(di, 0x3eb17219)), hn::Zero(di),
                                hn::IfThenElse(hn::Lt(ha, hn::Set(di, 0x3f851592)), hn::Set(di, -1), rounded));
  const VF t = hn::ConvertTo(d, k);
  const VF hi = hn::Sub(a, hn::Mul(t, hn::Set(d, kLn2Hi))), lo = hn::Mul(t, hn::Set(d, kLn2Lo));
  const VF xr = hn::Sub(hi, lo), c = hn::Sub(hn::Sub(hi, xr), lo);
  const VF one = hn::Set(d, 1.0f), two = hn::Set(d, 2.0f), half = hn::Set(d, 0.5f);
  const VF hfx = hn::Mul(half, xr), hxs = hn::Mul(xr, hfx);
  VF poly = hn::Add(hn::Set(d, kQ4), hn::Mul(hxs, hn::Set(d, kQ5)));
  poly = hn::Add(hn::Set(d, kQ3), hn::Mul(hxs, poly));
  poly = hn::Add(hn::Set(d, kQ2), hn::Mul(hxs, poly));
  poly = hn::Add(hn::Set(d, kQ1), hn::Mul(hxs, poly));
  const VF r1 = hn::Add(one, hn::Mul(hxs, poly));
  const VF tt = hn::Sub(hn::Set(d, 3.0f), hn::Mul(r1, hfx));
  const VF e = hn::Mul(hxs, hn::Div(hn::Sub(r1, tt), hn::Sub(hn::Set(d, 6.0f), hn::Mul(xr, tt))));
  const VF e2 = hn::Sub(hn::Sub(hn::Mul(xr, hn::Sub(e, c)), c), hxs);
  const VF twopk = hn::BitCast(d, hn::Add(hn::Set(di, 0x3f800000), hn::ShiftLeft<23>(k)));
  const VF r_k0 = hn::Sub(xr, hn::Sub(hn::Mul(xr, e), hxs));
  const VF r_km1 = hn::Sub(hn::Mul(half, hn::Sub(xr, e2)), half);
  const VF r_wide = hn::Sub(hn::Mul(hn::Sub(one, hn::Sub(e2, xr)), twopk), one);
  VF r;
  if constexpr (kCommon) {
    const auto ks = hn::Max(k, hn::Zero(di));
    const VF one_minus = hn::BitCast(d, hn::Sub(hn::Set(di, 0x3f800000), hn::Shr(hn::Set(di, 0x1000000), ks)));  // 1 - 2^-k
    r = hn::Mul(hn::Sub(one_minus, hn::Sub(e2, xr)), twopk);
    r = hn::IfThenElse(hn::RebindMask(d, hn::Lt(k, hn::Set(di, -1))), r_wide, r);
  } else {
    const auto ks = hn::Min(hn::Max(k, hn::Zero(di)), hn::Set(di, 31));
    const VF one_minus = hn::BitCast(d, hn::Sub(hn::Set(di, 0x3f800000), hn::Shr(hn::Set(di, 0x1000000), ks)));  // 1 - 2^-k, for 2 <= k < 23
    const VF pow_minus = hn::BitCast(d, hn::ShiftLeft<23>(hn::Sub(hn::Set(di, 0x7f), ks)));  // 2^-k, for 23 <= k <= 56
    const VF r_low = hn::Mul(hn::Sub(one_minus, hn::Sub(e2, xr)), twopk);
    const VF r_high = hn::Mul(hn::Add(hn::Sub(xr, hn::Add(e2, pow_minus)), one), twopk);
    const auto wide = hn::Or(hn::Lt(k, hn::Set(di, -1)), hn::Gt(k, hn::Set(di, 56)));
    r = hn::IfThenElse(hn::RebindMask(d, hn::Lt(k, hn::Set(di, 23))), r_low, r_high);
    r = hn::IfThenElse(hn::RebindMask(d, wide), r_wide, r);
  }
  r = hn::IfThenElse(hn::RebindMask(d, hn::Eq(k, hn::Set(di, -1))), r_km1, r);
  r = hn::IfThenElse(hn::RebindMask(d, hn::Eq(k, hn::Zero(di))), r_k0, r);
  if constexpr (!kCommon)
    r = hn::IfThenElse(hn::RebindMask(d, hn::Lt(ha, hn::Set(di, 0x33000000))), a, r);  // |a| < 2^-25: expm1 answers a
  const VF rp2 = hn::Add(r, two);
  // One division for both branches: each lane divides the numerator of its own branch.
  const VF q = hn::Div(hn::IfThenElse(big, two, hn::Neg(r)), rp2);
  VF z = hn::IfThenElse(big, hn::Sub(one, q), q);
  if constexpr (!kCommon) z = hn::IfThenElse(hn::RebindMask(d, hn::Gt(ix, hn::Set(di, 0x419b3332))), one, z);
  const VF sign = hn::And(x, hn::BitCast(d, hn::Set(di, int32_t(0x80000000u))));
  const VF y = hn::Or(z, sign);
  if constexpr (kCommon) return y;
  return hn::IfThenElse(hn::RebindMask(d, hn::Lt(ix, hn::Set(di, 0x24000000))), hn::Mul(x, hn::Add(one, x)), y);
}

template <class DF, class VF = hn::Vec<DF>>
HWY_INLINE VF TanhLanes(DF d, VF x) {
  return TanhLanesOf<false>(d, x);
}

// Any vector: one whose lanes are all within the common range takes the shorter form, one holding
// a NaN goes one by one through the scalar form.
template <class DF, class VF = hn::Vec<DF>>
HWY_INLINE VF TanhExactLanes(DF d, VF x) {
  using DI = hn::RebindToSigned<DF>;
  const DI di;
  const auto ix = hn::And(hn::BitCast(di, x), hn::Set(di, 0x7fffffff));
  if (HWY_LIKELY(hn::AllTrue(di, hn::And(hn::Gt(ix, hn::Set(di, kTanhCommonLo - 1)), hn::Lt(ix, hn::Set(di, kTanhCommonHi))))))
    return TanhLanesOf<true>(d, x);
  if (HWY_UNLIKELY(!hn::AllFalse(d, hn::IsNaN(x)))) {
    HWY_ALIGN float buf[hn::MaxLanes(d)];
    hn::Store(x, d, buf);
    for (size_t l = 0; l < hn::Lanes(d); ++l) buf[l] = tanh_exact(buf[l]);
    return hn::Load(d, buf);
  }
  return TanhLanesOf<false>(d, x);
}

}  // namespace dsp::common::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // KST_DSP_COMMON_TANH_EXACT_INL_H_
