// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/space/network.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "engine/dsp/space/network.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::space::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::CappedTag<float, NetworkRun::kLines>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;
constexpr size_t kL = hn::MaxLanes(D());
constexpr size_t kK = NetworkRun::kLines / kL;  // vectors per set of lines

// hold_delay lane by lane: d held in [1, hi], a value that is not a number becomes 1.
HWY_INLINE V Hold(V d, V one, V hi) { return hn::IfThenElse(hn::Ge(d, one), hn::IfThenElse(hn::Le(d, hi), d, hi), one); }

HWY_INLINE V Flush(V v, V tiny) { return hn::IfThenZeroElse(hn::Lt(hn::Abs(v), tiny), v); }

// read_delay lane by lane on the interleaved lines: lane `lane` reads its own line `d` samples
// behind w; `wl` is w + len, `lane` the line index of each lane.
HWY_INLINE V Read(const float* b, VI wl, VI vlen, VI lane, V d, V one) {
  const DI di;
  const VI whole = hn::ConvertTo(di, d);
  const V frac = hn::Sub(d, hn::ConvertTo(D(), whole));
  VI i1 = hn::Sub(wl, whole);
  i1 = hn::IfThenElse(hn::Lt(i1, vlen), i1, hn::Sub(i1, vlen));
  const VI i0 = hn::IfThenElse(hn::Eq(i1, hn::Zero(di)), hn::Sub(vlen, hn::Set(di, 1)), hn::Sub(i1, hn::Set(di, 1)));
  const V b0 = hn::GatherIndex(D(), b, hn::Add(hn::ShiftLeft<3>(i0), lane));
  const V b1 = hn::GatherIndex(D(), b, hn::Add(hn::ShiftLeft<3>(i1), lane));
  return hn::Add(hn::Mul(b0, frac), hn::Mul(b1, hn::Sub(one, frac)));
}

void RunNetwork(NetworkRun& r, float* tl, float* tr, uint32_t m) {
  static_assert(NetworkRun::kLines == 8, "the lanes are addressed as index x 8 + line");
  const D d;
  const DI di;
  V len[kK], gain[kK], pole[kK], tlen[kK], tgain[kK], tpole[kK], damp[kK], cs[kK], sn[kK], step[kK], odd_lane[kK];
  VI lane[kK];
  V nest_k[kK];
  HWY_ALIGN float odd[NetworkRun::kLines], kj[NetworkRun::kLines], steps[NetworkRun::kLines];
  for (int j = 0; j < NetworkRun::kLines; ++j) {
    odd[j] = float(j & 1);
    kj[j] = 0.8f + 0.05f * float(j);
    steps[j] = (j & 1) == 0 ? r.rs : r.rs_odd;
  }
  for (size_t k = 0; k < kK; ++k) {
    const size_t o = k * kL;
    len[k] = hn::LoadU(d, r.len_live + o);
    gain[k] = hn::LoadU(d, r.gain + o);
    pole[k] = hn::LoadU(d, r.pole + o);
    tlen[k] = hn::LoadU(d, r.len_target + o);
    tgain[k] = hn::LoadU(d, r.gain_target + o);
    tpole[k] = hn::LoadU(d, r.pole_target + o);
    damp[k] = hn::LoadU(d, r.damp + o);
    cs[k] = hn::LoadU(d, r.cos + o);
    sn[k] = hn::LoadU(d, r.sin + o);
    step[k] = hn::Load(d, steps + o);
    odd_lane[k] = hn::Load(d, odd + o);
    nest_k[k] = hn::Load(d, kj + o);
    lane[k] = hn::Add(hn::Iota(di, 0), hn::Set(di, int32_t(o)));
  }
  const V one = hn::Set(d, 1.0f), quarter = hn::Set(d, 0.25f), hi = hn::Set(d, r.hi), tiny = hn::Set(d, 1e-20f);
  const V c_len = hn::Set(d, r.c_len), c_coef = hn::Set(d, r.c_coef), rc = hn::Set(d, r.rc);
  const V fb = hn::Set(d, 0.6f), thousandth = hn::Set(d, 0.001f), least = hn::Set(d, 0.000001f);
  const VI vlen = hn::Set(di, int32_t(r.len));
  float* lines = r.lines;
  float* nest = r.nest;
  const uint32_t n_len = r.len;
  uint32_t w = r.w, counter = *r.counter;
  HWY_ALIGN float y[NetworkRun::kLines];
  for (uint32_t i = 0; i < m; ++i) {
    const VI wl = hn::Set(di, int32_t(w + n_len));
    const float md = r.depth[i];
    const V swing = hn::Set(d, md * r.excursion);
    const V pin = hn::Set(d, r.in_l[i]), pin_r = hn::Set(d, r.in_r[i]);
    V nest_at, nest_mod;
    if (r.nested) {
      nest_at = hn::Set(d, r.rate * std::min(r.size[i], 1.0f) * r.nest_ms);
      nest_mod = hn::Set(d, 0.3f * md * r.excursion);
    }
    for (size_t k = 0; k < kK; ++k) {
      len[k] = hn::Add(len[k], hn::Mul(hn::Sub(tlen[k], len[k]), c_len));
      gain[k] = hn::Add(gain[k], hn::Mul(hn::Sub(tgain[k], gain[k]), c_coef));
      pole[k] = hn::Add(pole[k], hn::Mul(hn::Sub(tpole[k], pole[k]), c_coef));
      const V dd = Hold(hn::Add(len[k], hn::Mul(hn::Mul(swing, sn[k]), hn::Add(one, hn::Mul(quarter, cs[k])))), one, hi);
      V yj = Read(lines, wl, vlen, lane[k], dd, one);
      if (r.nested) {
        const V nd =
            Hold(hn::Add(hn::Mul(hn::Mul(nest_at, nest_k[k]), thousandth), hn::Mul(nest_mod, cs[k])), one, hi);
        const V a = Read(nest, wl, vlen, lane[k], nd, one);
        const V v = Flush(hn::Add(yj, hn::Mul(fb, a)), tiny);
        hn::StoreU(v, d, nest + size_t(w) * NetworkRun::kLines + k * kL);
        yj = hn::Sub(a, hn::Mul(fb, v));
      }
      damp[k] = Flush(hn::Add(hn::Mul(yj, hn::Sub(one, pole[k])), hn::Mul(pole[k], damp[k])), tiny);
      hn::Store(hn::Mul(damp[k], gain[k]), d, y + k * kL);
    }
    float sum = 0.0f;
    for (int j = 0; j < NetworkRun::kLines; ++j) sum += y[j];
    sum *= 0.25f;
    const V vsum = hn::Set(d, sum);
    for (size_t k = 0; k < kK; ++k) {
      const V p = hn::IfThenElse(hn::Eq(odd_lane[k], one), pin_r, pin);
      hn::StoreU(Flush(hn::Sub(hn::Add(p, hn::Load(d, y + k * kL)), vsum), tiny), d,
                 lines + size_t(w) * NetworkRun::kLines + k * kL);
    }
    tl[i] = y[0] + y[1] - y[2] + y[3] - y[4] - y[5] + y[6] - y[7];
    tr[i] = y[0] - y[1] + y[2] + y[3] - y[4] + y[5] - y[6] - y[7];
    for (size_t k = 0; k < kK; ++k) {
      const V c = cs[k], s = sn[k];
      cs[k] = hn::Sub(hn::Mul(c, rc), hn::Mul(s, step[k]));
      sn[k] = hn::Add(hn::Mul(s, rc), hn::Mul(c, step[k]));
    }
    if ((++counter & 255u) == 0)
      for (size_t k = 0; k < kK; ++k) {
        const V q = hn::Sqrt(hn::Add(hn::Mul(cs[k], cs[k]), hn::Mul(sn[k], sn[k])));
        const V n = hn::IfThenElse(hn::Lt(q, least), least, q);
        cs[k] = hn::Div(cs[k], n);
        sn[k] = hn::Div(sn[k], n);
      }
    if (++w == n_len) w = 0;
  }
  r.w = w;
  *r.counter = counter;
  for (size_t k = 0; k < kK; ++k) {
    const size_t o = k * kL;
    hn::StoreU(len[k], d, r.len_live + o);
    hn::StoreU(gain[k], d, r.gain + o);
    hn::StoreU(pole[k], d, r.pole + o);
    hn::StoreU(damp[k], d, r.damp + o);
    hn::StoreU(cs[k], d, r.cos + o);
    hn::StoreU(sn[k], d, r.sin + o);
  }
}

// One all-pass diffuser over n samples at one fixed delay d of at least n samples: every read
// comes from samples written before the run, so reads, all-pass steps and writes run in vectors.
void Diffuse(float* b, uint32_t len, uint32_t w, float d, float g, float* p, uint32_t n) {
  const hn::ScalableTag<float> dv;
  const size_t lanes = hn::Lanes(dv);
  const uint32_t di = uint32_t(d);
  const float df = d - float(di), dg = 1.0f - df;
  const auto vdf = hn::Set(dv, df), vdg = hn::Set(dv, dg), vg = hn::Set(dv, g), tiny = hn::Set(dv, 1e-20f);
  uint32_t i1 = w + len - di;
  if (i1 >= len) i1 -= len;
  uint32_t k = 0;
  while (k < n) {
    const uint32_t i0 = i1 == 0 ? len - 1 : i1 - 1;
    uint32_t run = std::min(n - k, std::min(len - w, len - i1));
    if (i1 == 0) run = 1;
    uint32_t q = 0;
    if (i1 != 0)
      for (; q + lanes <= run; q += uint32_t(lanes)) {
        const auto r = hn::Add(hn::Mul(hn::LoadU(dv, b + i0 + q), vdf), hn::Mul(hn::LoadU(dv, b + i1 + q), vdg));
        const auto v = hn::Add(hn::LoadU(dv, p + k + q), hn::Mul(vg, r));
        const auto vf = hn::IfThenZeroElse(hn::Lt(hn::Abs(v), tiny), v);
        hn::StoreU(vf, dv, b + w + q);
        hn::StoreU(hn::Sub(r, hn::Mul(vg, vf)), dv, p + k + q);
      }
    for (; q < run; ++q) {
      const float r = b[i1 == 0 ? i0 : i0 + q] * df + b[i1 + q] * dg;
      const float v0 = p[k + q] + g * r;
      const float v = std::fabs(v0) < 1e-20f ? 0.0f : v0;
      b[w + q] = v;
      p[k + q] = r - g * v;
    }
    k += run;
    w += run;
    if (w == len) w = 0;
    i1 += run;
    if (i1 == len) i1 = 0;
  }
}

}  // namespace dsp::space::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::space {

HWY_EXPORT(RunNetwork);
HWY_EXPORT(Diffuse);

void diffuse(float* b, uint32_t len, uint32_t w, float d, float g, float* p, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(Diffuse)(b, len, w, d, g, p, n);
}

void run_network(NetworkRun& r, float* tl, float* tr, uint32_t m) { HWY_DYNAMIC_DISPATCH(RunNetwork)(r, tl, tr, m); }

}  // namespace dsp::space
#endif
