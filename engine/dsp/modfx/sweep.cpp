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

template <int S>
void ChainS(PhaserChainState& st, float* io, const float* a, const float* fb, const float* mix, float& fade,
            float fade_step, int n, int np, uint32_t m) {
  const D2 d;
  V2 gx[S], gy[S];
  for (int s = 0; s < S; ++s) {
    gx[s] = hn::LoadU(d, st.x[s]);
    gy[s] = hn::LoadU(d, st.y[s]);
  }
  V2 mem = hn::LoadU(d, st.memory);
  const V2 one = hn::Set(d, 1.0f);
  for (uint32_t i = 0; i < m; ++i) {
    const float c = fade;
    fade = fade - fade_step > 0.0f ? fade - fade_step : 0.0f;
    const V2 ak = hn::LoadU(d, a + 2 * i);
    const V2 in = hn::LoadU(d, io + 2 * i);
    V2 x = hn::MulAdd(mem, hn::Set(d, fb[i]), in);
    V2 taps[S];
    for (int s = 0; s < S; ++s) {
      const V2 y = hn::MulAdd(ak, x, hn::NegMulAdd(ak, gy[s], gx[s]));
      gx[s] = Flush(x);
      gy[s] = Flush(y);
      taps[s] = y;
      x = y;
    }
    V2 out = taps[n];
    if (c > 0.0f) out = hn::Add(hn::Mul(taps[n], hn::Set(d, 1.0f - c)), hn::Mul(taps[np], hn::Set(d, c)));
    mem = Flush(out);
    const V2 w = hn::Set(d, mix[i]);
    hn::StoreU(hn::Add(hn::Mul(in, hn::Sub(one, w)), hn::Mul(w, out)), d, io + 2 * i);
  }
  hn::StoreU(mem, d, st.memory);
  for (int s = 0; s < S; ++s) {
    hn::StoreU(gx[s], d, st.x[s]);
    hn::StoreU(gy[s], d, st.y[s]);
  }
}

template <size_t... I>
HWY_INLINE void ChainOf(int used, std::index_sequence<I...>, PhaserChainState& st, float* io, const float* a,
                        const float* fb, const float* mix, float& fade, float fade_step, int n, int np, uint32_t m) {
  using Fn = void (*)(PhaserChainState&, float*, const float*, const float*, const float*, float&, float, int, int,
                      uint32_t);
  static constexpr Fn kFns[] = {&ChainS<int(I) + 1>...};
  kFns[used - 1](st, io, a, fb, mix, fade, fade_step, n, np, m);
}

void PhaserChain(PhaserChainState& st, int used, float* io, const float* a, const float* fb, const float* mix,
                 float& fade, float fade_step, int n, int np, uint32_t m) {
  ChainOf(used, std::make_index_sequence<kPhaserStages>(), st, io, a, fb, mix, fade, fade_step, n, np, m);
}

}  // namespace dsp::modfx::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::modfx {

HWY_EXPORT(PhaserSweep);
HWY_EXPORT(PhaserChain);

void phaser_sweep(const float* ph, const float* depth, const float* centre, float sr, float f_hi, float* f, float* a,
                  size_t n) {
  HWY_DYNAMIC_DISPATCH(PhaserSweep)(ph, depth, centre, sr, f_hi, f, a, n);
}

void phaser_chain(PhaserChainState& st, int used, float* io, const float* a, const float* fb, const float* mix,
                  float& fade, float fade_step, int n, int np, uint32_t m) {
  HWY_DYNAMIC_DISPATCH(PhaserChain)(st, used, io, a, fb, mix, fade, fade_step, n, np, m);
}

}  // namespace dsp::modfx
#endif
