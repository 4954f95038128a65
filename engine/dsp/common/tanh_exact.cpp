#include "engine/dsp/common/tanh_exact.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/dsp/common/vector_clones.h"

namespace dsp::common {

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

typedef float V __attribute__((vector_size(32)));
typedef int32_t I __attribute__((vector_size(32)));

// Eight values from 2^-26 to below 19.4 in magnitude: the branches of the scalar form as lane
// selections, each lane computing what its branch computes.
__attribute__((always_inline)) inline void tanh_lanes(const float* in, float* out) {
  V x;
  std::memcpy(&x, in, sizeof x);
  const I ix = (I)x & 0x7fffffff;
  const V ax = (V)ix;
  const I big = ix >= 0x3f800000;  // |x| >= 1: expm1(2|x|), else expm1(-2|x|)
  const V a = big ? 2.0f * ax : -2.0f * ax;
  const I ha = (I)a & 0x7fffffff;
  // The reduction's multiple of ln 2: 0 up to ln 2 / 2, -1 up to 3 ln 2 / 2 (never +1 here:
  // the positive arguments start at 2), else rounded.
  const I rounded = __builtin_convertvector(kInvLn2 * a + (big ? V{} + 0.5f : V{} - 0.5f), I);
  const I k = ha <= 0x3eb17218 ? I{} : (ha < 0x3f851592 ? I{} - 1 : rounded);
  const V t = __builtin_convertvector(k, V);
  const V hi = a - t * kLn2Hi, lo = t * kLn2Lo;
  const V xr = hi - lo, c = (hi - xr) - lo;
  const V hfx = 0.5f * xr, hxs = xr * hfx;
  const V r1 = 1.0f + hxs * (kQ1 + hxs * (kQ2 + hxs * (kQ3 + hxs * (kQ4 + hxs * kQ5))));
  const V tt = 3.0f - r1 * hfx;
  const V e = hxs * ((r1 - tt) / (6.0f - xr * tt));
  const V e2 = (xr * (e - c) - c) - hxs;
  const V twopk = (V)(0x3f800000 + (k << 23));
  const I ks = k < 0 ? I{} : (k > 31 ? I{} + 31 : k);
  const V one_minus = (V)(0x3f800000 - (0x1000000 >> ks));  // 1 - 2^-k, for 2 <= k < 23
  const V pow_minus = (V)((0x7f - ks) << 23);                // 2^-k, for 23 <= k <= 56
  const V r_k0 = xr - (xr * e - hxs);
  const V r_km1 = 0.5f * (xr - e2) - 0.5f;
  const V r_wide = (1.0f - (e2 - xr)) * twopk - 1.0f;
  const V r_low = (one_minus - (e2 - xr)) * twopk;
  const V r_high = ((xr - (e2 + pow_minus)) + 1.0f) * twopk;
  V r = k == 0 ? r_k0 : (k == -1 ? r_km1 : (k <= -2 || k > 56 ? r_wide : (k < 23 ? r_low : r_high)));
  r = ha < 0x33000000 ? a : r;  // |a| < 2^-25: expm1 answers a
  const V z = big ? 1.0f - 2.0f / (r + 2.0f) : -r / (r + 2.0f);
  const V y = (I)x < 0 ? -z : z;
  std::memcpy(out, &y, sizeof y);
}

KST_VECTOR_CLONES void span(const float* in, float* out, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    V x;
    std::memcpy(&x, in + i, sizeof x);
    const I ix = (I)x & 0x7fffffff;
    const I odd = (ix < 0x32800000) | (ix >= 0x419b3333);  // |x| < 2^-26, or >= 19.4 (NaN, inf)
    bool any = false;
    for (int l = 0; l < 8; ++l) any |= odd[l] != 0;
    if (any) {
      for (int l = 0; l < 8; ++l) out[i + l] = tanh_exact(x[l]);
    } else {
      tanh_lanes(in + i, out + i);
    }
  }
  for (; i < n; ++i) out[i] = tanh_exact(in[i]);
}

}  // namespace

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

void tanh_exact_span(const float* in, float* out, size_t n) noexcept { span(in, out, n); }

}  // namespace dsp::common
