// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/echo/lines.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/delay_read.h"
#include "engine/dsp/echo/lines.h"
#include "engine/dsp/common/delay_run-inl.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::echo::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using common::HWY_NAMESPACE::ReadRun;

using D4 = hn::CappedTag<float, 4>;  // the four loops
using V4 = hn::Vec<D4>;
// Lanes per vector of loops, and vectors for the four: one on every target but the scalar one.
constexpr size_t kLanes = hn::MaxLanes(D4());
constexpr size_t kGroups = 4 / kLanes;

struct Section {
  V4 b0, b1, b2, a1, a2, s1[kGroups], s2[kGroups];
  // Biquad::tick, lane by lane: the same steps, for the loops of group g.
  HWY_INLINE V4 Tick(V4 x, size_t g) {
    const V4 y = hn::Add(hn::Mul(b0, x), s1[g]);
    s1[g] = hn::Add(hn::Sub(hn::Mul(b1, x), hn::Mul(a1, y)), s2[g]);
    s2[g] = hn::Sub(hn::Mul(b2, x), hn::Mul(a2, y));
    return y;
  }
};

// The sections of the three filters from the run's coefficients and states, and back.
HWY_INLINE void LoadSections(const LineRun& r, Section sec[3]) {
  const D4 d;
  for (int k = 0; k < 3; ++k) {
    sec[k].b0 = hn::Set(d, r.coef[k][0]);
    sec[k].b1 = hn::Set(d, r.coef[k][1]);
    sec[k].b2 = hn::Set(d, r.coef[k][2]);
    sec[k].a1 = hn::Set(d, r.coef[k][3]);
    sec[k].a2 = hn::Set(d, r.coef[k][4]);
    for (size_t g = 0; g < kGroups; ++g) {
      sec[k].s1[g] = hn::LoadU(d, r.s1[k] + g * kLanes);
      sec[k].s2[g] = hn::LoadU(d, r.s2[k] + g * kLanes);
    }
  }
}
HWY_INLINE void StoreSections(const Section sec[3], LineRun& r) {
  const D4 d;
  for (int k = 0; k < 3; ++k)
    for (size_t g = 0; g < kGroups; ++g) {
      hn::StoreU(sec[k].s1[g], d, r.s1[k] + g * kLanes);
      hn::StoreU(sec[k].s2[g], d, r.s2[k] + g * kLanes);
    }
}

HWY_INLINE float At(const float* b, uint32_t len, uint32_t w, float hi, float d) {
  return common::read_delay(b, len, w, common::hold_delay(d, hi));
}
HWY_INLINE float Faded(const float* b, uint32_t len, uint32_t w, float hi, float n, float o, float x) {
  return x < 1.0f ? (1.0f - x) * At(b, len, w, hi, o) + x * At(b, len, w, hi, n) : At(b, len, w, hi, n);
}

template <bool kColour, bool kFading>
void Run(LineRun& r, const float* xl, const float* xr, float* wl, float* wr, uint32_t m) {
  const D4 d;
  Section sec[3];
  LoadSections(r, sec);
  float* la = r.line[0];
  float* lb = r.line[1];
  float* ra = r.line[2];
  float* rb = r.line[3];
  const uint32_t len = r.len;
  const float hi = r.hi;
  uint32_t w = r.w;
  const V4 tiny = hn::Set(d, 1e-20f);
  HWY_ALIGN float in[4], out[4];
  for (uint32_t i = 0; i < m; ++i) {
    float l_a, l_b, r_a, r_b;
    if (kFading) {
      const float x = r.x[i];
      l_a = Faded(la, len, w, hi, r.a[i], r.oa[i], x);
      l_b = Faded(lb, len, w, hi, r.b[i], r.ob[i], x);
      r_a = Faded(ra, len, w, hi, r.a[i], r.oa[i], x);
      r_b = Faded(rb, len, w, hi, r.b[i], r.ob[i], x);
    } else {
      l_a = At(la, len, w, hi, r.a[i]);
      l_b = At(lb, len, w, hi, r.b[i]);
      r_a = At(ra, len, w, hi, r.a[i]);
      r_b = At(rb, len, w, hi, r.b[i]);
    }
    // Loop k filters the read of line k: A feeds B and B feeds A, on each side.
    in[0] = l_a;
    in[1] = l_b;
    in[2] = r_a;
    in[3] = r_b;
    V4 y[kGroups];
    for (size_t g = 0; g < kGroups; ++g) {
      y[g] = sec[1].Tick(sec[0].Tick(hn::Load(d, in + g * kLanes), g), g);
      if (kColour) y[g] = sec[2].Tick(y[g], g);
    }
    // Line B takes the feedback alone, line A the input as well: 0 + fb y is fb y itself.
    in[0] = 0.0f;
    in[1] = xl[i];
    in[2] = 0.0f;
    in[3] = xr[i];
    for (size_t g = 0; g < kGroups; ++g) {
      const V4 v = hn::Add(hn::Load(d, in + g * kLanes), hn::Mul(hn::Set(d, r.fb[i]), y[g]));
      hn::Store(hn::IfThenZeroElse(hn::Lt(hn::Abs(v), tiny), v), d, out + g * kLanes);
    }
    lb[w] = out[0];
    la[w] = out[1];
    rb[w] = out[2];
    ra[w] = out[3];
    wl[i] = l_a + l_b;
    wr[i] = r_a + r_b;
    if (++w == len) w = 0;
  }
  r.w = w;
  StoreSections(sec, r);
}

// A fixed delay of at least a chunk: every read of the chunk comes from samples written before
// it, so the reads, the loop filters and the writes each run over the whole chunk.
template <bool kColour>
void RunStill(LineRun& r, const float* xl, const float* xr, float* wl, float* wr, uint32_t m, const uint32_t di[2],
              const float df[2]) {
  constexpr uint32_t kMax = 256;
  HWY_ALIGN float rd[4][kMax], packed[4 * kMax], ys[4][kMax];
  const uint32_t len = r.len, w = r.w;
  for (int k = 0; k < 4; ++k) ReadRun(r.line[k], len, w, di[k & 1], df[k & 1], rd[k], m);
  const hn::ScalableTag<float> dv;
  const size_t lanes = hn::Lanes(dv);
  uint32_t i = 0;
  for (; i + lanes <= m; i += uint32_t(lanes))
    hn::StoreInterleaved4(hn::LoadU(dv, rd[0] + i), hn::LoadU(dv, rd[1] + i), hn::LoadU(dv, rd[2] + i),
                          hn::LoadU(dv, rd[3] + i), dv, packed + 4 * i);
  for (; i < m; ++i)
    for (int k = 0; k < 4; ++k) packed[4 * i + k] = rd[k][i];
  // The loop filters, the four loops side by side: the one recursion left sample by sample.
  const D4 d;
  Section sec[3];
  LoadSections(r, sec);
  for (uint32_t j = 0; j < m; ++j)
    for (size_t g = 0; g < kGroups; ++g) {
      V4 y = sec[1].Tick(sec[0].Tick(hn::Load(d, packed + 4 * j + g * kLanes), g), g);
      if (kColour) y = sec[2].Tick(y, g);
      hn::Store(y, d, packed + 4 * j + g * kLanes);
    }
  StoreSections(sec, r);
  i = 0;
  for (; i + lanes <= m; i += uint32_t(lanes)) {
    hn::Vec<decltype(dv)> y0, y1, y2, y3;
    hn::LoadInterleaved4(dv, packed + 4 * i, y0, y1, y2, y3);
    hn::StoreU(y0, dv, ys[0] + i);
    hn::StoreU(y1, dv, ys[1] + i);
    hn::StoreU(y2, dv, ys[2] + i);
    hn::StoreU(y3, dv, ys[3] + i);
  }
  for (; i < m; ++i)
    for (int k = 0; k < 4; ++k) ys[k][i] = packed[4 * i + k];
  // The writes: loop k feeds line k ^ 1, lines A with the input; values below 1e-20 stored as 0.
  const auto tiny = hn::Set(dv, 1e-20f);
  for (int k = 0; k < 4; ++k) {
    float* line = r.line[k ^ 1];
    const float* in = k == 1 ? xl : k == 3 ? xr : nullptr;
    const float* y = ys[k];
    uint32_t at = w, j = 0;
    while (j < m) {
      const uint32_t n = std::min(m - j, len - at);
      uint32_t q = 0;
      for (; q + lanes <= n; q += uint32_t(lanes)) {
        const auto fy = hn::Mul(hn::LoadU(dv, r.fb + j + q), hn::LoadU(dv, y + j + q));
        const auto v = in ? hn::Add(hn::LoadU(dv, in + j + q), fy) : fy;
        hn::StoreU(hn::IfThenZeroElse(hn::Lt(hn::Abs(v), tiny), v), dv, line + at + q);
      }
      for (; q < n; ++q) {
        const float v = in ? in[j + q] + r.fb[j + q] * y[j + q] : r.fb[j + q] * y[j + q];
        line[at + q] = std::fabs(v) < 1e-20f ? 0.0f : v;
      }
      j += n;
      at += n;
      if (at == len) at = 0;
    }
  }
  for (i = 0; i < m; ++i) {
    wl[i] = rd[0][i] + rd[1][i];
    wr[i] = rd[2][i] + rd[3][i];
  }
  r.w = (w + m) % len;
}

void RunLines(LineRun& r, const float* xl, const float* xr, float* wl, float* wr, uint32_t m) {
  if (r.still && !r.fading) {
    const float da = common::hold_delay(r.a[0], r.hi), db = common::hold_delay(r.b[0], r.hi);
    const uint32_t di[2] = {uint32_t(da), uint32_t(db)};
    if (di[0] >= m && di[1] >= m) {
      const float df[2] = {da - float(di[0]), db - float(di[1])};
      r.colour ? RunStill<true>(r, xl, xr, wl, wr, m, di, df) : RunStill<false>(r, xl, xr, wl, wr, m, di, df);
      return;
    }
  }
  if (r.colour)
    r.fading ? Run<true, true>(r, xl, xr, wl, wr, m) : Run<true, false>(r, xl, xr, wl, wr, m);
  else
    r.fading ? Run<false, true>(r, xl, xr, wl, wr, m) : Run<false, false>(r, xl, xr, wl, wr, m);
}

}  // namespace dsp::echo::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::echo {

HWY_EXPORT(RunLines);

void run_lines(LineRun& r, const float* xl, const float* xr, float* wl, float* wr, uint32_t m) {
  HWY_DYNAMIC_DISPATCH(RunLines)(r, xl, xr, wl, wr, m);
}

}  // namespace dsp::echo
#endif
