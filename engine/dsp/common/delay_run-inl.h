// Reading a circular delay line over a run of samples at one fixed delay, vectorised: included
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

}  // namespace dsp::common::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
