// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/common/tanh_exact.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/common/tanh_exact.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#ifndef KST_TANH_EXACT_ONCE
#define KST_TANH_EXACT_ONCE
namespace dsp::common {
// The scalar form, once for all targets.
namespace tanh_detail {
namespace {

inline uint32_t bits_of(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
inline float float_of(uint32_t u) {
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

constexpr float kLn2Hi = 6.9313812256e-01f, kLn2Lo = 9.0580006145e-06f, kInvLn2 = 1.4426950216e+00f;
constexpr float kQ1 = -3.3333335072e-02f, kQ2 = 1.5873016091e-03f, kQ3 = -7.9365076090e-05f, kQ4 = 4.0082177293e-06f,
                kQ5 = -2.0109921195e-07f;

// e^x - 1.
float expm1_of(float x) {
  const float huge = 1.0e+30f, tiny = 1.0e-30f;
  uint32_t hx = bits_of(x);
  const uint32_t sign = hx & 0x80000000u;
  hx &= 0x7fffffffu;
  if (hx >= 0x4195b844u) {  // |x| >= 27 ln 2
    if (hx >= 0x42b17218u) {
      if (hx > 0x7f800000u) return x + x;
      if (hx == 0x7f800000u) return sign == 0 ? x : -1.0f;
      if (x > 8.8721679688e+01f) return huge * huge;
    }
    if (sign != 0 && x + tiny < 0.0f) return tiny - 1.0f;
  }
  float c = 0.0f;
  int32_t k;
  if (hx > 0x3eb17218u) {  // |x| > ln 2 / 2
    float hi, lo;
    if (hx < 0x3f851592u) {  // and < 3 ln 2 / 2
      if (sign == 0) {
        hi = x - kLn2Hi, lo = kLn2Lo, k = 1;
      } else {
        hi = x + kLn2Hi, lo = -kLn2Lo, k = -1;
      }
    } else {
      k = int32_t(kInvLn2 * x + (sign == 0 ? 0.5f : -0.5f));
      const float t = float(k);
      hi = x - t * kLn2Hi;
      lo = t * kLn2Lo;
    }
    x = hi - lo;
    c = (hi - x) - lo;
  } else if (hx < 0x33000000u) {  // |x| < 2^-25
    const float t = huge + x;
    return x - (t - (huge + x));
  } else {
    k = 0;
  }
  const float hfx = 0.5f * x, hxs = x * hfx;
  const float r1 = 1.0f + hxs * (kQ1 + hxs * (kQ2 + hxs * (kQ3 + hxs * (kQ4 + hxs * kQ5))));
  float t = 3.0f - r1 * hfx;
  float e = hxs * ((r1 - t) / (6.0f - x * t));
  if (k == 0) return x - (x * e - hxs);
  const float twopk = float_of(uint32_t(0x3f800000 + (k << 23)));
  e = (x * (e - c) - c);
  e -= hxs;
  if (k == -1) return 0.5f * (x - e) - 0.5f;
  if (k == 1) return x < -0.25f ? -2.0f * (e - (x + 0.5f)) : 1.0f + 2.0f * (x - e);
  if (k <= -2 || k > 56) {
    float y = 1.0f - (e - x);
    y = k == 128 ? y * 2.0f * 0x1p127f : y * twopk;
    return y - 1.0f;
  }
  float y;
  if (k < 23) {
    t = float_of(0x3f800000u - (0x1000000u >> k));  // 1 - 2^-k
    y = (t - (e - x)) * twopk;
  } else {
    t = float_of(uint32_t((0x7f - k) << 23));  // 2^-k
    y = x - (e + t);
    y += 1.0f;
    y = y * twopk;
  }
  return y;
}

}  // namespace
}  // namespace tanh_detail
}  // namespace dsp::common
#endif  // KST_TANH_EXACT_ONCE

HWY_BEFORE_NAMESPACE();
namespace dsp::common::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace dsp::common::tanh_detail;

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using VF = hn::Vec<DF>;

// A vector of finite values: the branches of the scalar form as lane selections, each lane
// computing what its branch computes. From 19.4 in magnitude on (up to infinity) the scalar form
// answers exactly +-1 and below 2^-55 x (1 + x); the lanes take those answers as well.
HWY_INLINE VF TanhLanes(DF d, VF x) {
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
  const auto ks = hn::Min(hn::Max(k, hn::Zero(di)), hn::Set(di, 31));
  const VF one_minus = hn::BitCast(d, hn::Sub(hn::Set(di, 0x3f800000), hn::Shr(hn::Set(di, 0x1000000), ks)));  // 1 - 2^-k, for 2 <= k < 23
  const VF pow_minus = hn::BitCast(d, hn::ShiftLeft<23>(hn::Sub(hn::Set(di, 0x7f), ks)));  // 2^-k, for 23 <= k <= 56
  const VF r_k0 = hn::Sub(xr, hn::Sub(hn::Mul(xr, e), hxs));
  const VF r_km1 = hn::Sub(hn::Mul(half, hn::Sub(xr, e2)), half);
  const VF r_wide = hn::Sub(hn::Mul(hn::Sub(one, hn::Sub(e2, xr)), twopk), one);
  const VF r_low = hn::Mul(hn::Sub(one_minus, hn::Sub(e2, xr)), twopk);
  const VF r_high = hn::Mul(hn::Add(hn::Sub(xr, hn::Add(e2, pow_minus)), one), twopk);
  const auto wide = hn::Or(hn::Lt(k, hn::Set(di, -1)), hn::Gt(k, hn::Set(di, 56)));
  VF r = hn::IfThenElse(hn::RebindMask(d, hn::Lt(k, hn::Set(di, 23))), r_low, r_high);
  r = hn::IfThenElse(hn::RebindMask(d, wide), r_wide, r);
  r = hn::IfThenElse(hn::RebindMask(d, hn::Eq(k, hn::Set(di, -1))), r_km1, r);
  r = hn::IfThenElse(hn::RebindMask(d, hn::Eq(k, hn::Zero(di))), r_k0, r);
  r = hn::IfThenElse(hn::RebindMask(d, hn::Lt(ha, hn::Set(di, 0x33000000))), a, r);  // |a| < 2^-25: expm1 answers a
  const VF rp2 = hn::Add(r, two);
  // One division for both branches: each lane divides the numerator of its own branch.
  const VF q = hn::Div(hn::IfThenElse(big, two, hn::Neg(r)), rp2);
  VF z = hn::IfThenElse(big, hn::Sub(one, q), q);
  z = hn::IfThenElse(hn::RebindMask(d, hn::Gt(ix, hn::Set(di, 0x419b3332))), one, z);
  const VF sign = hn::And(x, hn::BitCast(d, hn::Set(di, int32_t(0x80000000u))));
  const VF y = hn::Or(z, sign);
  return hn::IfThenElse(hn::RebindMask(d, hn::Lt(ix, hn::Set(di, 0x24000000))), hn::Mul(x, hn::Add(one, x)), y);
}

// A vector holding a NaN goes one by one; the tail goes through a full vector of its values
// and zeros.
void TanhExactSpan(const float* in, float* out, size_t n) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const auto step = [&](const float* src, float* dst) {
    const VF x = hn::LoadU(d, src);
    if (HWY_UNLIKELY(!hn::AllFalse(d, hn::IsNaN(x)))) {
      HWY_ALIGN float buf[hn::MaxLanes(d)];
      hn::Store(x, d, buf);
      for (size_t l = 0; l < lanes; ++l) dst[l] = tanh_exact(buf[l]);
    } else {
      hn::StoreU(TanhLanes(d, x), d, dst);
    }
  };
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) step(in + i, out + i);
  if (i < n) {
    HWY_ALIGN float buf[hn::MaxLanes(d)] = {};
    for (size_t j = i; j < n; ++j) buf[j - i] = in[j];
    step(buf, buf);
    for (size_t j = i; j < n; ++j) out[j] = buf[j - i];
  }
}

}  // namespace dsp::common::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::common {
using namespace tanh_detail;
float tanh_exact(float x) noexcept {
  const int32_t jx = int32_t(bits_of(x)), ix = jx & 0x7fffffff;
  if (ix >= 0x7f800000) return jx >= 0 ? 1.0f / x + 1.0f : 1.0f / x - 1.0f;
  float z;
  if (ix < 0x41b00000) {  // |x| < 22
    if (ix == 0) return x;
    if (ix < 0x24000000) return x * (1.0f + x);  // |x| < 2^-55
    if (ix >= 0x3f800000) {                        // |x| >= 1
      const float t = expm1_of(2.0f * std::fabs(x));
      z = 1.0f - 2.0f / (t + 2.0f);
    } else {
      const float t = expm1_of(-2.0f * std::fabs(x));
      z = -t / (t + 2.0f);
    }
  } else {
    z = 1.0f - 1.0e-30f;
  }
  return jx >= 0 ? z : -z;
}

HWY_EXPORT(TanhExactSpan);

void tanh_exact_span(const float* in, float* out, size_t n) noexcept { HWY_DYNAMIC_DISPATCH(TanhExactSpan)(in, out, n); }

}  // namespace dsp::common
#endif  // HWY_ONCE
