// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each vector target, so it must go on naming this
// file if the file moves.
#define HWY_TARGET_INCLUDE "engine/dsp/common/tanh_exact.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/common/tanh_exact.h"
#include "engine/dsp/common/tanh_exact-inl.h"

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

// e^x - 1.
float expm1_of(float x) {
  const float huge = 1.0e+30f, tiny = 1.0e-30f;
  uint32_t hx = bits_of(x);
  const uint32_t sign = hx & 0x80000000u;
  hx &= 0x7fffffffu;
  // With the sign bit cleared, the bits of floats order as their magnitudes do, so whole-number
  // tests choose the range; NaNs sort above infinity.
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
      // The cast truncates towards zero, so a half with the sign of x makes it round to nearest: x
      // = 2 gives 2.885 + 0.5, k = 3, and leaves a remainder of 2 - 3 ln 2 = -0.079.
      k = int32_t(kInvLn2 * x + (sign == 0 ? 0.5f : -0.5f));
      const float t = float(k);
      hi = x - t * kLn2Hi;
      lo = t * kLn2Lo;
    }
    x = hi - lo;
    // What rounding lost in hi - lo, fed back into e below; reassociating these subtractions would
    // cancel it to zero.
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
  // Adding k to the exponent field of 1.0 gives 2^k: k = 3 makes 0x41000000, which is 8.
  const float twopk = float_of(uint32_t(0x3f800000 + (k << 23)));
  e = (x * (e - c) - c);
  e -= hxs;
  if (k == -1) return 0.5f * (x - e) - 0.5f;
  if (k == 1) return x < -0.25f ? -2.0f * (e - (x + 0.5f)) : 1.0f + 2.0f * (x - e);
  if (k <= -2 || k > 56) {
    float y = 1.0f - (e - x);
    // 2^128 is no finite float, so k = 128 scales in two factors.
    y = k == 128 ? y * 2.0f * 0x1p127f : y * twopk;
    return y - 1.0f;
  }
  float y;
  if (k < 23) {
    // The -1 of the result goes in before the scaling, as -2^-k: for k = 3 the bits are
    // 0x3f600000, which is 0.875.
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

// The tail goes through a full vector of its values and zeros.
void TanhExactSpan(const float* in, float* out, size_t n) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const auto step = [&](const float* src, float* dst) { hn::StoreU(TanhExactLanes(d, hn::LoadU(d, src)), d, dst); };
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) step(in + i, out + i);
  if (i < n) {
    // The zero padding is finite, so it never causes the NaN path, but it lies below the common
    // range, so a padded tail takes the general form, with the same floats.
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
  // The reciprocal of an infinity is a zero, leaving exactly 1 or -1, while a NaN stays a NaN.
  if (ix >= 0x7f800000) return jx >= 0 ? 1.0f / x + 1.0f : 1.0f / x - 1.0f;
  float z;
  if (ix < 0x41b00000) {  // |x| < 22
    if (ix == 0) return x;
    if (ix < 0x24000000) return x * (1.0f + x);  // |x| < 2^-55
    if (ix >= 0x3f800000) {                        // |x| >= 1
      // x = 1: expm1(2) = 6.389, and 1 - 2 / 8.389 = 0.7616.
      const float t = expm1_of(2.0f * std::fabs(x));
      z = 1.0f - 2.0f / (t + 2.0f);
    } else {
      // The negative argument avoids subtracting two nearly equal numbers for small x; x = 0.5
      // gives 0.632 / 1.368 = 0.462.
      const float t = expm1_of(-2.0f * std::fabs(x));
      z = -t / (t + 2.0f);
    }
  } else {
    // Rounds to exactly 1.
    z = 1.0f - 1.0e-30f;
  }
  return jx >= 0 ? z : -z;
}

HWY_EXPORT(TanhExactSpan);

void tanh_exact_span(const float* in, float* out, size_t n) noexcept { HWY_DYNAMIC_DISPATCH(TanhExactSpan)(in, out, n); }

}  // namespace dsp::common
#endif  // HWY_ONCE
