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

#include "engine/dsp/eq/wave.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::eq::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One section's update as `SvfSection::tick` writes it, its multiply-adds fused where the vector
// unit has them: u = x - s2, bp = a1 s1 + a2 u, lp = s2 + a2 s1 + a3 u, s1' = 2 bp - s1,
// s2' = 2 lp - s2. Answers bp and lp.
template <class V>
HWY_INLINE void Svf(const V* c, V x, V& s1, V& s2, V two, V& bp, V& lp) {
  const V u = hn::Sub(x, s2);
  bp = hn::MulAdd(c[0], s1, hn::Mul(c[1], u));
  lp = hn::MulAdd(c[2], u, hn::MulAdd(c[1], s1, s2));
  s1 = hn::MulSub(two, bp, s1);
  s2 = hn::MulSub(two, lp, s2);
}

// Groups g .. g + K - 1 of lanes over the sub-block, side by side.
// kBell: every section is a bell (m0 = 1, m2 = 0) and every detector a band-pass or nothing
// (m0 = m2 = 0), so the outputs need only bp. kStereo: every band works on both channels.
template <size_t K, bool kBell, bool kStereo, class D>
HWY_INLINE void Groups(D d, Wave& w, size_t g, int from, int lo, int hi) {
  using V = hn::Vec<D>;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kS = Wave::kSlots;
  const double* const in_a = &w.io[from][0][0][0];
  const double* const in_b = &w.io[from][1][0][0];
  double* const out_a = &w.io[1 - from][0][0][0];
  double* const out_b = &w.io[1 - from][1][0][0];
  V sec[K][6], det[K][6], st[K][8], env[K], fall[K];
  hn::Mask<D> use_a[K], use_b[K];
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
  }
  const V two = hn::Set(d, 2.0);
  for (size_t j = 0; j < size_t(Wave::kFrames); ++j) {
    for (size_t k = 0; k < K; ++k) {
      const size_t at = j * kS + (g + k) * kL;
      const V xa = hn::Load(d, in_a + at), xb = hn::Load(d, in_b + at);
      // The detector on the band's input, both channels; its level moves the envelope.
      V bpa, lpa, bpb, lpb;
      Svf(det[k], xa, st[k][4], st[k][5], two, bpa, lpa);
      Svf(det[k], xb, st[k][6], st[k][7], two, bpb, lpb);
      V la, lb;
      if constexpr (kBell) {
        la = hn::Mul(det[k][4], bpa);
        lb = hn::Mul(det[k][4], bpb);
      } else {
        la = hn::MulAdd(det[k][3], xa, hn::MulAdd(det[k][4], bpa, hn::Mul(det[k][5], lpa)));
        lb = hn::MulAdd(det[k][3], xb, hn::MulAdd(det[k][4], bpb, hn::Mul(det[k][5], lpb)));
      }
      la = hn::Abs(la);
      lb = hn::Abs(lb);
      if constexpr (!kStereo) {
        la = hn::IfThenElseZero(use_a[k], la);
        lb = hn::IfThenElseZero(use_b[k], lb);
      }
      const V level = hn::Max(la, lb);
      env[k] = hn::IfThenElse(hn::Gt(level, env[k]), level, hn::Mul(env[k], fall[k]));
      // The band's section.
      Svf(sec[k], xa, st[k][0], st[k][1], two, bpa, lpa);
      Svf(sec[k], xb, st[k][2], st[k][3], two, bpb, lpb);
      V ya, yb;
      if constexpr (kBell) {
        ya = hn::MulAdd(sec[k][4], bpa, xa);
        yb = hn::MulAdd(sec[k][4], bpb, xb);
      } else {
        ya = hn::MulAdd(sec[k][3], xa, hn::MulAdd(sec[k][4], bpa, hn::Mul(sec[k][5], lpa)));
        yb = hn::MulAdd(sec[k][3], xb, hn::MulAdd(sec[k][4], bpb, hn::Mul(sec[k][5], lpb)));
      }
      if constexpr (!kStereo) {
        ya = hn::IfThenElse(use_a[k], ya, xa);
        yb = hn::IfThenElse(use_b[k], yb, xb);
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

template <bool kBell, bool kStereo>
void Steps(Wave& w, int from, int lo, int hi) {
  const hn::ScalableTag<double> d;
  constexpr size_t kL = hn::MaxLanes(d);
  constexpr size_t kK = 3;
  size_t g = size_t(lo) / kL;
  const size_t end = (size_t(hi) + kL - 1) / kL;
  for (; g + kK <= end; g += kK) Groups<kK, kBell, kStereo>(d, w, g, from, lo, hi);
  if (g + 2 <= end) Groups<2, kBell, kStereo>(d, w, g, from, lo, hi);
  else if (g < end) Groups<1, kBell, kStereo>(d, w, g, from, lo, hi);
}

void WaveStep(Wave& w, int from, int lo, int hi) {
  if (hi <= lo) return;
  bool bell = true, stereo = true;
  for (int s = lo; s < hi; ++s) {
    bell = bell && w.sec[3][s] == 1.0 && w.sec[5][s] == 0.0 && w.det[3][s] == 0.0 && w.det[5][s] == 0.0;
    stereo = stereo && w.use_a[s] > 0.0 && w.use_b[s] > 0.0;
  }
  if (bell && stereo) Steps<true, true>(w, from, lo, hi);
  else if (bell) Steps<true, false>(w, from, lo, hi);
  else if (stereo) Steps<false, true>(w, from, lo, hi);
  else Steps<false, false>(w, from, lo, hi);
}

}  // namespace dsp::eq::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::eq {

HWY_EXPORT(WaveStep);

void Wave::step(int from, int lo, int hi) { HWY_DYNAMIC_DISPATCH(WaveStep)(*this, from, lo, hi); }

}  // namespace dsp::eq
#endif
