// Reading a circular delay line over a run of samples (at one fixed delay, or one delay a
// sample), and writing a run into it, vectorised: included
// by Highway sources inside their per-target compilation (the -inl pattern: once per target).
#if defined(KST_DSP_COMMON_DELAY_RUN_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KST_DSP_COMMON_DELAY_RUN_INL_H_
#undef KST_DSP_COMMON_DELAY_RUN_INL_H_
#else
#define KST_DSP_COMMON_DELAY_RUN_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace dsp::common::HWY_NAMESPACE {

// The reads of line b (length len) over m samples at one fixed delay (whole part di, fraction
// df) from write index w: read_delay's arithmetic, vectorised over the runs between wraps.
HWY_INLINE void ReadRun(const float* b, uint32_t len, uint32_t w, uint32_t di, float df, float* out, uint32_t m) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::ScalableTag<float> d;
  const size_t lanes = hn::Lanes(d);
  const auto vdf = hn::Set(d, df), vdg = hn::Set(d, 1.0f - df);
  const float dg = 1.0f - df;
  uint32_t i1 = w + len - di;
  if (i1 >= len) i1 -= len;
  uint32_t i = 0;
  while (i < m) {
    if (i1 == 0) {
      out[i++] = b[len - 1] * df + b[0] * dg;
      i1 = 1;
      continue;
    }
    const uint32_t n = std::min(m - i, len - i1);
    uint32_t k = 0;
    for (; k + lanes <= n; k += uint32_t(lanes))
      hn::StoreU(hn::Add(hn::Mul(hn::LoadU(d, b + i1 - 1 + k), vdf), hn::Mul(hn::LoadU(d, b + i1 + k), vdg)), d,
                 out + i + k);
    for (; k < n; ++k) out[i + k] = b[i1 - 1 + k] * df + b[i1 + k] * dg;
    i += n;
    i1 += n;
    if (i1 == len) i1 = 0;
  }
}

// read_delay over the lanes of d: lane t is sample t, at write index (wi + t) mod len and delay
// lane t of `delay` (each held in [1, len - 2], below 2^31). Where every delay has the same whole part and
// the reads do not wrap, they are two plain loads; else gathers.
template <class D>
HWY_INLINE hwy::HWY_NAMESPACE::Vec<D> ReadSpan(D d, const float* b, uint32_t len, uint32_t wi,
                                               hwy::HWY_NAMESPACE::Vec<D> delay) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::RebindToSigned<D> di;
  constexpr size_t kL = hn::MaxLanes(d);
  // The whole parts as floats: for delays from 1 up to 2^31, trunc(d) is the float of read_delay's
  // uint32_t(d), so the fractions are the same.
  const auto whole_f = hn::Trunc(delay);
  const auto frac = hn::Sub(delay, whole_f);
  const float w0f = hn::GetLane(whole_f);
  const uint32_t w0 = uint32_t(w0f);
  uint32_t i1 = wi + len - w0;
  if (i1 >= len) i1 -= len;
  hn::Vec<D> b0, b1;
  if (i1 >= 1 && i1 + kL <= len && hn::AllTrue(d, hn::Eq(whole_f, hn::Set(d, w0f)))) {
    b0 = hn::LoadU(d, b + i1 - 1);
    b1 = hn::LoadU(d, b + i1);
  } else {
    const auto whole = hn::ConvertTo(di, whole_f);
    const auto vlen = hn::Set(di, int32_t(len));
    auto at = hn::Add(hn::Iota(di, 0), hn::Set(di, int32_t(wi)));
    at = hn::IfThenElse(hn::Lt(at, vlen), at, hn::Sub(at, vlen));
    auto j1 = hn::Sub(hn::Add(at, vlen), whole);
    j1 = hn::IfThenElse(hn::Lt(j1, vlen), j1, hn::Sub(j1, vlen));
    const auto j0 =
        hn::IfThenElse(hn::Eq(j1, hn::Zero(di)), hn::Sub(vlen, hn::Set(di, 1)), hn::Sub(j1, hn::Set(di, 1)));
    b0 = hn::GatherIndex(d, b, j0);
    b1 = hn::GatherIndex(d, b, j1);
  }
  return hn::Add(hn::Mul(b0, frac), hn::Mul(b1, hn::Sub(hn::Set(d, 1.0f), frac)));
}

// Writes the first `count` (at most the lane count) lanes of v to line b (length len) from index
// wi on, wrapping at its end.
template <class D>
HWY_INLINE void WriteSpan(D d, float* b, uint32_t len, uint32_t wi, hwy::HWY_NAMESPACE::Vec<D> v, uint32_t count) {
  namespace hn = hwy::HWY_NAMESPACE;
  constexpr size_t kL = hn::MaxLanes(d);
  if (count == kL && wi + kL <= len) {
    hn::StoreU(v, d, b + wi);
    return;
  }
  HWY_ALIGN float lanes[kL];
  hn::Store(v, d, lanes);
  for (uint32_t t = 0; t < count; ++t) {
    b[wi] = lanes[t];
    if (++wi == len) wi = 0;
  }
}

}  // namespace dsp::common::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
