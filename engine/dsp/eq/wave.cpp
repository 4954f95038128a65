// Highway compiles the wavefront's step once per vector target and dispatches at run time.
// Vectors are kept in arrays, which sizeless (SVE) vectors cannot be: those targets are left to
// NEON on arm64.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/eq/wave.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#include "engine/dsp/eq/wave.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::eq::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One section's update as `SvfSection::tick` writes it, its multiply-adds fused where the vector
// unit has them: u = x - s2, bp = a1 s1 + a2 u, lp = s2 + a2 s1 + a3 u, s1' = 2 bp - s1,
// s2' = 2 lp - s2. Answers bp and lp.
// The doublings are exact, so 2 bp - s1 as one multiply-subtract rounds as the addition and
// subtraction did, in one operation instead of two.
template <class V>
HWY_INLINE void Svf(const V* c, V two, V x, V& s1, V& s2, V& bp, V& lp) {
  const V u = hn::Sub(x, s2);
  bp = hn::MulAdd(c[0], s1, hn::Mul(c[1], u));
  lp = hn::MulAdd(c[2], u, hn::MulAdd(c[1], s1, s2));
  s1 = hn::MulSub(two, bp, s1);
  s2 = hn::MulSub(two, lp, s2);
}

// Groups g .. g + K - 1 of lanes over the sub-block, side by side.
// kBell: every section is a bell (m0 = 1, m2 = 0) and every detector a band-pass or nothing
// (m0 = m2 = 0), so the outputs need only bp. kStereo: every band works on both channels. kMs:
// some slots take their input to mid and side, or their output back to left and right. kOne:
// some slots are one-pole sections.
template <size_t K, bool kBell, bool kStereo, bool kMs, bool kOne, class D>
HWY_INLINE void Groups(D d, Wave& w, size_t g, int from, int lo, int hi) {
  using V = hn::Vec<D>;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kS = Wave::kSlots;
  const double* const in_a = &w.io[from][0][0][0];
  const double* const in_b = &w.io[from][1][0][0];
  double* const out_a = &w.io[1 - from][0][0][0];
  double* const out_b = &w.io[1 - from][1][0][0];
  V sec[K][6], det[K][6], st[K][8], env[K], fall[K];
  hn::Mask<D> use_a[K], use_b[K], ms_in[K], ms_out[K], one_pole[K];
  for (size_t k = 0; k < K; ++k) {
    const size_t off = (g + k) * kL;
    for (size_t q = 0; q < 6; ++q) {
      sec[k][q] = hn::Load(d, w.sec[q] + off);
      det[k][q] = hn::Load(d, w.det[q] + off);
    }
    for (size_t q = 0; q < 8; ++q) st[k][q] = hn::Load(d, w.st[q] + off);
    env[k] = hn::Load(d, w.env + off);
    fall[k] = hn::Load(d, w.fall + off);
    use_a[k] = hn::Gt(hn::Load(d, w.use_a + off), hn::Zero(d));
    use_b[k] = hn::Gt(hn::Load(d, w.use_b + off), hn::Zero(d));
    if constexpr (kOne) one_pole[k] = hn::Gt(hn::Load(d, w.one_pole + off), hn::Zero(d));
    if constexpr (kMs) {
      ms_in[k] = hn::Gt(hn::Load(d, w.ms_in + off), hn::Zero(d));
      ms_out[k] = hn::Gt(hn::Load(d, w.ms_out + off), hn::Zero(d));
    }
  }
  const V half = hn::Set(d, 0.5), two = hn::Set(d, 2.0);
  for (size_t j = 0; j < size_t(Wave::kFrames); ++j) {
    for (size_t k = 0; k < K; ++k) {
      const size_t at = j * kS + (g + k) * kL;
      V xa = hn::Load(d, in_a + at), xb = hn::Load(d, in_b + at);
      if constexpr (kMs) {
        const V mid = hn::Mul(half, hn::Add(xa, xb)), side = hn::Mul(half, hn::Sub(xa, xb));
        xa = hn::IfThenElse(ms_in[k], mid, xa);
        xb = hn::IfThenElse(ms_in[k], side, xb);
      }
      // The detector on the band's input, both channels; its level moves the envelope.
      V bpa, lpa, bpb, lpb;
      Svf(det[k], two, xa, st[k][4], st[k][5], bpa, lpa);
      Svf(det[k], two, xb, st[k][6], st[k][7], bpb, lpb);
      V level;
      if constexpr (kBell) {
        // A band-pass detector's m1 is positive (or the detector is all zeros): |m1 bp| is
        // m1 |bp| and the larger of two such products m1 times the larger |bp|, exactly.
        V la = hn::Abs(bpa), lb = hn::Abs(bpb);
        if constexpr (!kStereo) {
          la = hn::IfThenElseZero(use_a[k], la);
          lb = hn::IfThenElseZero(use_b[k], lb);
        }
        level = hn::Mul(det[k][4], hn::Max(la, lb));
      } else {
        V la = hn::MulAdd(det[k][3], xa, hn::MulAdd(det[k][4], bpa, hn::Mul(det[k][5], lpa)));
        V lb = hn::MulAdd(det[k][3], xb, hn::MulAdd(det[k][4], bpb, hn::Mul(det[k][5], lpb)));
        la = hn::Abs(la);
        lb = hn::Abs(lb);
        if constexpr (!kStereo) {
          la = hn::IfThenElseZero(use_a[k], la);
          lb = hn::IfThenElseZero(use_b[k], lb);
        }
        level = hn::Max(la, lb);
      }
      env[k] = hn::IfThenElse(hn::Gt(level, env[k]), level, hn::Mul(env[k], fall[k]));
      // The band's section. A one-pole one as `SvfSection::tick_one_pole` writes it, with its G
      // where a second-order section has a1: w = G (x - s1), low = s1 + w, s1' = low + w,
      // y = m0 (x - low) + m2 low.
      V one_a, one_b, one_sa, one_sb;
      if constexpr (kOne) {
        const V wa = hn::Mul(sec[k][0], hn::Sub(xa, st[k][0])), wb = hn::Mul(sec[k][0], hn::Sub(xb, st[k][2]));
        const V lowa = hn::Add(st[k][0], wa), lowb = hn::Add(st[k][2], wb);
        one_sa = hn::Add(lowa, wa);
        one_sb = hn::Add(lowb, wb);
        one_a = hn::MulAdd(sec[k][3], hn::Sub(xa, lowa), hn::Mul(sec[k][5], lowa));
        one_b = hn::MulAdd(sec[k][3], hn::Sub(xb, lowb), hn::Mul(sec[k][5], lowb));
      }
      const V s2a = st[k][1], s2b = st[k][3];
      Svf(sec[k], two, xa, st[k][0], st[k][1], bpa, lpa);
      Svf(sec[k], two, xb, st[k][2], st[k][3], bpb, lpb);
      V ya, yb;
      if constexpr (kBell) {
        ya = hn::MulAdd(sec[k][4], bpa, xa);
        yb = hn::MulAdd(sec[k][4], bpb, xb);
      } else {
        ya = hn::MulAdd(sec[k][3], xa, hn::MulAdd(sec[k][4], bpa, hn::Mul(sec[k][5], lpa)));
        yb = hn::MulAdd(sec[k][3], xb, hn::MulAdd(sec[k][4], bpb, hn::Mul(sec[k][5], lpb)));
      }
      if constexpr (kOne) {
        ya = hn::IfThenElse(one_pole[k], one_a, ya);
        yb = hn::IfThenElse(one_pole[k], one_b, yb);
        st[k][0] = hn::IfThenElse(one_pole[k], one_sa, st[k][0]);
        st[k][2] = hn::IfThenElse(one_pole[k], one_sb, st[k][2]);
        st[k][1] = hn::IfThenElse(one_pole[k], s2a, st[k][1]);
        st[k][3] = hn::IfThenElse(one_pole[k], s2b, st[k][3]);
      }
      if constexpr (!kStereo) {
        ya = hn::IfThenElse(use_a[k], ya, xa);
        yb = hn::IfThenElse(use_b[k], yb, xb);
      }
      if constexpr (kMs) {
        const V l = hn::Add(ya, yb), r = hn::Sub(ya, yb);
        ya = hn::IfThenElse(ms_out[k], l, ya);
        yb = hn::IfThenElse(ms_out[k], r, yb);
      }
      hn::StoreU(ya, d, out_a + at + 1);
      hn::StoreU(yb, d, out_b + at + 1);
    }
  }
  // Tiny states to 0, and only the slots of this step keep what they did.
  const V tiny = hn::Set(d, 1e-30);
  const V vlo = hn::Set(d, double(lo)), vhi = hn::Set(d, double(hi));
  for (size_t k = 0; k < K; ++k) {
    const size_t off = (g + k) * kL;
    const V slot = hn::Iota(d, double(off));
    const auto keep = hn::And(hn::Ge(slot, vlo), hn::Lt(slot, vhi));
    for (size_t q = 0; q < 8; ++q) {
      const V s = hn::IfThenZeroElse(hn::Lt(hn::Abs(st[k][q]), tiny), st[k][q]);
      hn::Store(hn::IfThenElse(keep, s, hn::Load(d, w.st[q] + off)), d, w.st[q] + off);
    }
    const V e = hn::IfThenZeroElse(hn::Lt(hn::Abs(env[k]), tiny), env[k]);
    hn::Store(hn::IfThenElse(keep, e, hn::Load(d, w.env + off)), d, w.env + off);
  }
}

template <bool kBell, bool kStereo, bool kMs, bool kOne = false>
void Steps(Wave& w, int from, int lo, int hi) {
  const hn::ScalableTag<double> d;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kK = 1;
  size_t g = size_t(lo) / kL;
  const size_t end = (size_t(hi) + kL - 1) / kL;
  for (; g + kK <= end; g += kK) Groups<kK, kBell, kStereo, kMs, kOne>(d, w, g, from, lo, hi);
  if (g + 2 <= end) Groups<2, kBell, kStereo, kMs, kOne>(d, w, g, from, lo, hi);
  else if (g < end) Groups<1, kBell, kStereo, kMs, kOne>(d, w, g, from, lo, hi);
}

void WaveStep(Wave& w, int from, int lo, int hi, bool bell, bool stereo, bool ms, bool one) {
  if (hi <= lo) return;
  if (one) {
    // Rare enough for the most general form.
    Steps<false, false, true, true>(w, from, lo, hi);
  } else if (ms) {
    if (bell) Steps<true, false, true>(w, from, lo, hi);
    else Steps<false, false, true>(w, from, lo, hi);
  } else if (bell && stereo) {
    Steps<true, true, false>(w, from, lo, hi);
  } else if (bell) {
    Steps<true, false, false>(w, from, lo, hi);
  } else if (stereo) {
    Steps<false, true, false>(w, from, lo, hi);
  } else {
    Steps<false, false, false>(w, from, lo, hi);
  }
}

// kBells: every dynamic slot is a bell.
template <bool kBells>
void DynamicsOf(Wave& w, int lo, int hi, double sample_rate, double c1) {
  const hn::ScalableTag<double> d;
  using V = hn::Vec<decltype(d)>;
  constexpr size_t kL = hn::MaxLanes(d);
  const V vlo = hn::Set(d, double(lo)), vhi = hn::Set(d, double(hi)), zero = hn::Zero(d);
  const V one = hn::Set(d, 1.0), two = hn::Set(d, 2.0), three = hn::Set(d, 3.0), half = hn::Set(d, 0.5);
  const V minus_frames = hn::Set(d, -double(Wave::kFrames)), rate = hn::Set(d, sample_rate);
  const V ln10_40 = hn::Set(d, 2.302585092994046 / 40.0);
  const V smooth = hn::Set(d, 1.0 - c1);
  for (size_t off = size_t(lo) / kL * kL; off < size_t(hi); off += kL) {
    const V slot = hn::Iota(d, double(off));
    const auto mine =
        hn::And(hn::And(hn::Ge(slot, vlo), hn::Lt(slot, vhi)), hn::Gt(hn::Load(d, w.dynamic + off), zero));
    if (hn::AllFalse(d, mine)) continue;
    // Level against the threshold, the 6 dB soft knee, half the overshoot up to the range. An
    // envelope above `full` gives the range itself: then the level is not needed.
    const V env = hn::Load(d, w.env + off);
    const V range = hn::Load(d, w.range + off);
    const V sign = hn::IfThenElse(hn::Lt(range, zero), hn::Neg(one), hn::IfThenElseZero(hn::Gt(range, zero), one));
    V target;
    if (hn::AllTrue(d, hn::Or(hn::Ge(env, hn::Load(d, w.full + off)), hn::Not(mine)))) {
      target = hn::Mul(sign, hn::Abs(range));
    } else {
      const V level_db = hn::Mul(hn::Set(d, 20.0), hn::Log10(d, hn::Max(env, hn::Set(d, 1e-9))));
      const V over = hn::Sub(level_db, hn::Load(d, w.thresh + off));
      const V o3 = hn::Add(over, three);
      V knee = hn::IfThenElse(hn::Lt(over, three), hn::Div(hn::Mul(o3, o3), hn::Set(d, 12.0)), over);
      knee = hn::IfThenElseZero(hn::Gt(over, hn::Neg(three)), knee);
      target = hn::Mul(sign, hn::Min(hn::Mul(half, knee), hn::Abs(range)));
    }
    // Attack while the target moves away from zero, else the release, stretched by the usage. A
    // gain at its target stays there whatever the factor.
    V gain = hn::Load(d, w.dyn_gain + off);
    V usage = hn::Load(d, w.usage + off);
    const auto attacking = hn::Gt(hn::Abs(target), hn::Abs(gain));
    V factor = hn::Load(d, w.attack + off);
    if (!hn::AllTrue(d, hn::Or(hn::Or(attacking, hn::Eq(gain, target)), hn::Not(mine)))) {
      const V release = hn::Mul(hn::Load(d, w.release + off), hn::Add(one, hn::Mul(two, usage)));
      const V fall = hn::Exp(d, hn::Div(minus_frames, hn::Mul(hn::Mul(rate, release), hn::Set(d, 0.001))));
      factor = hn::IfThenElse(attacking, factor, fall);
    }
    gain = hn::Add(target, hn::Mul(hn::Sub(gain, target), factor));
    const V u = hn::IfThenElseZero(hn::Gt(hn::Abs(range), hn::Set(d, 1e-6)), hn::Min(hn::Abs(hn::Div(gain, range)), one));
    usage = hn::Add(usage, hn::Mul(smooth, hn::Sub(u, usage)));
    hn::Store(hn::IfThenElse(mine, gain, hn::Load(d, w.dyn_gain + off)), d, w.dyn_gain + off);
    hn::Store(hn::IfThenElse(mine, usage, hn::Load(d, w.usage + off)), d, w.usage + off);
    // The band at the new gain where it moved, A = 10^(gain / 40), as `design` makes it.
    const V total = hn::Add(hn::Load(d, w.base_gain + off), gain);
    const auto moved = hn::And(mine, hn::Ne(total, hn::Load(d, w.designed_gain + off)));
    if (hn::AllFalse(d, moved)) continue;
    const V clamped = hn::Min(hn::Max(total, hn::Set(d, -60.0)), hn::Set(d, 60.0));
    const V A = hn::Exp(d, hn::Mul(clamped, ln10_40));
    const V AA = hn::Mul(A, A);
    const V q = hn::Load(d, w.q + off), g0 = hn::Load(d, w.g0 + off);
    if constexpr (kBells) {
      const V k = hn::Div(one, hn::Mul(A, q));
      const V m1 = hn::Mul(k, hn::Sub(AA, one));
      const V a1 = hn::Div(one, hn::Add(one, hn::Mul(g0, hn::Add(g0, k))));
      const V a2 = hn::Mul(g0, a1);
      const V a3 = hn::Mul(g0, a2);
      const V values[6] = {total, k, m1, a1, a2, a3};
      double* const dst[6] = {w.designed_gain, w.k, w.sec[4], w.sec[0], w.sec[1], w.sec[2]};
      for (size_t i = 0; i < 6; ++i) hn::Store(hn::IfThenElse(moved, values[i], hn::Load(d, dst[i] + off)), d, dst[i] + off);
      continue;
    }
    const V type = hn::Load(d, w.type + off);
    const auto bell = hn::Eq(type, hn::Set(d, double(BandType::bell)));
    const auto low = hn::Eq(type, hn::Set(d, double(BandType::low_shelf)));
    const auto high = hn::Eq(type, hn::Set(d, double(BandType::high_shelf)));
    // Bell: g0, 1 / (A q), 1, k (A^2 - 1), 0. Low shelf: g0 / sqrt A, 1 / q, 1, k (A - 1),
    // A^2 - 1. High shelf: g0 sqrt A, 1 / q, A^2, k A (1 - A), 1 - A^2. Tilt: g0 sqrt A, 1 / q,
    // A, k (1 - A), (1 - A^2) / A.
    const V sa = hn::Sqrt(A);
    const V g = hn::IfThenElse(bell, g0, hn::IfThenElse(low, hn::Div(g0, sa), hn::Mul(g0, sa)));
    const V k = hn::Div(one, hn::IfThenElse(bell, hn::Mul(A, q), q));
    const V m0 = hn::IfThenElse(hn::Or(bell, low), one, hn::IfThenElse(high, AA, A));
    const V m1 = hn::IfThenElse(
        bell, hn::Mul(k, hn::Sub(AA, one)),
        hn::IfThenElse(low, hn::Mul(k, hn::Sub(A, one)),
                       hn::IfThenElse(high, hn::Mul(hn::Mul(k, A), hn::Sub(one, A)), hn::Mul(k, hn::Sub(one, A)))));
    const V m2 = hn::IfThenElse(
        bell, zero,
        hn::IfThenElse(low, hn::Sub(AA, one), hn::IfThenElse(high, hn::Sub(one, AA), hn::Div(hn::Sub(one, AA), A))));
    const V a1 = hn::Div(one, hn::Add(one, hn::Mul(g, hn::Add(g, k))));
    const V a2 = hn::Mul(g, a1);
    const V a3 = hn::Mul(g, a2);
    const V values[9] = {total, g, k, m0, m1, m2, a1, a2, a3};
    double* const dst[9] = {w.designed_gain, w.g, w.k, w.sec[3], w.sec[4], w.sec[5], w.sec[0], w.sec[1], w.sec[2]};
    for (size_t i = 0; i < 9; ++i) hn::Store(hn::IfThenElse(moved, values[i], hn::Load(d, dst[i] + off)), d, dst[i] + off);
  }
}

void Dynamics(Wave& w, int lo, int hi, double sample_rate, double c1, bool bells) {
  if (bells) DynamicsOf<true>(w, lo, hi, sample_rate, c1);
  else DynamicsOf<false>(w, lo, hi, sample_rate, c1);
}

}  // namespace dsp::eq::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::eq {

HWY_EXPORT(WaveStep);
HWY_EXPORT(Dynamics);

void Wave::dynamics(int lo, int hi, double sample_rate, double c1, bool bells) {
  HWY_DYNAMIC_DISPATCH(Dynamics)(*this, lo, hi, sample_rate, c1, bells);
}

void Wave::step(int from, int lo, int hi, bool bells, bool stereo, bool ms, bool one) {
  HWY_DYNAMIC_DISPATCH(WaveStep)(*this, from, lo, hi, bells, stereo, ms, one);
}

}  // namespace dsp::eq
#endif
