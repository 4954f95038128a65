// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/more/chorus_lines.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "engine/dsp/more/chorus_lines.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::more::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One sample of both lines, step by step: the delay from the base and the sine, the read position
// fn + w - d (in (0, 2 fn), so one subtraction of fn wraps it), the interpolated read, then the
// write of input plus feedback.
HWY_INLINE void One(ChorusRun& r, float base, const float s[2], const float x[2], float wet[2]) {
  const uint32_t n = r.n, w = r.w;
  const float fn = float(n);
  for (int c = 0; c < 2; ++c) {
    const float ms = base + r.depth * s[c];
    const float d = std::min(std::max(ms, 0.5f) * 0.001f * r.sample_rate, r.longest);
    const float xp = fn + float(w) - d;
    const float p = xp >= fn ? xp - fn : xp;
    // p lies in [0, n); the guard only matters if rounding ever gave n itself.
    uint32_t idx = uint32_t(p);
    if (idx >= n) idx = n - 1;
    const float f = p - float(idx);
    const uint32_t next = idx + 1 == n ? 0 : idx + 1;
    wet[c] = (1.0f - f) * r.line[c][idx] + f * r.line[c][next];
  }
  for (int c = 0; c < 2; ++c) r.line[c][w] = x[c] + r.feedback * wet[c];
  r.w = w + 1 == n ? 0 : w + 1;
}

void ChorusLines(ChorusRun& r, const float* base, const float* sine_l, const float* sine_r, const float* xl,
                 const float* xr, float* wet_l, float* wet_r, uint32_t m) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const uint32_t lanes = uint32_t(hn::Lanes(df));
  const uint32_t n = r.n;
  const float* sine[2] = {sine_l, sine_r};
  const float* in[2] = {xl, xr};
  float* wet[2] = {wet_l, wet_r};
  const auto vfn = hn::Set(df, float(n)), one = hn::Set(df, 1.0f), half = hn::Set(df, 0.5f),
             milli = hn::Set(df, 0.001f), rate = hn::Set(df, r.sample_rate), longest = hn::Set(df, r.longest),
             depth = hn::Set(df, r.depth), fb = hn::Set(df, r.feedback), group = hn::Set(df, float(lanes));
  const auto vn = hn::Set(di, int32_t(n)), last = hn::Set(di, int32_t(n - 1)), step = hn::Set(di, 1),
             iota = hn::Iota(di, 0);
  HWY_ALIGN float tmp[hn::MaxLanes(df)];
  uint32_t i = 0;
  // Lines shorter than two groups take every sample one by one.
  for (; n >= 2 * lanes && i + lanes <= m; i += lanes) {
    auto wi = hn::Add(hn::Set(di, int32_t(r.w)), iota);
    wi = hn::IfThenElse(hn::Lt(wi, vn), wi, hn::Sub(wi, vn));
    const auto fw = hn::ConvertTo(df, wi);
    const auto b = hn::LoadU(df, base + i);
    hn::Vec<decltype(df)> d[2], f[2];
    hn::Vec<decltype(di)> idx[2], next[2];
    for (int c = 0; c < 2; ++c) {
      const auto ms = hn::Add(b, hn::Mul(depth, hn::LoadU(df, sine[c] + i)));
      d[c] = hn::Min(hn::Mul(hn::Mul(hn::Max(ms, half), milli), rate), longest);
      const auto xp = hn::Sub(hn::Add(vfn, fw), d[c]);
      const auto p = hn::IfThenElse(hn::Ge(xp, vfn), hn::Sub(xp, vfn), xp);
      idx[c] = hn::ConvertTo(di, p);
      idx[c] = hn::IfThenElse(hn::Lt(idx[c], vn), idx[c], last);
      f[c] = hn::Sub(p, hn::ConvertTo(df, idx[c]));
      next[c] = hn::Add(idx[c], step);
      next[c] = hn::IfThenZeroElse(hn::Eq(next[c], vn), next[c]);
    }
    // Every delay of the group longer than the group: its reads touch only samples written before
    // it, so the group reads first and writes after, as the samples one by one would.
    if (!hn::AllTrue(df, hn::Gt(d[0], group)) || !hn::AllTrue(df, hn::Gt(d[1], group))) {
      for (uint32_t k = i; k < i + lanes; ++k) {
        const float s[2] = {sine_l[k], sine_r[k]}, x[2] = {xl[k], xr[k]};
        float o[2];
        One(r, base[k], s, x, o);
        wet_l[k] = o[0];
        wet_r[k] = o[1];
      }
      continue;
    }
    for (int c = 0; c < 2; ++c) {
      const auto a = hn::GatherIndex(df, r.line[c], idx[c]);
      const auto e = hn::GatherIndex(df, r.line[c], next[c]);
      const auto y = hn::Add(hn::Mul(hn::Sub(one, f[c]), a), hn::Mul(f[c], e));
      hn::StoreU(y, df, wet[c] + i);
      const auto v = hn::Add(hn::LoadU(df, in[c] + i), hn::Mul(fb, y));
      if (r.w + lanes <= n) {
        hn::StoreU(v, df, r.line[c] + r.w);
      } else {
        hn::Store(v, df, tmp);
        for (uint32_t k = 0, at = r.w; k < lanes; ++k, at = at + 1 == n ? 0 : at + 1) r.line[c][at] = tmp[k];
      }
    }
    r.w += lanes;
    if (r.w >= n) r.w -= n;
  }
  for (; i < m; ++i) {
    const float s[2] = {sine_l[i], sine_r[i]}, x[2] = {xl[i], xr[i]};
    float o[2];
    One(r, base[i], s, x, o);
    wet_l[i] = o[0];
    wet_r[i] = o[1];
  }
}

}  // namespace dsp::more::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::more {

HWY_EXPORT(ChorusLines);

void chorus_lines(ChorusRun& r, const float* base, const float* sine_l, const float* sine_r, const float* xl,
                  const float* xr, float* wet_l, float* wet_r, uint32_t m) {
  HWY_DYNAMIC_DISPATCH(ChorusLines)(r, base, sine_l, sine_r, xl, xr, wet_l, wet_r, m);
}

}  // namespace dsp::more
#endif
