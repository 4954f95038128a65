// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/common/vec_math.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#include "engine/dsp/common/vec_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace dsp::common::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;

// Applies f to every vector of `in`; the tail goes through a full vector as well, so that every
// value takes the same arithmetic.
template <class F>
HWY_INLINE void each(const float* in, float* out, size_t n, F f) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) hn::StoreU(f(hn::LoadU(d, in + i)), d, out + i);
  if (i < n) {
    HWY_ALIGN float buf[hn::MaxLanes(d)] = {};
    for (size_t j = i; j < n; ++j) buf[j - i] = in[j];
    hn::Store(f(hn::Load(d, buf)), d, buf);
    for (size_t j = i; j < n; ++j) out[j] = buf[j - i];
  }
}

// In double precision, rounded once to float: within a float step of the library's tanh, as the
// shapers' output scales (up to ten times) would magnify a coarser curve's error.
void TanhSpan(const float* in, float* out, size_t n) {
  const hn::ScalableTag<double> dd;
  const hn::Rebind<float, decltype(dd)> df;
  const size_t lanes = hn::Lanes(dd);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes)
    hn::StoreU(hn::DemoteTo(df, hn::Tanh(dd, hn::PromoteTo(dd, hn::LoadU(df, in + i)))), df, out + i);
  for (; i < n; ++i) {
    HWY_ALIGN float buf[hn::MaxLanes(dd)] = {};
    buf[0] = in[i];
    hn::Store(hn::DemoteTo(df, hn::Tanh(dd, hn::PromoteTo(dd, hn::Load(df, buf)))), df, buf);
    out[i] = buf[0];
  }
}

// fast_ln of level.h, lane by lane: separate multiplies and adds (no fused steps), as there.
HWY_INLINE VF FastLn(VF x) {
  const DF d;
  const hn::RebindToSigned<DF> di;
  const auto bits = hn::BitCast(di, x);
  auto e = hn::Sub(hn::ShiftRight<23>(bits), hn::Set(di, 127));
  VF m = hn::BitCast(d, hn::Or(hn::And(bits, hn::Set(di, 0x007fffff)), hn::Set(di, 0x3f800000)));
  const auto high = hn::Gt(m, hn::Set(d, 1.41421356f));
  m = hn::IfThenElse(high, hn::Mul(m, hn::Set(d, 0.5f)), m);
  e = hn::Sub(e, hn::VecFromMask(di, hn::RebindMask(di, high)));  // a true mask is -1
  const VF one = hn::Set(d, 1.0f);
  const VF t = hn::Div(hn::Sub(m, one), hn::Add(m, one));
  const VF t2 = hn::Mul(t, t);
  VF poly = hn::Mul(t2, hn::Set(d, 0.2222222222f));
  poly = hn::Mul(t2, hn::Add(hn::Set(d, 0.2857142857f), poly));
  poly = hn::Mul(t2, hn::Add(hn::Set(d, 0.4f), poly));
  poly = hn::Mul(t2, hn::Add(hn::Set(d, 0.6666666667f), poly));
  const VF s = hn::Mul(t, hn::Add(hn::Set(d, 2.0f), poly));
  return hn::Add(hn::Mul(hn::ConvertTo(d, e), hn::Set(d, 0.6931471806f)), s);
}

// fast_exp of level.h, lane by lane.
HWY_INLINE VF FastExp(VF x) {
  const DF d;
  const hn::RebindToSigned<DF> di;
  x = hn::IfThenElse(hn::Gt(x, hn::Set(d, -87.0f)), x, hn::Set(d, -87.0f));
  x = hn::IfThenElse(hn::Lt(x, hn::Set(d, 88.0f)), x, hn::Set(d, 88.0f));
  const VF y = hn::Mul(x, hn::Set(d, 1.4426950409f));
  const VF big = hn::Set(d, 12582912.0f);
  const VF n = hn::Sub(hn::Add(y, big), big);
  const VF z = hn::Mul(hn::Sub(y, n), hn::Set(d, 0.6931471806f));
  static constexpr float kC[7] = {0.0013888889f, 0.0083333333f, 0.0416666667f, 0.1666666667f,
                                  0.5f,          1.0f,          1.0f};
  VF p = hn::Mul(z, hn::Set(d, 0.0001984127f));
  for (int i = 0; i < 6; ++i) p = hn::Mul(z, hn::Add(hn::Set(d, kC[i]), p));
  p = hn::Add(hn::Set(d, kC[6]), p);
  const auto scale = hn::ShiftLeft<23>(hn::Add(hn::ConvertTo(di, n), hn::Set(di, 127)));
  return hn::Mul(p, hn::BitCast(d, scale));
}

void AmpToDbSpan(const float* in, float* out, size_t n) {
  each(in, out, n, [](VF x) {
    const DF d;
    const VF floor = hn::Set(d, 0.000000001f);
    return hn::Mul(hn::Set(d, 8.685889638065037f), FastLn(hn::IfThenElse(hn::Gt(x, floor), x, floor)));
  });
}

void DbToAmpSpan(const float* in, float* out, size_t n) {
  each(in, out, n, [](VF x) { return FastExp(hn::Mul(x, hn::Set(DF(), 0.11512925464970229f))); });
}

// Highway's double log10 (within 2 units in the last place), lane by lane; the tail goes through
// a full vector as well.
void Log10Span(const double* in, double* out, size_t n) {
  const hn::ScalableTag<double> d;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) hn::StoreU(hn::Log10(d, hn::LoadU(d, in + i)), d, out + i);
  if (i < n) {
    HWY_ALIGN double buf[hn::MaxLanes(d)];
    for (size_t j = 0; j < hn::MaxLanes(d); ++j) buf[j] = i + j < n ? in[i + j] : 1.0;
    hn::Store(hn::Log10(d, hn::Load(d, buf)), d, buf);
    for (size_t j = i; j < n; ++j) out[j] = buf[j - i];
  }
}

void Log10SpanF(const float* in, float* out, size_t n) {
  const DF d;
  each(in, out, n, [&](VF x) { return hn::Log10(d, hn::Max(x, hn::Set(d, 1e-38f))); });
}

void ExpSpan(const float* in, float* out, size_t n) {
  const DF d;
  each(in, out, n, [&](VF x) { return hn::Exp(d, x); });
}

// Max(x, m) keeps m where x is not a number (on x86 the second operand wins an unordered pair),
// as std::max(m, x) does; the order of the lanes does not matter to a maximum.
float AbsMax2(const float* a, const float* b, size_t n) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  VF m = hn::Zero(d);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    m = hn::Max(hn::Abs(hn::LoadU(d, a + i)), m);
    m = hn::Max(hn::Abs(hn::LoadU(d, b + i)), m);
  }
  float out = hn::GetLane(hn::MaxOfLanes(d, m));
  for (; i < n; ++i) {
    const float x = std::fabs(a[i]), y = std::fabs(b[i]);
    if (out < x) out = x;
    if (out < y) out = y;
  }
  return out;
}

// max_in's eight running maxima (element i + l into maximum l) as lanes of vectors, each step
// x when m < x, else m; the tail and the fold of the eight into one are max_in's own.
float MaxIn(const float* x, uint32_t n) {
  const hn::CappedTag<float, 8> d;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kK = 8 / kL;
  static_assert(kK * kL == 8, "eight maxima in whole vectors");
  hn::Vec<decltype(d)> m[kK];
  for (size_t k = 0; k < kK; ++k) m[k] = hn::Set(d, -std::numeric_limits<float>::infinity());
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (size_t k = 0; k < kK; ++k) {
      const auto v = hn::LoadU(d, x + i + k * kL);
      m[k] = hn::IfThenElse(hn::Lt(m[k], v), v, m[k]);
    }
  HWY_ALIGN float lanes[8];
  for (size_t k = 0; k < kK; ++k) hn::Store(m[k], d, lanes + k * kL);
  for (; i < n; ++i) lanes[0] = lanes[0] < x[i] ? x[i] : lanes[0];
  for (int l = 1; l < 8; ++l) lanes[0] = lanes[0] < lanes[l] ? lanes[l] : lanes[0];
  return lanes[0];
}

// Max(|b|, |a|) is |a| unless |b| is larger, as std::max(|a|, |b|).
void AbsMax2Each(const float* a, const float* b, float* out, size_t n) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes)
    hn::StoreU(hn::Max(hn::Abs(hn::LoadU(d, b + i)), hn::Abs(hn::LoadU(d, a + i))), d, out + i);
  for (; i < n; ++i) out[i] = std::max(std::fabs(a[i]), std::fabs(b[i]));
}

// acc += a * b over split complex arrays of n values, n a whole number of double vectors.
void ComplexMacSpan(const double* ar, const double* ai, const double* br, const double* bi, double* acc_r,
                    double* acc_i, size_t n) {
  const hn::ScalableTag<double> d;
  const size_t lanes = hn::Lanes(d);
  for (size_t i = 0; i < n; i += lanes) {
    const auto xr = hn::LoadU(d, ar + i), xi = hn::LoadU(d, ai + i);
    const auto yr = hn::LoadU(d, br + i), yi = hn::LoadU(d, bi + i);
    auto re = hn::LoadU(d, acc_r + i), im = hn::LoadU(d, acc_i + i);
    re = hn::Add(re, hn::Sub(hn::Mul(xr, yr), hn::Mul(xi, yi)));
    im = hn::Add(im, hn::Add(hn::Mul(xr, yi), hn::Mul(xi, yr)));
    hn::StoreU(re, d, acc_r + i);
    hn::StoreU(im, d, acc_i + i);
  }
}

template <typename T>
HWY_INLINE void ComplexMacRingOf(const T* ar, const T* ai, const T* br, const T* bi, size_t count, size_t newest,
                                 T* acc_r, T* acc_i, size_t n) {
  const hn::ScalableTag<T> d;
  const size_t lanes = hn::Lanes(d);
  using V = hn::Vec<decltype(d)>;
  const auto mac = [&](V& re, V& im, const T* xr_p, const T* xi_p, const T* yr_p, const T* yi_p) {
    const V xr = hn::LoadU(d, xr_p), xi = hn::LoadU(d, xi_p);
    const V yr = hn::LoadU(d, yr_p), yi = hn::LoadU(d, yi_p);
    re = hn::Add(re, hn::Sub(hn::Mul(xr, yr), hn::Mul(xi, yi)));
    im = hn::Add(im, hn::Add(hn::Mul(xr, yi), hn::Mul(xi, yr)));
  };
  size_t i = 0;
  // Two vectors of bins at a time through every span, then one.
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    V r0 = hn::Zero(d), i0 = hn::Zero(d), r1 = hn::Zero(d), i1 = hn::Zero(d);
    size_t slot = newest;
    for (size_t q = 0; q < count; ++q) {
      const size_t a = slot * n + i, b = q * n + i;
      mac(r0, i0, ar + a, ai + a, br + b, bi + b);
      mac(r1, i1, ar + a + lanes, ai + a + lanes, br + b + lanes, bi + b + lanes);
      slot = slot == 0 ? count - 1 : slot - 1;
    }
    hn::StoreU(r0, d, acc_r + i), hn::StoreU(i0, d, acc_i + i);
    hn::StoreU(r1, d, acc_r + i + lanes), hn::StoreU(i1, d, acc_i + i + lanes);
  }
  for (; i < n; i += lanes) {
    V r0 = hn::Zero(d), i0 = hn::Zero(d);
    size_t slot = newest;
    for (size_t q = 0; q < count; ++q) {
      const size_t a = slot * n + i, b = q * n + i;
      mac(r0, i0, ar + a, ai + a, br + b, bi + b);
      slot = slot == 0 ? count - 1 : slot - 1;
    }
    hn::StoreU(r0, d, acc_r + i), hn::StoreU(i0, d, acc_i + i);
  }
}

void ComplexMacRing(const double* ar, const double* ai, const double* br, const double* bi, size_t count,
                    size_t newest, double* acc_r, double* acc_i, size_t n) {
  ComplexMacRingOf(ar, ai, br, bi, count, newest, acc_r, acc_i, n);
}

void ComplexMacRingF(const float* ar, const float* ai, const float* br, const float* bi, size_t count,
                     size_t newest, float* acc_r, float* acc_i, size_t n) {
  ComplexMacRingOf(ar, ai, br, bi, count, newest, acc_r, acc_i, n);
}

}  // namespace dsp::common::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::common {

HWY_EXPORT(TanhSpan);
HWY_EXPORT(AmpToDbSpan);
HWY_EXPORT(DbToAmpSpan);
HWY_EXPORT(Log10Span);
HWY_EXPORT(Log10SpanF);
HWY_EXPORT(ExpSpan);
HWY_EXPORT(AbsMax2);
HWY_EXPORT(MaxIn);
HWY_EXPORT(AbsMax2Each);
HWY_EXPORT(ComplexMacSpan);
HWY_EXPORT(ComplexMacRing);
HWY_EXPORT(ComplexMacRingF);

void tanh_span(const float* in, float* out, size_t n) { HWY_DYNAMIC_DISPATCH(TanhSpan)(in, out, n); }
void amp_to_db_span(const float* in, float* out, size_t n) { HWY_DYNAMIC_DISPATCH(AmpToDbSpan)(in, out, n); }
void db_to_amp_span(const float* in, float* out, size_t n) { HWY_DYNAMIC_DISPATCH(DbToAmpSpan)(in, out, n); }
void log10_span(const double* in, double* out, size_t n) { HWY_DYNAMIC_DISPATCH(Log10Span)(in, out, n); }
void log10_span(const float* in, float* out, size_t n) { HWY_DYNAMIC_DISPATCH(Log10SpanF)(in, out, n); }
void exp_span(const float* in, float* out, size_t n) { HWY_DYNAMIC_DISPATCH(ExpSpan)(in, out, n); }

float abs_max2(const float* a, const float* b, size_t n) { return HWY_DYNAMIC_DISPATCH(AbsMax2)(a, b, n); }

float max_in_span(const float* x, uint32_t n) { return HWY_DYNAMIC_DISPATCH(MaxIn)(x, n); }

void abs_max2_each(const float* a, const float* b, float* out, size_t n) {
  HWY_DYNAMIC_DISPATCH(AbsMax2Each)(a, b, out, n);
}

void complex_mac_span(const double* ar, const double* ai, const double* br, const double* bi, double* acc_r,
                      double* acc_i, size_t n) {
  HWY_DYNAMIC_DISPATCH(ComplexMacSpan)(ar, ai, br, bi, acc_r, acc_i, n);
}

void complex_mac_ring(const double* ar, const double* ai, const double* br, const double* bi, size_t count,
                      size_t newest, double* acc_r, double* acc_i, size_t n) {
  HWY_DYNAMIC_DISPATCH(ComplexMacRing)(ar, ai, br, bi, count, newest, acc_r, acc_i, n);
}

void complex_mac_ring(const float* ar, const float* ai, const float* br, const float* bi, size_t count,
                      size_t newest, float* acc_r, float* acc_i, size_t n) {
  HWY_DYNAMIC_DISPATCH(ComplexMacRingF)(ar, ai, br, bi, count, newest, acc_r, acc_i, n);
}

float tanh_one(float x) {
  float v = x;
  tanh_span(&v, &v, 1);
  return v;
}

}  // namespace dsp::common
#endif
