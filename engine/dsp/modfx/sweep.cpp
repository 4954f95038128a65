// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/modfx/sweep.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#include "engine/dsp/modfx/sweep.h"

#include <utility>

HWY_BEFORE_NAMESPACE();
namespace dsp::modfx::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;

HWY_INLINE VF Sweep(VF ph, VF depth, VF centre, VF sr, VF f_hi, VF& a) {
  const DF df;
  constexpr float kPi = 3.14159265f, kTwoPi = 6.2831855f;
  const VF frac = hn::Sub(ph, hn::Floor(ph));
  const VF arg = hn::Sub(hn::Mul(hn::Set(df, kTwoPi), frac), hn::Set(df, 0.5f * kPi));
  const VF lfo = hn::Sin(df, arg);
  const VF e = hn::Mul(hn::Mul(lfo, depth), hn::Set(df, 2.5f));
  const VF up = hn::Exp(df, hn::Mul(e, hn::Set(df, 0.69314718f)));
  VF f = hn::Mul(centre, up);
  const VF lo = hn::Set(df, 20.0f);
  f = hn::IfThenElse(hn::Lt(f, lo), lo, hn::IfThenElse(hn::Lt(f_hi, f), f_hi, f));
  const VF x = hn::Div(hn::Mul(hn::Set(df, kPi), f), sr);
  const VF t = hn::Div(hn::Sin(df, x), hn::Cos(df, x));
  const VF one = hn::Set(df, 1.0f);
  a = hn::Div(hn::Sub(t, one), hn::Add(t, one));
  return f;
}

void PhaserSweep(const float* ph, const float* depth, const float* centre, float sr, float f_hi, float* f, float* a,
                 size_t n) {
  const DF df;
  const size_t lanes = hn::Lanes(df);
  const VF vsr = hn::Set(df, sr), vhi = hn::Set(df, f_hi);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    VF va;
    hn::StoreU(Sweep(hn::LoadU(df, ph + i), hn::LoadU(df, depth + i), hn::LoadU(df, centre + i), vsr, vhi, va), df,
               f + i);
    hn::StoreU(va, df, a + i);
  }
  if (i < n) {
    HWY_ALIGN float p[hn::MaxLanes(df)] = {}, d[hn::MaxLanes(df)] = {}, c[hn::MaxLanes(df)] = {};
    HWY_ALIGN float fo[hn::MaxLanes(df)], ao[hn::MaxLanes(df)];
    for (size_t j = i; j < n; ++j) {
      p[j - i] = ph[j];
      d[j - i] = depth[j];
      c[j - i] = centre[j];
    }
    VF va;
    hn::Store(Sweep(hn::Load(df, p), hn::Load(df, d), hn::Load(df, c), vsr, vhi, va), df, fo);
    hn::Store(va, df, ao);
    for (size_t j = i; j < n; ++j) {
      f[j] = fo[j - i];
      a[j] = ao[j - i];
    }
  }
}

using D2 = hn::CappedTag<float, 2>;  // left and right
using V2 = hn::Vec<D2>;

HWY_INLINE V2 Flush(V2 v) {
  const D2 d;
  return hn::IfThenZeroElse(hn::Lt(hn::Abs(v), hn::Set(d, 1e-20f)), v);
}

// One stage over both channels: y = a x + (x1 - a y1), the state keeping x and y (flushed).
HWY_INLINE V2 Stage(V2 ak, V2 x, V2& gx, V2& gy) {
  const V2 y = hn::MulAdd(ak, x, hn::NegMulAdd(ak, gy, gx));
  gx = Flush(x);
  gy = Flush(y);
  return y;
}

// Every stage runs. kTap >= 0: no crossfade, the tap is stage kTap, and its output goes on in a
// register with no taps kept in memory; the stages after it run on from it, off the path from one
// sample's output to the next one's input. kTap < 0: a crossfade from tap np to tap n.
template <int kTap>
void ChainT(PhaserChainState& st, float* io, const float* a, const float* fb, const float* mix, float& fade,
            float fade_step, int n, int np, uint32_t m) {
  constexpr int S = kPhaserStages;
  constexpr bool kSettled = kTap >= 0;
  const D2 d;
  V2 gx[S], gy[S];
  for (int s = 0; s < S; ++s) {
    gx[s] = hn::LoadU(d, st.x[s]);
    gy[s] = hn::LoadU(d, st.y[s]);
  }
  // The last output as it came (`out`), not flushed: the feedback takes 0 fb + in where the
  // flushed memory is 0 and out fb + in elsewhere, both formed beside the test, so that only one
  // select, not the whole flush, lies between one sample's output and the next one's input.
  V2 out = hn::LoadU(d, st.memory);
  const V2 one = hn::Set(d, 1.0f), zero = hn::Zero(d), tiny = hn::Set(d, 1e-20f);
  for (uint32_t i = 0; i < m; ++i) {
    const V2 ak = hn::LoadU(d, a + 2 * i);
    const V2 in = hn::LoadU(d, io + 2 * i);
    const V2 g = hn::Set(d, fb[i]);
    V2 x = hn::IfThenElse(hn::Lt(hn::Abs(out), tiny), hn::MulAdd(zero, g, in), hn::MulAdd(out, g, in));
    if constexpr (kSettled) {
      for (int s = 0; s <= kTap; ++s) x = Stage(ak, x, gx[s], gy[s]);
      out = x;
      for (int s = kTap + 1; s < S; ++s) x = Stage(ak, x, gx[s], gy[s]);
    } else {
      const float c = fade;
      fade = fade - fade_step > 0.0f ? fade - fade_step : 0.0f;
      V2 taps[S];
      for (int s = 0; s < S; ++s) x = taps[s] = Stage(ak, x, gx[s], gy[s]);
      out = taps[n];
      if (c > 0.0f) out = hn::Add(hn::Mul(taps[n], hn::Set(d, 1.0f - c)), hn::Mul(taps[np], hn::Set(d, c)));
    }
    const V2 w = hn::Set(d, mix[i]);
    hn::StoreU(hn::Add(hn::Mul(in, hn::Sub(one, w)), hn::Mul(w, out)), d, io + 2 * i);
  }
  hn::StoreU(Flush(out), d, st.memory);
  for (int s = 0; s < S; ++s) {
    hn::StoreU(gx[s], d, st.x[s]);
    hn::StoreU(gy[s], d, st.y[s]);
  }
}

template <size_t... I>
HWY_INLINE void ChainOf(std::index_sequence<I...>, PhaserChainState& st, float* io, const float* a, const float* fb,
                        const float* mix, float& fade, float fade_step, int n, int np, uint32_t m) {
  using Fn = void (*)(PhaserChainState&, float*, const float*, const float*, const float*, float&, float, int, int,
                      uint32_t);
  static constexpr Fn kSettledFns[sizeof...(I)] = {&ChainT<int(I)>...};
  if (fade > 0.0f) ChainT<-1>(st, io, a, fb, mix, fade, fade_step, n, np, m);
  else kSettledFns[n](st, io, a, fb, mix, fade, fade_step, n, np, m);
}

void PhaserChain(PhaserChainState& st, float* io, const float* a, const float* fb, const float* mix, float& fade,
                 float fade_step, int n, int np, uint32_t m) {
  ChainOf(std::make_index_sequence<kPhaserStages>(), st, io, a, fb, mix, fade, fade_step, n, np, m);
}

// Each sample's LFO phase for frames [at, at + m) of a block whose LFO starts at phase `start`
// and turns `inc` a sample: start + (at + i) inc in double, rounded to float, as the scalar
// expression gives it. Whole vectors: phis has room for up to a vector's worth past m.
HWY_INLINE void Phases(double start, double inc, uint32_t at, float* phis, uint32_t m) {
  const hn::ScalableTag<double> dd;
  const hn::Rebind<float, decltype(dd)> dh;
  const size_t lanes = hn::Lanes(dd);
  for (uint32_t i = 0; i < m; i += uint32_t(lanes)) {
    const auto idx = hn::Add(hn::Iota(dd, 0.0), hn::Set(dd, double(at + i)));
    hn::StoreU(hn::DemoteTo(dh, hn::Add(hn::Set(dd, start), hn::Mul(idx, hn::Set(dd, inc)))), dh, phis + i);
  }
}

// The same into exactly m values.
void LfoPhases(double start, double inc, uint32_t at, float* phis, uint32_t m) {
  constexpr uint32_t kMax = 256;
  HWY_ALIGN float v[kMax + 64];
  for (uint32_t from = 0; from < m; from += kMax) {
    const uint32_t k = m - from < kMax ? m - from : kMax;
    Phases(start, inc, at + from, v, k);
    for (uint32_t i = 0; i < k; ++i) phis[from + i] = v[i];
  }
}

// The flanger's delays: first each sample's LFO phase (in double, rounded to float), then the
// delays at the full float width. std::max and the clamps become selects of the same comparisons,
// so a value that is not a number takes the same way.
void FlangerDelays(double start, double inc, uint32_t at, const float* spread, const float* delay, const float* depth,
                   const float* z, float q, float centre, float longest, float* d0, float* d1, uint32_t m) {
  constexpr uint32_t kMax = 256;
  HWY_ALIGN float phis[kMax + 64];
  Phases(start, inc, at, phis, m);
  const DF df;
  const size_t lanes = hn::Lanes(df);
  const VF one = hn::Set(df, 1.0f), half = hn::Set(df, 0.5f), four = hn::Set(df, 4.0f);
  const VF vq = hn::Set(df, q), vc = hn::Set(df, centre), vlong = hn::Set(df, longest);
  const VF floor_ms = hn::Set(df, 0.02f), zero = hn::Zero(df);
  auto one_vector = [&](const float* ph0, const float* sp, const float* de, const float* dp, const float* zz,
                        float* o0, float* o1) {
    const VF phi = hn::LoadU(df, ph0);
    const VF dl = hn::LoadU(df, de), dep = hn::LoadU(df, dp), zv = hn::LoadU(df, zz), spv = hn::LoadU(df, sp);
    for (int k = 0; k < 2; ++k) {
      const VF ph = hn::Add(phi, hn::Mul(k == 0 ? zero : one, spv));
      const VF tri = hn::Sub(one, hn::Mul(four, hn::Abs(hn::Sub(hn::Sub(ph, hn::Floor(ph)), half))));
      const VF n0 = hn::Mul(dl, hn::Sub(one, hn::Mul(dep, hn::Add(half, hn::Mul(half, tri)))));
      const VF normal = hn::Mul(hn::IfThenElse(hn::Lt(n0, floor_ms), floor_ms, n0), vq);
      const VF tz = hn::Add(vc, hn::Mul(hn::Mul(hn::Mul(dl, dep), tri), vq));
      const VF raw = hn::Add(hn::Mul(hn::Sub(one, zv), normal), hn::Mul(zv, tz));
      hn::StoreU(hn::IfThenElse(hn::Ge(raw, half), hn::IfThenElse(hn::Le(raw, vlong), raw, vlong), half), df,
                 k == 0 ? o0 : o1);
    }
  };
  uint32_t i = 0;
  for (; i + lanes <= m; i += uint32_t(lanes))
    one_vector(phis + i, spread + i, delay + i, depth + i, z + i, d0 + i, d1 + i);
  if (i < m) {
    HWY_ALIGN float sp[hn::MaxLanes(df)] = {}, de[hn::MaxLanes(df)] = {}, dp[hn::MaxLanes(df)] = {},
                                  zz[hn::MaxLanes(df)] = {}, o0[hn::MaxLanes(df)], o1[hn::MaxLanes(df)];
    for (uint32_t j = i; j < m; ++j) {
      sp[j - i] = spread[j];
      de[j - i] = delay[j];
      dp[j - i] = depth[j];
      zz[j - i] = z[j];
    }
    one_vector(phis + i, sp, de, dp, zz, o0, o1);
    for (uint32_t j = i; j < m; ++j) {
      d0[j] = o0[j - i];
      d1[j] = o1[j - i];
    }
  }
}

}  // namespace dsp::modfx::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::modfx {

HWY_EXPORT(PhaserSweep);
HWY_EXPORT(PhaserChain);
HWY_EXPORT(FlangerDelays);
HWY_EXPORT(LfoPhases);

void lfo_phases(double start, double inc, uint32_t at, float* phis, uint32_t m) {
  HWY_DYNAMIC_DISPATCH(LfoPhases)(start, inc, at, phis, m);
}

void phaser_sweep(const float* ph, const float* depth, const float* centre, float sr, float f_hi, float* f, float* a,
                  size_t n) {
  HWY_DYNAMIC_DISPATCH(PhaserSweep)(ph, depth, centre, sr, f_hi, f, a, n);
}

void flanger_delays(double start, double inc, uint32_t at, const float* spread, const float* delay, const float* depth,
                    const float* z, float q, float centre, float longest, float* d0, float* d1, uint32_t m) {
  HWY_DYNAMIC_DISPATCH(FlangerDelays)(start, inc, at, spread, delay, depth, z, q, centre, longest, d0, d1, m);
}

void phaser_chain(PhaserChainState& st, float* io, const float* a, const float* fb, const float* mix, float& fade,
                  float fade_step, int n, int np, uint32_t m) {
  HWY_DYNAMIC_DISPATCH(PhaserChain)(st, io, a, fb, mix, fade, fade_step, n, np, m);
}

}  // namespace dsp::modfx
#endif
