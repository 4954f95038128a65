// Highway compiles the chain's kernel once per vector target and dispatches at run time.
// Vectors are kept in arrays, which sizeless (SVE) vectors cannot be: those targets are left to
// NEON on arm64.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/eq/chain.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "engine/dsp/eq/chain.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::eq::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// How a group evaluates its sections: the update as `SvfSection::tick` writes it, the same with
// every lane a bell or the identity (m0 = 1, m2 = 0: y = x + m1 bp), or in state-space form.
enum Form { kSvf, kBell, kStateSpace };

// The input of every stage of a group: stage s of the group takes what stage s - 1 made the
// step before, the group's first stage what the previous group's last stage made (`from`).
// Lanes 2 s, 2 s + 1 hold stage s.
template <class D, class V>
HWY_INLINE V StageInputs(D d, V y, V from) {
  constexpr size_t kL = hn::MaxLanes(d);
  if constexpr (kL == 2) {
    return from;
  } else if constexpr (kL == 4) {
    return hn::ConcatLowerUpper(d, y, from);
  } else {
    static_assert(kL == 8, "two, four or eight lanes");
#if HWY_TARGET <= HWY_AVX3
    // One lane alignment across both vectors: from's top two lanes, then y's lower six.
    return V{_mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(y.raw), _mm512_castpd_si512(from.raw), 6))};
#else
    alignas(64) static constexpr int64_t kUp[8] = {6, 7, 0, 1, 2, 3, 4, 5};
    const auto up = hn::SetTableIndices(d, kUp);
    return hn::IfThenElse(hn::FirstN(d, 2), hn::TableLookupLanes(from, up), hn::TableLookupLanes(y, up));
#endif
  }
}

// Keeps the states of the lanes whose stage has no sample at this step: stage s works on sample
// (or pair) t - s, which must lie in 0 .. n - 1.
template <class D, class V>
HWY_INLINE void KeepIdle(D d, V t, V stage, V n, V s1, V s2, V& n1, V& n2) {
  const V sample = hn::Sub(t, stage);
  const auto valid = hn::And(hn::Ge(sample, hn::Zero(d)), hn::Lt(sample, n));
  n1 = hn::IfThenElse(valid, n1, s1);
  n2 = hn::IfThenElse(valid, n2, s2);
}

// Groups g .. g + K - 1 over the steps of one tile, side by side: at step i group k takes
// group k - 1's output of step i - 1, so the K recursions of a step are independent of each
// other. buf[i] holds the previous group's output of step t0 + i - 1 on entry (for group 0:
// the input of step t0 + i in the upper pair) and the last group's on exit; y_last holds each
// group's output of the step before the tile. Coefficients and states stay in registers.
template <size_t K, bool kMasked, Form kForm, class D>
HWY_INLINE void Groups(D d, Chain& c, size_t g, double* buf, double* y_last, size_t steps, double t0, double n) {
  using V = hn::Vec<D>;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kW = kL / 2;
  constexpr bool kSs = kForm == kStateSpace;
  // SVF forms: a1 a2 a3 m0 m1 m2; state-space: p11 p12 q1 p21 p22 q2 r1 r2 d.
  const double* const sources[9] = {kSs ? c.p11 : c.a1, kSs ? c.p12 : c.a2, kSs ? c.q1 : c.a3,
                                    kSs ? c.p21 : c.m0, kSs ? c.p22 : c.m1, kSs ? c.q2 : c.m2,
                                    c.r1,               c.r2,               c.d};
  constexpr size_t kCoefs = kSs ? 9 : 6;
  V co[kCoefs][K], s1[K], s2[K], yprev[K], stage[K];
  HWY_ALIGN double lane_stage[kL];
  for (size_t k = 0; k < K; ++k) {
    const size_t off = (g + k) * kL;
    for (size_t q = 0; q < kCoefs; ++q) co[q][k] = hn::LoadU(d, sources[q] + off);
    s1[k] = hn::LoadU(d, c.s1 + off);
    s2[k] = hn::LoadU(d, c.s2 + off);
    yprev[k] = hn::Load(d, y_last + off);
    // Stage index of every lane, against which a masked step compares its sample.
    for (size_t l = 0; l < kL; ++l) lane_stage[l] = double((g + k) * kW + l / 2);
    stage[k] = hn::Load(d, lane_stage);
  }
  const V nn = hn::Set(d, n), one = hn::Set(d, 1.0);
  V t = hn::Set(d, t0);
  for (size_t i = 0; i < steps; ++i) {
    V from = hn::Load(d, buf + i * kL);
    hn::Store(yprev[K - 1], d, buf + i * kL);
    for (size_t k = 0; k < K; ++k) {
      const V x = StageInputs(d, yprev[k], from);
      from = yprev[k];
      V n1, n2, y;
      if constexpr (kSs) {
        // Each state reaches its own next value through a multiply-add and an add, the other
        // state through a multiply and an add: no step waits on a longer chain.
        const V held = hn::MulAdd(co[6][k], s1[k], hn::Mul(co[7][k], s2[k]));
        n1 = hn::Add(hn::MulAdd(co[0][k], s1[k], hn::Mul(co[2][k], x)), hn::Mul(co[1][k], s2[k]));
        n2 = hn::Add(hn::MulAdd(co[4][k], s2[k], hn::Mul(co[5][k], x)), hn::Mul(co[3][k], s1[k]));
        y = hn::MulAdd(co[8][k], x, held);
      } else {
        // u = x - s2, bp = a1 s1 + a2 u, lp = s2 + a2 s1 + a3 u, s1' = 2 bp - s1, s2' = 2 lp - s2.
        const V u = hn::Sub(x, s2[k]);
        const V bp = hn::MulAdd(co[0][k], s1[k], hn::Mul(co[1][k], u));
        const V lp = hn::MulAdd(co[2][k], u, hn::MulAdd(co[1][k], s1[k], s2[k]));
        n1 = hn::Sub(hn::Add(bp, bp), s1[k]);
        n2 = hn::Sub(hn::Add(lp, lp), s2[k]);
        if constexpr (kForm == kBell) y = hn::MulAdd(co[4][k], bp, x);
        else y = hn::MulAdd(co[3][k], x, hn::MulAdd(co[4][k], bp, hn::Mul(co[5][k], lp)));
      }
      if constexpr (kMasked) KeepIdle(d, t, stage[k], nn, s1[k], s2[k], n1, n2);
      s1[k] = n1;
      s2[k] = n2;
      yprev[k] = y;
    }
    if constexpr (kMasked) t = hn::Add(t, one);
  }
  hn::Store(yprev[K - 1], d, buf + steps * kL);
  for (size_t k = 0; k < K; ++k) {
    const size_t off = (g + k) * kL;
    hn::Store(yprev[k], d, y_last + off);
    hn::StoreU(s1[k], d, c.s1 + off);
    hn::StoreU(s2[k], d, c.s2 + off);
  }
}

template <bool kMasked, Form kForm, class D>
HWY_INLINE void AllGroups(D d, Chain& c, size_t G, double* buf, double* y_last, size_t steps, double t0, double n) {
  constexpr size_t kK = 6;
  size_t g = 0;
  for (; g + kK <= G; g += kK) Groups<kK, kMasked, kForm>(d, c, g, buf, y_last, steps, t0, n);
  switch (G - g) {
    case 5: Groups<5, kMasked, kForm>(d, c, g, buf, y_last, steps, t0, n); break;
    case 4: Groups<4, kMasked, kForm>(d, c, g, buf, y_last, steps, t0, n); break;
    case 3: Groups<3, kMasked, kForm>(d, c, g, buf, y_last, steps, t0, n); break;
    case 2: Groups<2, kMasked, kForm>(d, c, g, buf, y_last, steps, t0, n); break;
    case 1: Groups<1, kMasked, kForm>(d, c, g, buf, y_last, steps, t0, n); break;
    default: break;
  }
}

template <bool kMasked, class D>
HWY_INLINE void Tile(D d, Chain& c, size_t G, bool bell, double* buf, double* y_last, size_t steps, double t0,
                     double n) {
  // A chain of one or two vectors waits on its recursions; a longer one on its operations.
  if (G <= 2) AllGroups<kMasked, kStateSpace>(d, c, G, buf, y_last, steps, t0, n);
  else if (bell) AllGroups<kMasked, kBell>(d, c, G, buf, y_last, steps, t0, n);
  else AllGroups<kMasked, kSvf>(d, c, G, buf, y_last, steps, t0, n);
}

// A chain of one or two vectors in state-space form, two samples per step: the update applied
// twice, collected on the states at the start of the pair,
//   s'' = P^2 s + P q x0 + q x1,   y0 = r s + d x0,   y1 = r P s + r q x0 + d x1,
// so that the states' recursions wait once per two samples. Same wavefront as `Groups`, with
// stage s on pair t - s; buf holds an even and an odd vector per step. pc holds the pair
// coefficients per lane: P^2 (4), P q (2), q (2), r (2), d, r P (2), r q.
template <size_t K, bool kMasked, class D>
HWY_INLINE void PairGroups(D d, Chain& c, size_t g, double* buf, double* ye_last, double* yo_last, size_t steps,
                           double t0, double n) {
  using V = hn::Vec<D>;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kW = kL / 2;
  V co[14][K], s1[K], s2[K], ye[K], yo[K], stage[K];
  HWY_ALIGN double lane_stage[kL];
  for (size_t k = 0; k < K; ++k) {
    const size_t off = (g + k) * kL;
    for (size_t q = 0; q < 14; ++q) co[q][k] = hn::LoadU(d, c.pair[q] + off);
    s1[k] = hn::LoadU(d, c.s1 + off);
    s2[k] = hn::LoadU(d, c.s2 + off);
    ye[k] = hn::Load(d, ye_last + off);
    yo[k] = hn::Load(d, yo_last + off);
    for (size_t l = 0; l < kL; ++l) lane_stage[l] = double((g + k) * kW + l / 2);
    stage[k] = hn::Load(d, lane_stage);
  }
  const V nn = hn::Set(d, n), one = hn::Set(d, 1.0);
  V t = hn::Set(d, t0);
  for (size_t i = 0; i < steps; ++i) {
    double* const even = buf + 2 * i * kL;
    double* const odd = even + kL;
    V from_e = hn::Load(d, even), from_o = hn::Load(d, odd);
    hn::Store(ye[K - 1], d, even);
    hn::Store(yo[K - 1], d, odd);
    for (size_t k = 0; k < K; ++k) {
      const V x0 = StageInputs(d, ye[k], from_e), x1 = StageInputs(d, yo[k], from_o);
      from_e = ye[k];
      from_o = yo[k];
      const V in1 = hn::MulAdd(co[4][k], x0, hn::Mul(co[6][k], x1));
      const V in2 = hn::MulAdd(co[5][k], x0, hn::Mul(co[7][k], x1));
      V n1 = hn::MulAdd(co[0][k], s1[k], hn::MulAdd(co[1][k], s2[k], in1));
      V n2 = hn::MulAdd(co[3][k], s2[k], hn::MulAdd(co[2][k], s1[k], in2));
      const V y0 = hn::MulAdd(co[10][k], x0, hn::MulAdd(co[8][k], s1[k], hn::Mul(co[9][k], s2[k])));
      const V y1 = hn::MulAdd(co[10][k], x1,
                              hn::MulAdd(co[13][k], x0, hn::MulAdd(co[11][k], s1[k], hn::Mul(co[12][k], s2[k]))));
      if constexpr (kMasked) KeepIdle(d, t, stage[k], nn, s1[k], s2[k], n1, n2);
      s1[k] = n1;
      s2[k] = n2;
      ye[k] = y0;
      yo[k] = y1;
    }
    if constexpr (kMasked) t = hn::Add(t, one);
  }
  hn::Store(ye[K - 1], d, buf + 2 * steps * kL);
  hn::Store(yo[K - 1], d, buf + (2 * steps + 1) * kL);
  for (size_t k = 0; k < K; ++k) {
    const size_t off = (g + k) * kL;
    hn::Store(ye[k], d, ye_last + off);
    hn::Store(yo[k], d, yo_last + off);
    hn::StoreU(s1[k], d, c.s1 + off);
    hn::StoreU(s2[k], d, c.s2 + off);
  }
}

template <bool kMasked, class D>
HWY_INLINE void AllPairs(D d, Chain& c, size_t G, double* buf, double* ye_last, double* yo_last, size_t steps,
                         double t0, double n) {
  // Three groups side by side: enough independent recursions to fill the multiply-add units,
  // few enough that their coefficients mostly stay in registers.
  constexpr size_t kK = 3;
  size_t g = 0;
  for (; g + kK <= G; g += kK) PairGroups<kK, kMasked>(d, c, g, buf, ye_last, yo_last, steps, t0, n);
  switch (G - g) {
    case 2: PairGroups<2, kMasked>(d, c, g, buf, ye_last, yo_last, steps, t0, n); break;
    case 1: PairGroups<1, kMasked>(d, c, g, buf, ye_last, yo_last, steps, t0, n); break;
    default: break;
  }
}

// The pair form over a whole block of even length.
// With kFloat, the block comes from and goes back to fa and fb, out scaled by gain; else a, b.
template <bool kFloat, class D>
HWY_INLINE void RunPairs(D d, Chain& c, double* a, double* b, float* fa, float* fb, double gain, size_t n) {
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kW = kL / 2;
  constexpr size_t kTile = 32;
  const size_t S = size_t(c.stages);
  const size_t G = S / kW;
  const hn::FixedTag<double, 2> d2;
  using V2 = hn::Vec<decltype(d2)>;
  const hn::Rebind<float, decltype(d2)> f2;
  const V2 g2 = hn::Set(d2, gain);
  HWY_ALIGN double ye_last[Chain::kLanes], yo_last[Chain::kLanes];
  std::fill_n(ye_last, G * kL, 0.0);
  std::fill_n(yo_last, G * kL, 0.0);
  HWY_ALIGN double buf[2 * (kTile + 1) * kL] = {};
  const size_t pairs = n / 2;
  const size_t steps = pairs + S - 1;
  for (size_t t0 = 0; t0 < steps; t0 += kTile) {
    const size_t m = std::min(kTile, steps - t0);
    // Pair p of both channels: (a0, b0) into the upper lanes of the even vector, (a1, b1) into
    // the odd one; past the block, zeros.
    const size_t fed = t0 < pairs ? std::min(m, pairs - t0) : 0;
    for (size_t i = 0; i < fed; ++i) {
      const size_t p = t0 + i;
      V2 va, vb;
      if constexpr (kFloat) {
        va = hn::PromoteTo(d2, hn::LoadU(f2, fa + 2 * p));
        vb = hn::PromoteTo(d2, hn::LoadU(f2, fb + 2 * p));
      } else {
        va = hn::LoadU(d2, a + 2 * p);
        vb = hn::LoadU(d2, b + 2 * p);
      }
      hn::StoreU(hn::InterleaveLower(d2, va, vb), d2, buf + 2 * i * kL + kL - 2);
      hn::StoreU(hn::InterleaveUpper(d2, va, vb), d2, buf + (2 * i + 1) * kL + kL - 2);
    }
    for (size_t i = fed; i < m; ++i) {
      hn::StoreU(hn::Zero(d2), d2, buf + 2 * i * kL + kL - 2);
      hn::StoreU(hn::Zero(d2), d2, buf + (2 * i + 1) * kL + kL - 2);
    }
    const bool masked = t0 < S - 1 || t0 + m > pairs;
    if (masked) AllPairs<true>(d, c, G, buf, ye_last, yo_last, m, double(t0), double(pairs));
    else AllPairs<false>(d, c, G, buf, ye_last, yo_last, m, double(t0), double(pairs));
    // The last stage's output of step t0 + i - 1 is pair t0 + i - S.
    for (size_t i = t0 + 1 < S ? S - t0 : 1; i <= m; ++i) {
      const size_t u = t0 + i - S;
      const V2 e = hn::LoadU(d2, buf + 2 * i * kL + kL - 2), o = hn::LoadU(d2, buf + (2 * i + 1) * kL + kL - 2);
      if constexpr (kFloat) {
        hn::StoreU(hn::DemoteTo(f2, hn::Mul(g2, hn::InterleaveLower(d2, e, o))), f2, fa + 2 * u);
        hn::StoreU(hn::DemoteTo(f2, hn::Mul(g2, hn::InterleaveUpper(d2, e, o))), f2, fb + 2 * u);
      } else {
        hn::StoreU(hn::InterleaveLower(d2, e, o), d2, a + 2 * u);
        hn::StoreU(hn::InterleaveUpper(d2, e, o), d2, b + 2 * u);
      }
    }
  }
}

// The scaled form (see `Chain`) over the steps [t0, t1) of one pass of groups g .. g + K - 1,
// side by side: at step t stage s works on sample t - s, taking the previous stage's output of
// step t - 1. The pass's first stage finds its input of step t in the top two lanes of the
// vector at src + 2 t - (L - 2); the last stage's output of step t goes to dst[2 t], dst[2 t + 1].
template <size_t K, bool kMasked, bool kBell, class D, class V>
HWY_INLINE void ScaledSteps(D d, const V (&co)[6][K], V (&q1)[K], V (&q2)[K], V (&yprev)[K], const V (&stage)[K],
                            const double* src, double* dst, size_t t0, size_t t1, double n) {
  constexpr size_t kL = hn::MaxLanes(d);
  const auto top = hn::Not(hn::FirstN(d, kL - 2));
  const V nn = hn::Set(d, n);
  for (size_t t = t0; t < t1; ++t) {
    const V vt = hn::Set(d, double(t));
    // Every group's input before any output moves on, so that no output needs a copy.
    V xs[K];
    xs[0] = StageInputs(d, yprev[0], hn::LoadU(d, src + 2 * t - (kL - 2)));
    for (size_t k = 1; k < K; ++k) xs[k] = StageInputs(d, yprev[k], yprev[k - 1]);
    for (size_t k = 0; k < K; ++k) {
      const V x = xs[k];
      // co: a2, 2 a1, 2 a3, then m1 (a bell) or m0, m1 + g m2, m2 / a2.
      const V bp = hn::MulAdd(co[0][k], x, hn::Sub(q1[k], q2[k]));
      V n1 = hn::MulSub(co[1][k], bp, q1[k]);
      V n2 = hn::MulAdd(co[2][k], bp, q2[k]);
      if constexpr (kBell) yprev[k] = hn::MulAdd(co[3][k], bp, x);
      else yprev[k] = hn::MulAdd(co[3][k], x, hn::MulAdd(co[4][k], bp, hn::Mul(co[5][k], q2[k])));
      if constexpr (kMasked) KeepIdle(d, vt, stage[k], nn, q1[k], q2[k], n1, n2);
      q1[k] = n1;
      q2[k] = n2;
    }
    hn::BlendedStore(yprev[K - 1], top, d, dst + 2 * t - (kL - 2));
  }
}

// One pass of groups g .. g + K - 1 over a block of n samples: the steps on which some stage
// of the pass has no sample are masked, the others not.
template <size_t K, bool kBell, class D>
HWY_INLINE void ScaledPass(D d, Chain& c, size_t g, const double* src, double* dst, size_t n) {
  using V = hn::Vec<D>;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kW = kL / 2;
  const double* const sources[6] = {c.a2, c.c1, c.c3, kBell ? c.m1 : c.m0, c.e1, c.f2};
  constexpr size_t kCoefs = kBell ? 4 : 6;
  V co[6][K], q1[K], q2[K], yprev[K], stage[K];
  HWY_ALIGN double lane_stage[kL];
  for (size_t k = 0; k < K; ++k) {
    const size_t off = (g + k) * kL;
    for (size_t q = 0; q < 6; ++q) co[q][k] = q < kCoefs ? hn::LoadU(d, sources[q] + off) : hn::Zero(d);
    q1[k] = hn::LoadU(d, c.s1 + off);
    q2[k] = hn::LoadU(d, c.s2 + off);
    yprev[k] = hn::Zero(d);
    for (size_t l = 0; l < kL; ++l) lane_stage[l] = double((g + k) * kW + l / 2);
    stage[k] = hn::Load(d, lane_stage);
  }
  // The pass's stages s0 .. s0 + K W - 1 all have a sample on the steps s0 + K W - 1 .. s0 + n - 1.
  const size_t s0 = g * kW, full = s0 + K * kW - 1, end = s0 + K * kW - 1 + n;
  const size_t head = std::min(full, s0 + n), tail = std::max(head, s0 + n);
  ScaledSteps<K, true, kBell>(d, co, q1, q2, yprev, stage, src, dst, s0, head, double(n));
  ScaledSteps<K, false, kBell>(d, co, q1, q2, yprev, stage, src, dst, head, tail, double(n));
  ScaledSteps<K, true, kBell>(d, co, q1, q2, yprev, stage, src, dst, tail, end, double(n));
  for (size_t k = 0; k < K; ++k) {
    const size_t off = (g + k) * kL;
    hn::StoreU(q1[k], d, c.s1 + off);
    hn::StoreU(q2[k], d, c.s2 + off);
  }
}

// ScaledPass with K (1 .. kMax) groups side by side.
template <size_t kMax, bool kBell, class D>
HWY_INLINE void ScaledPassOf(D d, Chain& c, size_t K, size_t g, const double* src, double* dst, size_t n) {
  if (K == kMax) ScaledPass<kMax, kBell>(d, c, g, src, dst, n);
  else if constexpr (kMax > 1) ScaledPassOf<kMax - 1, kBell>(d, c, K, g, src, dst, n);
}

// The scaled form over n <= kMaxFrames samples of both channels: a and b (or fa and fb, out
// scaled by gain) into the first stream, then passes of up to kK groups, each from one stream
// into the other.
template <bool kFloat>
HWY_NOINLINE void RunScaled(Chain& c, double* a, double* b, float* fa, float* fb, double gain, size_t n) {
  const hn::ScalableTag<double> d;
  using V = hn::Vec<decltype(d)>;
  const hn::Rebind<float, decltype(d)> df;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kW = kL / 2;
  // Up to eight groups side by side, enough independent recursions to cover each step's wait on
  // the one before; longer chains in passes of even size.
  constexpr size_t kK = 8;
  const size_t S = size_t(c.stages);
  const size_t G = S / kW;
  double* const in = c.stream[0] + Chain::kLead;
  // Pair t of both channels at in[2 t]; past the block, zeros for the steps that run past it.
  size_t t = 0;
  for (; t + kL <= n; t += kL) {
    V va, vb;
    if constexpr (kFloat) {
      va = hn::PromoteTo(d, hn::LoadU(df, fa + t));
      vb = hn::PromoteTo(d, hn::LoadU(df, fb + t));
    } else {
      va = hn::LoadU(d, a + t);
      vb = hn::LoadU(d, b + t);
    }
    hn::StoreInterleaved2(va, vb, d, in + 2 * t);
  }
  for (; t < n; ++t) {
    in[2 * t] = kFloat ? double(fa[t]) : a[t];
    in[2 * t + 1] = kFloat ? double(fb[t]) : b[t];
  }
  std::fill(in + 2 * n, in + 2 * (n + S + 8), 0.0);
  // Pass p reads the stream the pass before wrote, one step later.
  size_t from = 0;
  const double* src = in;
  const size_t passes = (G + kK - 1) / kK, per = (G + passes - 1) / passes;
  for (size_t g = 0; g < G;) {
    const size_t K = std::min(per, G - g);
    double* const dst = c.stream[1 - from] + Chain::kLead;
    if (c.bells) ScaledPassOf<kK, true>(d, c, K, g, src, dst, n);
    else ScaledPassOf<kK, false>(d, c, K, g, src, dst, n);
    g += K;
    from = 1 - from;
    src = dst - 2;
  }
  // Sample u left the last stage on step u + S - 1.
  const double* const out = src + 2 + 2 * (S - 1);
  const V vg = hn::Set(d, gain);
  for (t = 0; t + kL <= n; t += kL) {
    V va, vb;
    hn::LoadInterleaved2(d, out + 2 * t, va, vb);
    if constexpr (kFloat) {
      hn::StoreU(hn::DemoteTo(df, hn::Mul(vg, va)), df, fa + t);
      hn::StoreU(hn::DemoteTo(df, hn::Mul(vg, vb)), df, fb + t);
    } else {
      hn::StoreU(va, d, a + t);
      hn::StoreU(vb, d, b + t);
    }
  }
  for (; t < n; ++t) {
    if constexpr (kFloat) {
      fa[t] = float(gain * out[2 * t]);
      fb[t] = float(gain * out[2 * t + 1]);
    } else {
      a[t] = out[2 * t];
      b[t] = out[2 * t + 1];
    }
  }
}
#endif

#if HWY_TARGET == HWY_SCALAR
// The scaled form one lane after the other, each over the whole block.
void ScaledLanes(Chain& c, double* a, double* b, size_t n) {
  for (size_t k = 0; k < 2 * size_t(c.stages); ++k) {
    double* x = k % 2 ? b : a;
    double q1 = c.s1[k], q2 = c.s2[k];
    for (size_t t = 0; t < n; ++t) {
      const double bp = c.a2[k] * x[t] + (q1 - q2);
      q1 = c.c1[k] * bp - q1;
      const double y = c.m0[k] * x[t] + c.e1[k] * bp + c.f2[k] * q2;
      q2 = q2 + c.c3[k] * bp;
      x[t] = y;
    }
    c.s1[k] = q1;
    c.s2[k] = q2;
  }
}
#endif

void RunChain(Chain& c, double* a, double* b, size_t n) {
  const size_t S = size_t(c.stages);
  if (S == 0 || n == 0) return;
  if (c.scaled) {
    for (size_t at = 0; at < n; at += Chain::kMaxFrames) {
      const size_t m = std::min(n - at, size_t(Chain::kMaxFrames));
#if HWY_TARGET == HWY_SCALAR
      ScaledLanes(c, a + at, b + at, m);
#else
      RunScaled<false>(c, a + at, b + at, nullptr, nullptr, 1.0, m);
#endif
    }
    return;
  }
#if HWY_TARGET == HWY_SCALAR
  // No vector unit: every stage over the block in turn, channel by channel.
  for (size_t k = 0; k < 2 * S; ++k) {
    double* x = k % 2 ? b : a;
    SvfSection sec;
    sec.a1 = c.a1[k], sec.a2 = c.a2[k], sec.a3 = c.a3[k], sec.m0 = c.m0[k], sec.m1 = c.m1[k], sec.m2 = c.m2[k];
    for (size_t t = 0; t < n; ++t) x[t] = sec.tick(x[t], c.s1[k], c.s2[k]);
  }
#else
  const hn::CappedTag<double, 4> d;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kW = kL / 2;  // stages per vector
  constexpr size_t kTile = 32;
  const size_t G = S / kW;  // S is even
  if (n % 2 == 0) {
    RunPairs<false>(hn::CappedTag<double, 8>(), c, a, b, nullptr, nullptr, 1.0, n);
    return;
  }
  bool bell = true;
  for (size_t k = 0; k < 2 * S; ++k) bell = bell && c.m0[k] == 1.0 && c.m2[k] == 0.0;
  HWY_ALIGN double y_last[2 * Chain::kMaxStages] = {};
  HWY_ALIGN double buf[(kTile + 1) * kL] = {};
  // Steps t = 0 .. n + S - 2; stage s works on sample t - s, so the last stage finishes sample
  // t - (S - 1), and the steps S - 1 .. n - 1 need no masks.
  const size_t steps = n + S - 1;
  for (size_t t0 = 0; t0 < steps; t0 += kTile) {
    const size_t m = std::min(kTile, steps - t0);
    for (size_t i = 0; i < m; ++i) {
      const size_t t = t0 + i;
      buf[i * kL + kL - 2] = t < n ? a[t] : 0.0;
      buf[i * kL + kL - 1] = t < n ? b[t] : 0.0;
    }
    if (t0 < S - 1 || t0 + m > n) Tile<true>(d, c, G, bell, buf, y_last, m, double(t0), double(n));
    else Tile<false>(d, c, G, bell, buf, y_last, m, double(t0), double(n));
    for (size_t i = 1; i <= m; ++i) {
      const size_t t = t0 + i - 1;
      if (t + 1 < S) continue;
      const size_t u = t + 1 - S;
      a[u] = buf[i * kL + kL - 2];
      b[u] = buf[i * kL + kL - 1];
    }
  }
#endif
}

void RunChainFloat(Chain& c, float* a, float* b, size_t n, double gain) {
  const size_t S = size_t(c.stages);
#if HWY_TARGET != HWY_SCALAR
  if (c.scaled && S > 0) {
    for (size_t at = 0; at < n; at += Chain::kMaxFrames)
      RunScaled<true>(c, nullptr, nullptr, a + at, b + at, gain, std::min(n - at, size_t(Chain::kMaxFrames)));
    return;
  }
  if (S > 0 && n % 2 == 0) {
    RunPairs<true>(hn::CappedTag<double, 8>(), c, nullptr, nullptr, a, b, gain, n);
    return;
  }
#endif
#if HWY_TARGET == HWY_SCALAR
  if (c.scaled && S > 0) {
    double x[2][Chain::kMaxFrames];
    for (size_t at = 0; at < n; at += Chain::kMaxFrames) {
      const size_t m = std::min(n - at, size_t(Chain::kMaxFrames));
      for (size_t t = 0; t < m; ++t) x[0][t] = double(a[at + t]), x[1][t] = double(b[at + t]);
      ScaledLanes(c, x[0], x[1], m);
      for (size_t t = 0; t < m; ++t) a[at + t] = float(gain * x[0][t]), b[at + t] = float(gain * x[1][t]);
    }
    return;
  }
#endif
  if (S == 0) {
    // No stages: only the gain, channel by channel, which the compiler can vectorise.
    for (float* io : {a, b})
      for (size_t t = 0; t < n; ++t) io[t] = float(gain * double(io[t]));
    return;
  }
  // Frame by frame through every stage.
  for (size_t t = 0; t < n; ++t) {
    for (size_t ch = 0; ch < 2; ++ch) {
      float* const io = ch ? b : a;
      double x = double(io[t]);
      for (size_t s = 0; s < S; ++s) {
        const size_t k = 2 * s + ch;
        SvfSection sec;
        sec.a1 = c.a1[k], sec.a2 = c.a2[k], sec.a3 = c.a3[k], sec.m0 = c.m0[k], sec.m1 = c.m1[k], sec.m2 = c.m2[k];
        x = sec.tick(x, c.s1[k], c.s2[k]);
      }
      io[t] = float(gain * x);
    }
  }
}

}  // namespace dsp::eq::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::eq {

HWY_EXPORT(RunChain);
HWY_EXPORT(RunChainFloat);


void Chain::add(const SvfSection* sa, const SvfSection* sb, const double* state_a, const double* state_b) {
  const size_t k = 2 * size_t(stages++);
  const SvfSection* sec[2] = {sa, sb};
  const double* st[2] = {state_a, state_b};
  for (int c = 0; c < 2; ++c) {
    const SvfSection* s = sec[c];
    // The identity: nothing into the states (which stay at 0), the input straight out.
    a1[k + c] = s ? s->a1 : 1.0;
    a2[k + c] = s ? s->a2 : 0.0;
    a3[k + c] = s ? s->a3 : 0.0;
    m0[k + c] = s ? s->m0 : 1.0;
    m1[k + c] = s ? s->m1 : 0.0;
    m2[k + c] = s ? s->m2 : 0.0;
    s1[k + c] = s ? st[c][0] : 0.0;
    s2[k + c] = s ? st[c][1] : 0.0;
    // tick collected by s1, s2 and x: bp = a1 s1 - a2 s2 + a2 x, lp = a2 s1 + (1 - a3) s2 + a3 x.
    const double bp1 = a1[k + c], bp2 = -a2[k + c], bpx = a2[k + c];
    const double lp1 = a2[k + c], lp2 = 1.0 - a3[k + c], lpx = a3[k + c];
    p11[k + c] = 2.0 * bp1 - 1.0;
    p12[k + c] = 2.0 * bp2;
    q1[k + c] = 2.0 * bpx;
    p21[k + c] = 2.0 * lp1;
    p22[k + c] = 2.0 * lp2 - 1.0;
    q2[k + c] = 2.0 * lpx;
    r1[k + c] = m1[k + c] * bp1 + m2[k + c] * lp1;
    r2[k + c] = m1[k + c] * bp2 + m2[k + c] * lp2;
    d[k + c] = m0[k + c] + m1[k + c] * bpx + m2[k + c] * lpx;
    // The same update applied twice (see `pair`).
    const size_t j = k + c;
    const double P11 = p11[j], P12 = p12[j], P21 = p21[j], P22 = p22[j];
    const double Q1 = q1[j], Q2 = q2[j], R1 = r1[j], R2 = r2[j];
    const double values[14] = {P11 * P11 + P12 * P21, P11 * P12 + P12 * P22, P21 * P11 + P22 * P21,
                               P21 * P12 + P22 * P22, P11 * Q1 + P12 * Q2,   P21 * Q1 + P22 * Q2,
                               Q1,                    Q2,                    R1,
                               R2,                    d[j],                  R1 * P11 + R2 * P21,
                               R1 * P12 + R2 * P22,   R1 * Q1 + R2 * Q2};
    for (size_t q = 0; q < 14; ++q) pair[q][j] = values[q];
  }
}

void Chain::pad() {
  while (stages % 4) add(nullptr, nullptr, nullptr, nullptr);
  bells = true;
  for (size_t j = 0; j < 2 * size_t(stages); ++j) bells = bells && m0[j] == 1.0 && m2[j] == 0.0;
  scaled = stages >= kScaledStages;
  std::fill_n(to_svf1, 2 * stages, 1.0);
  std::fill_n(to_svf2, 2 * stages, 1.0);
  if (!scaled) return;
  for (size_t j = 0; j < 2 * size_t(stages); ++j) {
    // The identity (a2 = 0, m1 = m2 = 0) passes x through: bp = q1 - q2 = 0, y = x.
    c1[j] = 2.0 * a1[j];
    c3[j] = 2.0 * a3[j];
    const double g = a2[j] / a1[j];
    e1[j] = m1[j] + g * m2[j];
    f2[j] = m2[j] != 0.0 ? m2[j] / a2[j] : 0.0;
    s1[j] *= a1[j];
    s2[j] *= a2[j];
    to_svf1[j] = 1.0 / a1[j];
    to_svf2[j] = a2[j] != 0.0 ? 1.0 / a2[j] : 0.0;
  }
}

void Chain::flush(double tiny) {
  for (size_t j = 0; j < 2 * size_t(stages); ++j) {
    if (std::abs(svf_s1(j)) < tiny) s1[j] = 0.0;
    if (std::abs(svf_s2(j)) < tiny) s2[j] = 0.0;
  }
}

void Chain::run(double* a, double* b, size_t n) { HWY_DYNAMIC_DISPATCH(RunChain)(*this, a, b, n); }

void Chain::run(float* a, float* b, size_t n, double gain) {
  HWY_DYNAMIC_DISPATCH(RunChainFloat)(*this, a, b, n, gain);
}

}  // namespace dsp::eq
#endif
