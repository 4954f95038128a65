// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/space/network.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "engine/dsp/space/network.h"
#include "engine/dsp/common/delay_run-inl.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::space::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::CappedTag<float, NetworkRun::kLines>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;
constexpr size_t kL = hn::MaxLanes(D());
constexpr size_t kK = NetworkRun::kLines / kL;  // vectors per set of lines
constexpr uint32_t kMaxRun = NetworkRun::kMaxRun;

// hold_delay lane by lane: d held in [1, hi], a value that is not a number becomes 1.
HWY_INLINE V Hold(V d, V one, V hi) {
  return hn::IfThenElse(hn::Ge(d, one), hn::IfThenElse(hn::Le(d, hi), d, hi), one);
}

HWY_INLINE V Flush(V v, V tiny) { return hn::IfThenZeroElse(hn::Lt(hn::Abs(v), tiny), v); }

// read_delay lane by lane on lines laid one after the other: lane t reads line `lane[t] / len`
// `d` samples behind write index w; `wl` is w + len, `lane` each lane's line start (j x len).
HWY_INLINE V Read(const float* b, VI wl, VI vlen, VI lane, V d, V one) {
  const DI di;
  const VI whole = hn::ConvertTo(di, d);
  const V frac = hn::Sub(d, hn::ConvertTo(D(), whole));
  VI i1 = hn::Sub(wl, whole);
  i1 = hn::IfThenElse(hn::Lt(i1, vlen), i1, hn::Sub(i1, vlen));
  const VI i0 = hn::IfThenElse(hn::Eq(i1, hn::Zero(di)), hn::Sub(vlen, hn::Set(di, 1)), hn::Sub(i1, hn::Set(di, 1)));
  const V b0 = hn::GatherIndex(D(), b, hn::Add(i0, lane));
  const V b1 = hn::GatherIndex(D(), b, hn::Add(i1, lane));
  return hn::Add(hn::Mul(b0, frac), hn::Mul(b1, hn::Sub(one, frac)));
}

using common::HWY_NAMESPACE::ReadSpan;
using common::HWY_NAMESPACE::WriteSpan;

// Transposes the kL x kL block whose row t is r[t * stride], in place.
template <size_t stride>
HWY_INLINE void TransposeSquare(V* r) {
#if HWY_TARGET == HWY_SCALAR
  (void)r;
#else
  const D d;
  const hn::Repartition<uint64_t, D> dw;
  if constexpr (kL == 4) {
    const auto t0 = hn::BitCast(dw, hn::InterleaveLower(d, r[0], r[stride]));
    const auto t1 = hn::BitCast(dw, hn::InterleaveUpper(d, r[0], r[stride]));
    const auto t2 = hn::BitCast(dw, hn::InterleaveLower(d, r[2 * stride], r[3 * stride]));
    const auto t3 = hn::BitCast(dw, hn::InterleaveUpper(d, r[2 * stride], r[3 * stride]));
    r[0] = hn::BitCast(d, hn::InterleaveLower(dw, t0, t2));
    r[stride] = hn::BitCast(d, hn::InterleaveUpper(dw, t0, t2));
    r[2 * stride] = hn::BitCast(d, hn::InterleaveLower(dw, t1, t3));
    r[3 * stride] = hn::BitCast(d, hn::InterleaveUpper(dw, t1, t3));
  } else if constexpr (kL == 8) {
    hn::Vec<decltype(dw)> u[8];
    for (size_t h = 0; h < 8; h += 4) {
      const auto t0 = hn::BitCast(dw, hn::InterleaveLower(d, r[h * stride], r[(h + 1) * stride]));
      const auto t1 = hn::BitCast(dw, hn::InterleaveUpper(d, r[h * stride], r[(h + 1) * stride]));
      const auto t2 = hn::BitCast(dw, hn::InterleaveLower(d, r[(h + 2) * stride], r[(h + 3) * stride]));
      const auto t3 = hn::BitCast(dw, hn::InterleaveUpper(d, r[(h + 2) * stride], r[(h + 3) * stride]));
      u[h] = hn::InterleaveLower(dw, t0, t2);      // columns 0 and 4 of rows h..h+3
      u[h + 1] = hn::InterleaveUpper(dw, t0, t2);  // columns 1 and 5
      u[h + 2] = hn::InterleaveLower(dw, t1, t3);  // columns 2 and 6
      u[h + 3] = hn::InterleaveUpper(dw, t1, t3);  // columns 3 and 7
    }
    for (size_t c = 0; c < 4; ++c) {
      const V lo = hn::BitCast(d, u[c]), hi = hn::BitCast(d, u[c + 4]);
      r[c * stride] = hn::ConcatLowerLower(d, hi, lo);
      r[(c + 4) * stride] = hn::ConcatUpperUpper(d, hi, lo);
    }
  }
#endif
}

// One block of kL samples of the kN lines in kN vectors, held in registers: by samples (vector
// t kK + k is lanes k kL .. of sample t's row of kN) or by lines (vector j is line j's kL
// samples); each turns into the other.
template <size_t kN>
HWY_INLINE void BlockToLines(V (&v)[kN]) {
  constexpr size_t kSubs = kN / kL;
  if constexpr (kSubs == 1) {
    TransposeSquare<1>(v);
  } else {
    // Sub-block k holds vectors k, k + kSubs, ...; transposed, its line c goes to k kL + c.
    V w[kN];
    for (size_t k = 0; k < kSubs; ++k) {
      TransposeSquare<kSubs>(v + k);
      for (size_t c = 0; c < kL; ++c) w[k * kL + c] = v[k + c * kSubs];
    }
    for (size_t q = 0; q < kN; ++q) v[q] = w[q];
  }
}
template <size_t kN>
HWY_INLINE void BlockToSamples(V (&v)[kN]) {
  constexpr size_t kSubs = kN / kL;
  if constexpr (kSubs == 1) {
    TransposeSquare<1>(v);
  } else {
    V w[kN];
    for (size_t k = 0; k < kSubs; ++k) {
      TransposeSquare<1>(v + k * kL);
      for (size_t c = 0; c < kL; ++c) w[k + c * kSubs] = v[k * kL + c];
    }
    for (size_t q = 0; q < kN; ++q) v[q] = w[q];
  }
}

// How a block's reads go, from the delays of its kL samples (by samples: vector t kK + k of dd):
// kSampleReads where some read reaches a sample of the block itself (a delay below kL), so that
// the block goes sample by sample; kPlainReads where every line's delays have one whole part and
// its reads from write index wi do not wrap (ReadSpan's plain case for every line: line j's
// later read index goes to at[j] and its whole part to whole[j]); else kSpanReads.
constexpr int kSampleReads = 0, kSpanReads = 1, kPlainReads = 2;
HWY_INLINE int BlockReads(const V* dd, uint32_t wi, uint32_t len, int32_t* at, float* whole) {
  const D d;
  const DI di;
  const VI vlen = hn::Set(di, int32_t(len)), from = hn::Set(di, int32_t(wi + len));
  const VI zero = hn::Zero(di), past = hn::Set(di, int32_t(len) - int32_t(kL) + 1);
  const V reach = hn::Set(d, float(kL));
  bool plain = true, back = true;
  for (size_t k = 0; k < kK; ++k) {
    V lo = dd[k], hi = lo;
    for (size_t t = 1; t < kL; ++t) {
      const V v = dd[t * kK + k];
      lo = hn::Min(lo, v);
      hi = hn::Max(hi, v);
    }
    back = back && hn::AllTrue(d, hn::Ge(lo, reach));
    // The whole part is monotonic: the least and the greatest delay share it only where all do.
    const V w = hn::Trunc(lo);
    VI i1 = hn::Sub(from, hn::ConvertTo(di, w));
    i1 = hn::IfThenElse(hn::Lt(i1, vlen), i1, hn::Sub(i1, vlen));
    const auto ok = hn::And(hn::RebindMask(di, hn::Eq(w, hn::Trunc(hi))),
                            hn::And(hn::Gt(i1, zero), hn::Lt(i1, past)));
    plain = plain && hn::AllTrue(di, ok);
    hn::Store(i1, di, at + k * kL);
    hn::Store(w, d, whole + k * kL);
  }
  return !back ? kSampleReads : plain ? kPlainReads : kSpanReads;
}

// ReadSpan's plain case: the reads of line b over a block at delays `delay`, whose one whole part
// is `whole` and whose later read index is `at`.
HWY_INLINE V ReadPlain(const float* b, int32_t at, float whole, V delay, V one) {
  const D d;
  const V frac = hn::Sub(delay, hn::Set(d, whole));
  const V b0 = hn::LoadU(d, b + at - 1), b1 = hn::LoadU(d, b + at);
  return hn::Add(hn::Mul(b0, frac), hn::Mul(b1, hn::Sub(one, frac)));
}

// The low-cut sections of both channels (Biquad::tick lane by lane): where vectors have four
// lanes or more, the left and right sections are the two lanes of one vector, over a block of kL
// samples held in pairs (left, right) by `put` and given back by `take`.
#if HWY_TARGET != HWY_SCALAR
struct CutPair {
  using D2 = hn::FixedTag<float, 2>;
  using V2 = hn::Vec<D2>;
  V2 b0, b1, b2, a1, a2, s1, s2;

  static V2 Lanes(float l, float r) {
    HWY_ALIGN float v[2] = {l, r};
    return hn::Load(D2(), v);
  }
  void Load(const Biquad& l, const Biquad& r) {
    b0 = Lanes(l.b0, r.b0);
    b1 = Lanes(l.b1, r.b1);
    b2 = Lanes(l.b2, r.b2);
    a1 = Lanes(l.a1, r.a1);
    a2 = Lanes(l.a2, r.a2);
    s1 = Lanes(l.s1, r.s1);
    s2 = Lanes(l.s2, r.s2);
  }
  void Store(Biquad& l, Biquad& r) const {
    HWY_ALIGN float v[2];
    hn::Store(s1, D2(), v);
    l.s1 = v[0];
    r.s1 = v[1];
    hn::Store(s2, D2(), v);
    l.s2 = v[0];
    r.s2 = v[1];
  }
  // Where the pair of sample t sits in the block: the interleaves go by blocks of four lanes,
  // each holding samples 4q, 4q + 1 in its first half and 4q + 2, 4q + 3 in its second.
  static constexpr size_t At(size_t t) { return (t % 4 < 2 ? 0 : kL) + 4 * (t / 4) + 2 * (t % 2); }
  // The block's left and right inputs into pairs at buf (2 kL floats).
  static void Put(V l, V r, float* buf) {
    hn::Store(hn::InterleaveLower(D(), l, r), D(), buf);
    hn::Store(hn::InterleaveUpper(D(), l, r), D(), buf + kL);
  }
  // Sample t's step of both sections, in place.
  HWY_INLINE void Step(float* buf, size_t t) {
    const D2 d2;
    float* p = buf + At(t);
    const V2 x = hn::LoadU(d2, p);
    const V2 y = hn::Add(hn::Mul(b0, x), s1);
    s1 = hn::Add(hn::Sub(hn::Mul(b1, x), hn::Mul(a1, y)), s2);
    s2 = hn::Sub(hn::Mul(b2, x), hn::Mul(a2, y));
    hn::StoreU(y, d2, p);
  }
  // The pairs at buf back into kL samples at tl and tr.
  static void Take(const float* buf, float* tl, float* tr) {
    const D d;
    const V lo = hn::Load(d, buf), hi = hn::Load(d, buf + kL);
    const V a = hn::InterleaveLower(d, lo, hi), b = hn::InterleaveUpper(d, lo, hi);
    hn::StoreU(hn::InterleaveLower(d, a, b), d, tl);
    hn::StoreU(hn::InterleaveUpper(d, a, b), d, tr);
  }
};
#else
struct CutPair {
  Biquad l, r;
  void Load(const Biquad& bl, const Biquad& br) {
    l = bl;
    r = br;
  }
  void Store(Biquad& bl, Biquad& br) const {
    bl = l;
    br = r;
  }
  static void Put(V vl, V vr, float* buf) {
    buf[0] = hn::GetLane(vl);
    buf[1] = hn::GetLane(vr);
  }
  HWY_INLINE void Step(float* buf, size_t) {
    buf[0] = l.tick(buf[0]);
    buf[1] = r.tick(buf[1]);
  }
  static void Take(const float* buf, float* tl, float* tr) {
    tl[0] = buf[0];
    tr[0] = buf[1];
  }
};
#endif

// Runs m (at most kMaxRun) samples in blocks of kL: each block's glides, phasors and read
// delays; then, where no read reaches into the block, the reads (through the nested all-passes)
// line by line over the block, the damping of every sample, the sums and writes over the block;
// where one does, the block's samples one by one. Either way every line is read and written in
// the per-sample order, with the same arithmetic.
template <bool kNested>
void RunNetworkT(NetworkRun& r, float* tl, float* tr, uint32_t m) {
  constexpr size_t kN = NetworkRun::kLines;
  if (m == 0) return;
  const D d;
  const DI di;
  V len[kK], gain[kK], pole[kK], tlen[kK], tgain[kK], tpole[kK], damp[kK], cs[kK], sn[kK], step[kK];
  VI lane[kK];
  V nest_k[kK];
  HWY_ALIGN float kj[kN], steps[kN];
  for (size_t j = 0; j < kN; ++j) {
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
    nest_k[k] = hn::Load(d, kj + o);
    lane[k] = hn::Mul(hn::Add(hn::Iota(di, 0), hn::Set(di, int32_t(o))), hn::Set(di, int32_t(r.len)));
  }
  const V one = hn::Set(d, 1.0f), quarter = hn::Set(d, 0.25f), hi = hn::Set(d, r.hi), tiny = hn::Set(d, 1e-20f);
  const V c_len = hn::Set(d, r.c_len), c_coef = hn::Set(d, r.c_coef), rc = hn::Set(d, r.rc);
  const V fb = hn::Set(d, 0.6f), thousandth = hn::Set(d, 0.001f), least = hn::Set(d, 0.000001f);
  const VI vlen = hn::Set(di, int32_t(r.len));
  float* const lines = r.lines;
  float* const nest = r.nest;
  const uint32_t n_len = r.len, w0 = r.w;
  const float excursion = r.excursion, rate = r.rate, nest_ms = r.nest_ms;
  const float* const depth = r.depth;
  const float* const size = r.size;
  const float* const in_l = r.in_l;
  const float* const in_r = r.in_r;
  uint32_t counter = *r.counter;

  // Glides that no longer move (a step leaves every value as it is) are not stepped.
  bool glide = false;
  for (size_t k = 0; k < kK; ++k) {
    const auto same = hn::And(hn::Eq(hn::Add(len[k], hn::Mul(hn::Sub(tlen[k], len[k]), c_len)), len[k]),
                              hn::And(hn::Eq(hn::Add(gain[k], hn::Mul(hn::Sub(tgain[k], gain[k]), c_coef)), gain[k]),
                                      hn::Eq(hn::Add(pole[k], hn::Mul(hn::Sub(tpole[k], pole[k]), c_coef)), pole[k])));
    glide = glide || !hn::AllTrue(d, same);
  }

  // Sample i's glides, read delays and phasor step: its delays into bd (and bn), its gains and
  // poles into row i of gv and pv.
  HWY_ALIGN float dd[kMaxRun * kN], nd[kNested ? kMaxRun * kN : 1], gv[kMaxRun * kN], pv[kMaxRun * kN];
  auto advance = [&](uint32_t i, V* bd, V* bn) {
    const float md = depth[i];
    const V swing = hn::Set(d, md * excursion);
    V nest_at, nest_mod;
    if (kNested) {
      nest_at = hn::Set(d, rate * std::min(size[i], 1.0f) * nest_ms);
      nest_mod = hn::Set(d, 0.3f * md * excursion);
    }
    for (size_t k = 0; k < kK; ++k) {
      const size_t at = i * kN + k * kL;
      if (glide) {
        len[k] = hn::Add(len[k], hn::Mul(hn::Sub(tlen[k], len[k]), c_len));
        gain[k] = hn::Add(gain[k], hn::Mul(hn::Sub(tgain[k], gain[k]), c_coef));
        pole[k] = hn::Add(pole[k], hn::Mul(hn::Sub(tpole[k], pole[k]), c_coef));
        hn::Store(gain[k], d, gv + at);
        hn::Store(pole[k], d, pv + at);
      }
      const V del =
          Hold(hn::Add(len[k], hn::Mul(hn::Mul(swing, sn[k]), hn::Add(one, hn::Mul(quarter, cs[k])))), one, hi);
      bd[k] = del;
      if (kNested) {
        const V nl =
            Hold(hn::Add(hn::Mul(hn::Mul(nest_at, nest_k[k]), thousandth), hn::Mul(nest_mod, cs[k])), one, hi);
        bn[k] = nl;
      }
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
  };

  // The stages after the sums for samples i0 .. i0 + count, sample by sample: the arithmetic of
  // tail_mix and Biquad::tick.
  Biquad cut_l, cut_r;
  if (r.cut) {
    cut_l = r.cut[0];
    cut_r = r.cut[1];
  }
  const float early_level = r.early_level, half_gain = 0.5f * r.out_gain;
  auto post = [&](uint32_t i0, uint32_t count) {
    for (uint32_t i = i0; i < i0 + count; ++i) {
      const float e = r.early[i];
      const float tail = std::min(2.0f * (1.0f - e), 1.0f), refl = early_level * std::min(2.0f * e, 1.0f);
      tl[i] = cut_l.tick(half_gain * (tl[i] * tail + r.el[i] * refl));
      tr[i] = cut_r.tick(half_gain * (tr[i] * tail + r.er[i] * refl));
    }
  };

  // Sample i's reads (through the nested all-passes) into y, at write index wr.
  auto read = [&](uint32_t i, uint32_t wr, float* y) {
    const VI wl = hn::Set(di, int32_t(wr + n_len));
    for (size_t k = 0; k < kK; ++k) {
      const size_t at = i * kN + k * kL;
      V yj = Read(lines, wl, vlen, lane[k], hn::Load(d, dd + at), one);
      if (kNested) {
        const V a = Read(nest, wl, vlen, lane[k], hn::Load(d, nd + at), one);
        const V v = Flush(hn::Add(yj, hn::Mul(fb, a)), tiny);
        HWY_ALIGN float vs[kL];
        hn::Store(v, d, vs);
        for (size_t t = 0; t < kL; ++t) nest[(k * kL + t) * n_len + wr] = vs[t];
        yj = hn::Sub(a, hn::Mul(fb, v));
      }
      hn::Store(yj, d, y + k * kL);
    }
  };
  // Sample i's damping, sums and writes from its reads y.
  HWY_ALIGN float out[kN];
  auto settle = [&](uint32_t i, uint32_t wr, const float* y) {
    for (size_t k = 0; k < kK; ++k) {
      const size_t at = i * kN + k * kL;
      const V p = glide ? hn::Load(d, pv + at) : pole[k];
      damp[k] = Flush(hn::Add(hn::Mul(hn::Load(d, y + k * kL), hn::Sub(one, p)), hn::Mul(p, damp[k])), tiny);
      hn::Store(hn::Mul(damp[k], glide ? hn::Load(d, gv + at) : gain[k]), d, out + k * kL);
    }
    float sum = 0.0f;
    for (size_t j = 0; j < kN; ++j) sum += out[j];
    sum *= 0.25f;
    for (size_t j = 0; j < kN; ++j) {
      const float v = ((j & 1) == 0 ? in_l[i] : in_r[i]) + out[j] - sum;
      lines[j * n_len + wr] = std::fabs(v) < 1e-20f ? 0.0f : v;
    }
    tl[i] = out[0] + out[1] - out[2] + out[3] - out[4] - out[5] + out[6] - out[7];
    tr[i] = out[0] - out[1] + out[2] + out[3] - out[4] + out[5] - out[6] - out[7];
  };

  // The run in blocks of kL samples. Each block first takes its samples' glides, delays and
  // phasor steps (a recursion that does not wait on the lines, so it overlaps the blocks before).
  // Where every read of the block reaches back past the block, each stage goes over the block:
  // every line's reads (the nested all-passes written as they go), the damping of every sample,
  // the sums and the writes. Else its samples go one by one. The rows of the last block past m
  // repeat the last delays, and what they give is never written.
  const V zero = hn::Zero(d);
  uint32_t wi = w0;
  // A full block whose sections wait to run beside the next block's damping: its tail mix in
  // pairs at pend.
  bool pending = false;
  uint32_t pending_at = 0;
  HWY_ALIGN float pend[2 * kL];
  CutPair cuts;
  cuts.Load(cut_l, cut_r);
  bool cuts_out = false;  // the sections' states are back in cut_l and cut_r
  auto run_pending = [&]() {
#pragma GCC unroll 16
    for (uint32_t t = 0; t < uint32_t(kL); ++t) cuts.Step(pend, t);
    CutPair::Take(pend, tl + pending_at, tr + pending_at);
    pending = false;
  };
  for (uint32_t i = 0; i < m; i += uint32_t(kL)) {
    const uint32_t count = std::min(uint32_t(kL), m - i);
    // The block's delays by samples (and those of the nested all-passes).
    V c[kN], nc[kN];
    for (uint32_t t = 0; t < count; ++t) advance(i + t, c + t * kK, nc + t * kK);
    for (uint32_t t = count; t < uint32_t(kL); ++t)
      for (size_t k = 0; k < kK; ++k) {
        c[t * kK + k] = c[(count - 1) * kK + k];
        if (kNested) nc[t * kK + k] = nc[(count - 1) * kK + k];
      }
    HWY_ALIGN int32_t at[kN], nest_at[kNested ? kN : 1];
    HWY_ALIGN float whole[kN], nest_whole[kNested ? kN : 1];
    const int reads = BlockReads(c, wi, n_len, at, whole);
    const int nest_reads = kNested ? BlockReads(nc, wi, n_len, nest_at, nest_whole) : kPlainReads;
    if (reads == kSampleReads || nest_reads == kSampleReads) {
      // Some read reaches into the block: its samples one by one, the sections at their end.
      for (uint32_t t = 0; t < count; ++t)
        for (size_t k = 0; k < kK; ++k) {
          hn::Store(c[t * kK + k], d, dd + (i + t) * kN + k * kL);
          if (kNested) hn::Store(nc[t * kK + k], d, nd + (i + t) * kN + k * kL);
        }
      if (pending) run_pending();
      for (size_t k = 0; k < kK; ++k) damp[k] = Flush(damp[k], tiny);
      HWY_ALIGN float y[kN];
      uint32_t wr = wi;
      for (uint32_t t = 0; t < count; ++t) {
        read(i + t, wr, y);
        settle(i + t, wr, y);
        if (++wr == n_len) wr = 0;
      }
      if (r.cut) {
        cuts.Store(cut_l, cut_r);
        post(i, count);
        cuts.Load(cut_l, cut_r);
      }
    } else {
      // The reads, line by line over the block.
      BlockToLines<kN>(c);
      if (kNested) BlockToLines<kN>(nc);
      V y[kN];
      if (!kNested && reads == kPlainReads) {
#pragma GCC unroll 8
        for (size_t j = 0; j < kN; ++j) y[j] = ReadPlain(lines + j * n_len, at[j], whole[j], c[j], one);
      } else {
        for (size_t j = 0; j < kN; ++j) {
          y[j] = reads == kPlainReads ? ReadPlain(lines + j * n_len, at[j], whole[j], c[j], one)
                                      : ReadSpan(d, lines + j * n_len, n_len, wi, c[j]);
          if (kNested) {
            float* nb = nest + j * n_len;
            const V a = nest_reads == kPlainReads ? ReadPlain(nb, nest_at[j], nest_whole[j], nc[j], one)
                                                  : ReadSpan(d, nb, n_len, wi, nc[j]);
            const V v = Flush(hn::Add(y[j], hn::Mul(fb, a)), tiny);
            WriteSpan(d, nb, n_len, wi, v, count);
            y[j] = hn::Sub(a, hn::Mul(fb, v));
          }
        }
      }
      BlockToSamples<kN>(y);
      // The damping of every sample of the block, in place of its reads; rows past m become 0.
      // damp holds each line's value before its flush: where that flush gives 0, the next step
      // is the input term alone, as p 0 adds nothing; so the flush's comparison stays off the
      // recursion, and the values are the same.
      // The low-cut sections of the block before run in the same steps: the two recursions do
      // not meet, so each waits on its own last step while the other's goes on.
      V o[kN];
      auto damp_step = [&]<bool kGlide>(uint32_t t) {
        for (size_t k = 0; k < kK; ++k) {
          const size_t at = (i + t) * kN + k * kL;
          const V p = kGlide ? hn::Load(d, pv + at) : pole[k];
          const V x = hn::Mul(y[t * kK + k], hn::Sub(one, p));
          damp[k] = hn::IfThenElse(hn::Lt(hn::Abs(damp[k]), tiny), x, hn::Add(x, hn::Mul(p, damp[k])));
          o[t * kK + k] = hn::Mul(Flush(damp[k], tiny), kGlide ? hn::Load(d, gv + at) : gain[k]);
        }
      };
      auto damp_block = [&]<bool kGlide>() {
        if (pending && count == kL) {
#pragma GCC unroll 16
          for (uint32_t t = 0; t < uint32_t(kL); ++t) {
            damp_step.template operator()<kGlide>(t);
            cuts.Step(pend, t);
          }
          CutPair::Take(pend, tl + pending_at, tr + pending_at);
          pending = false;
          return;
        }
        if (pending) run_pending();
        for (uint32_t t = 0; t < count; ++t) damp_step.template operator()<kGlide>(t);
      };
      if (glide)
        damp_block.template operator()<true>();
      else
        damp_block.template operator()<false>();
      for (uint32_t t = count; t < uint32_t(kL); ++t)
        for (size_t k = 0; k < kK; ++k) o[t * kK + k] = zero;
      BlockToLines<kN>(o);
      // The sums and writes of the block, in the per-sample order of terms.
      V sum = zero;
      for (size_t j = 0; j < kN; ++j) sum = hn::Add(sum, o[j]);
      sum = hn::Mul(sum, quarter);
      const V sl = hn::Sub(hn::Add(hn::Sub(hn::Sub(hn::Add(hn::Sub(hn::Add(o[0], o[1]), o[2]), o[3]), o[4]), o[5]), o[6]),
                           o[7]);
      const V sr = hn::Sub(hn::Sub(hn::Add(hn::Sub(hn::Add(hn::Add(hn::Sub(o[0], o[1]), o[2]), o[3]), o[4]), o[5]), o[6]),
                           o[7]);
      V pin, pin_r;
      if (count == kL) {
        pin = hn::LoadU(d, in_l + i);
        pin_r = hn::LoadU(d, in_r + i);
        if (r.cut) {
          // The tail against the reflections in vectors (post's arithmetic; std::min as its
          // comparison), the sections after.
          const V e = hn::LoadU(d, r.early + i), two = hn::Set(d, 2.0f);
          const V a = hn::Mul(two, hn::Sub(one, e)), b = hn::Mul(two, e);
          const V tail = hn::IfThenElse(hn::Lt(one, a), one, a);
          const V refl = hn::Mul(hn::Set(d, early_level), hn::IfThenElse(hn::Lt(one, b), one, b));
          const V hg = hn::Set(d, half_gain);
          CutPair::Put(hn::Mul(hg, hn::Add(hn::Mul(sl, tail), hn::Mul(hn::LoadU(d, r.el + i), refl))),
                       hn::Mul(hg, hn::Add(hn::Mul(sr, tail), hn::Mul(hn::LoadU(d, r.er + i), refl))), pend);
        } else {
          hn::StoreU(sl, d, tl + i);
          hn::StoreU(sr, d, tr + i);
        }
      } else {
        HWY_ALIGN float a[kL] = {}, b[kL] = {};
        std::copy(in_l + i, in_l + i + count, a);
        std::copy(in_r + i, in_r + i + count, b);
        pin = hn::Load(d, a);
        pin_r = hn::Load(d, b);
        hn::Store(sl, d, a);
        hn::Store(sr, d, b);
        std::copy(a, a + count, tl + i);
        std::copy(b, b + count, tr + i);
      }
      if (count == kL && wi + kL <= n_len) {
#pragma GCC unroll 8
        for (size_t j = 0; j < kN; ++j)
          hn::StoreU(Flush(hn::Sub(hn::Add((j & 1) == 0 ? pin : pin_r, o[j]), sum), tiny), d, lines + j * n_len + wi);
      } else {
        for (size_t j = 0; j < kN; ++j)
          WriteSpan(d, lines + j * n_len, n_len, wi,
                    Flush(hn::Sub(hn::Add((j & 1) == 0 ? pin : pin_r, o[j]), sum), tiny), count);
      }
      if (r.cut) {
        if (count == kL) {
          pending = true;
          pending_at = i;
        } else {
          cuts.Store(cut_l, cut_r);
          cuts_out = true;
          post(i, count);
        }
      }
    }
    wi += uint32_t(kL);
    while (wi >= n_len) wi -= n_len;
  }
  if (pending) run_pending();
  if (!cuts_out) cuts.Store(cut_l, cut_r);
  for (size_t k = 0; k < kK; ++k) damp[k] = Flush(damp[k], tiny);
  const uint32_t w = uint32_t((uint64_t(w0) + m) % n_len);
  if (r.cut) {
    r.cut[0] = cut_l;
    r.cut[1] = cut_r;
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

void RunNetwork(NetworkRun& r, float* tl, float* tr, uint32_t m) {
  r.nested ? RunNetworkT<true>(r, tl, tr, m) : RunNetworkT<false>(r, tl, tr, m);
}

// One all-pass diffuser over n samples at one fixed delay d of at least n samples: every read
// comes from samples written before the run, so the reads, the all-pass steps and the writes each
// run over the whole run in vectors.
void Diffuse(float* b, uint32_t len, uint32_t w, float d, float g, float* p, uint32_t n) {
  HWY_ALIGN float r[kMaxRun];
  const uint32_t di = uint32_t(d);
  common::HWY_NAMESPACE::ReadRun(b, len, w, di, d - float(di), r, n);
  const hn::ScalableTag<float> dv;
  const size_t lanes = hn::Lanes(dv);
  const auto vg = hn::Set(dv, g), tiny = hn::Set(dv, 1e-20f);
  uint32_t k = 0;
  while (k < n) {
    const uint32_t run = std::min(n - k, len - w);
    uint32_t q = 0;
    for (; q + lanes <= run; q += uint32_t(lanes)) {
      const auto rv = hn::LoadU(dv, r + k + q);
      const auto v = hn::Add(hn::LoadU(dv, p + k + q), hn::Mul(vg, rv));
      const auto vf = hn::IfThenZeroElse(hn::Lt(hn::Abs(v), tiny), v);
      hn::StoreU(vf, dv, b + w + q);
      hn::StoreU(hn::Sub(rv, hn::Mul(vg, vf)), dv, p + k + q);
    }
    for (; q < run; ++q) {
      const float v0 = p[k + q] + g * r[k + q];
      const float v = std::fabs(v0) < 1e-20f ? 0.0f : v0;
      b[w + q] = v;
      p[k + q] = r[k + q] - g * v;
    }
    k += run;
    w += run;
    if (w == len) w = 0;
  }
}

// The four all-pass diffusers of both channels in turn (stage s of channel c on lines[4 c + s] at
// delay d[4 c + s], each at least n samples) over n samples of p[c], in one call. Where no
// stage's reads [i1 - 1, i1 + n) or writes [w, w + n) wrap or meet, a channel's four stages run
// in one pass, each vector of samples through all four in turn (the stages' lines are apart, so
// each element takes the same steps in the same order); else each stage as Diffuse.
void DiffuseChain(float* const* lines, uint32_t len, uint32_t w, const float* d, float g, float* p0, float* p1,
                  uint32_t n) {
  using DS = hn::ScalableTag<float>;
  const DS dv;
  const size_t lanes = hn::Lanes(dv);
  const auto vg = hn::Set(dv, g), tiny = hn::Set(dv, 1e-20f), one = hn::Set(dv, 1.0f);
  for (int c = 0; c < 2; ++c) {
    float* const p = c == 0 ? p0 : p1;
    const float* from[4];
    float* to[4];
    float df[4], dg[4];
    bool one_pass = w + n <= len;
    for (int s = 0; s < 4; ++s) {
      float* const b = lines[4 * c + s];
      const float dl = d[4 * c + s];
      const uint32_t di = uint32_t(dl);
      df[s] = dl - float(di);
      dg[s] = 1.0f - df[s];
      uint32_t i1 = w + len - di;
      if (i1 >= len) i1 -= len;
      one_pass = one_pass && i1 >= 1 && i1 + n <= len && (i1 + n <= w || w + n < i1);
      from[s] = b + i1;
      to[s] = b + w;
    }
    if (!one_pass) {
      for (int s = 0; s < 4; ++s) Diffuse(lines[4 * c + s], len, w, d[4 * c + s], g, p, n);
      continue;
    }
    decltype(hn::Zero(dv)) vdf[4], vdg[4];
    for (int s = 0; s < 4; ++s) {
      vdf[s] = hn::Set(dv, df[s]);
      vdg[s] = hn::Sub(one, vdf[s]);
    }
    uint32_t k = 0;
    for (; k + lanes <= n; k += uint32_t(lanes)) {
      auto pv = hn::LoadU(dv, p + k);
      for (int s = 0; s < 4; ++s) {
        const auto rv =
            hn::Add(hn::Mul(hn::LoadU(dv, from[s] - 1 + k), vdf[s]), hn::Mul(hn::LoadU(dv, from[s] + k), vdg[s]));
        const auto v0 = hn::Add(pv, hn::Mul(vg, rv));
        const auto v = hn::IfThenZeroElse(hn::Lt(hn::Abs(v0), tiny), v0);
        hn::StoreU(v, dv, to[s] + k);
        pv = hn::Sub(rv, hn::Mul(vg, v));
      }
      hn::StoreU(pv, dv, p + k);
    }
    for (; k < n; ++k)
      for (int s = 0; s < 4; ++s) {
        const float rk = (from[s] - 1)[k] * df[s] + from[s][k] * dg[s];
        const float v0 = p[k] + g * rk;
        const float v = std::fabs(v0) < 1e-20f ? 0.0f : v0;
        to[s][k] = v;
        p[k] = rk - g * v;
      }
  }
}

// The classic all-passes of one channel in turn over n samples of acc, each line (lines[q], len[q]
// long, at pos[q], advanced) at least n long: a step reads the value written one length ago,
// so every read of the run comes from before it and each all-pass runs over the run in vectors.
void AllpassChain(float* const* lines, const uint32_t* len, uint32_t* pos, size_t count, float* acc, uint32_t n) {
  const D dv;
  const V half = hn::Set(dv, 0.5f), tiny = hn::Set(dv, 1e-20f);
  for (size_t q = 0; q < count; ++q) {
    float* const b = lines[q];
    const uint32_t size = len[q];
    uint32_t at = pos[q];
    for (uint32_t k = 0; k < n;) {
      const uint32_t run = std::min(n - k, size - at);
      uint32_t i = 0;
      for (; i + kL <= run; i += uint32_t(kL)) {
        const V v = hn::LoadU(dv, b + at + i), x = hn::LoadU(dv, acc + k + i);
        hn::StoreU(Flush(hn::Add(x, hn::Mul(half, v)), tiny), dv, b + at + i);
        hn::StoreU(hn::Sub(v, x), dv, acc + k + i);
      }
      for (; i < run; ++i) {
        const float v = b[at + i], x = acc[k + i];
        const float y = x + 0.5f * v;
        b[at + i] = std::fabs(y) < 1e-20f ? 0.0f : y;
        acc[k + i] = v - x;
      }
      k += run;
      at += run;
      if (at == size) at = 0;
    }
    pos[q] = at;
  }
}

// The classic algorithm's sixteen feedback combs (eight a channel) side by side in vector lanes
// over n samples, every comb at least n long: each reads the sample it wrote one length ago, so
// all reads come first (into rows of sixteen), then the damping stores and writes run sample by
// sample, both channels' recursions interleaved, then the writes go back.
void RunCombs(float* const* lines, const uint32_t* len, uint32_t* pos, float* store, const float* z, float damp,
              float room, float* sum_l, float* sum_r, uint32_t n) {
  constexpr size_t kC = 2 * NetworkRun::kLines;
  constexpr size_t kV = kC / kL;
  HWY_ALIGN float rows[kMaxRun * kC], writes[kMaxRun * kC];
  for (size_t j = 0; j < kC; ++j) {
    const float* b = lines[j];
    for (uint32_t k = 0, at = pos[j]; k < n; at = 0) {
      const uint32_t run = std::min(n - k, len[j] - at);
      for (uint32_t q = 0; q < run; ++q) rows[(k + q) * kC + j] = b[at + q];
      k += run;
    }
  }
  const D d;
  const V keep = hn::Set(d, 1.0f - damp), vd = hn::Set(d, damp), vr = hn::Set(d, room), tiny = hn::Set(d, 1e-20f);
  // st holds each store before its flush: where that flush gives 0, the next step is the input
  // term alone (0 damp adds nothing), so the flush's comparison stays off the recursion.
  V st[kV];
  for (size_t k = 0; k < kV; ++k) st[k] = hn::LoadU(d, store + k * kL);
  for (uint32_t i = 0; i < n; ++i) {
    const V in = hn::Set(d, z[i]);
    for (size_t k = 0; k < kV; ++k) {
      const V x = hn::Mul(hn::Load(d, rows + i * kC + k * kL), keep);
      st[k] = hn::IfThenElse(hn::Lt(hn::Abs(st[k]), tiny), x, hn::Add(x, hn::Mul(st[k], vd)));
      hn::Store(Flush(hn::Add(in, hn::Mul(Flush(st[k], tiny), vr)), tiny), d, writes + i * kC + k * kL);
    }
  }
  for (size_t k = 0; k < kV; ++k) hn::StoreU(Flush(st[k], tiny), d, store + k * kL);
  constexpr size_t kHalf = NetworkRun::kLines;
  for (uint32_t i = 0; i < n; ++i) {
    float l = 0.0f, r = 0.0f;
    for (size_t j = 0; j < kHalf; ++j) {
      l += rows[i * kC + j];
      r += rows[i * kC + kHalf + j];
    }
    sum_l[i] = l;
    sum_r[i] = r;
  }
  for (size_t j = 0; j < kC; ++j) {
    float* b = lines[j];
    uint32_t at = pos[j];
    for (uint32_t k = 0; k < n;) {
      const uint32_t run = std::min(n - k, len[j] - at);
      for (uint32_t q = 0; q < run; ++q) b[at + q] = writes[(k + q) * kC + j];
      k += run;
      at += run;
      if (at == len[j]) at = 0;
    }
    pos[j] = at;
  }
}

// The reads of line b at one fixed delay d over n samples from write index w.
void ReadStill(const float* b, uint32_t len, uint32_t w, float d, float* out, uint32_t n) {
  const uint32_t di = uint32_t(d);
  common::HWY_NAMESPACE::ReadRun(b, len, w, di, d - float(di), out, n);
}

// The stateless output stages of a chunk, in vectors: the same arithmetic sample by sample.
// std::min(a, b) and std::max(a, b) are written as their comparisons, so that a value that is
// not a number goes where they send it.
namespace stages {
using DS = hn::ScalableTag<float>;
using VS = hn::Vec<DS>;
HWY_INLINE VS MinOf(VS a, VS b) { return hn::IfThenElse(hn::Lt(b, a), b, a); }
HWY_INLINE VS MaxOf(VS a, VS b) { return hn::IfThenElse(hn::Lt(a, b), b, a); }
}  // namespace stages

void WidthMix(float* tl, float* tr, const float* width, float scale, uint32_t n) {
  using namespace stages;
  const DS d;
  const size_t lanes = hn::Lanes(d);
  const VS half = hn::Set(d, 0.5f), vs = hn::Set(d, scale);
  uint32_t k = 0;
  for (; k + lanes <= n; k += uint32_t(lanes)) {
    const VS wl = hn::LoadU(d, tl + k), wr = hn::LoadU(d, tr + k), hw = hn::Mul(half, hn::LoadU(d, width + k));
    const VS keep = hn::Add(half, hw), take = hn::Sub(half, hw);
    hn::StoreU(hn::Mul(vs, hn::Add(hn::Mul(wl, keep), hn::Mul(wr, take))), d, tl + k);
    hn::StoreU(hn::Mul(vs, hn::Add(hn::Mul(wr, keep), hn::Mul(wl, take))), d, tr + k);
  }
  for (; k < n; ++k) {
    const float wl = tl[k], wr = tr[k], w = width[k];
    tl[k] = scale * (wl * (0.5f + 0.5f * w) + wr * (0.5f - 0.5f * w));
    tr[k] = scale * (wr * (0.5f + 0.5f * w) + wl * (0.5f - 0.5f * w));
  }
}

void WetMix(float* xl, float* xr, const float* tl, const float* tr, const float* mix, float g, float* pk, float* wp,
            uint32_t n) {
  using namespace stages;
  const DS d;
  const size_t lanes = hn::Lanes(d);
  const VS vg = hn::Set(d, g), one = hn::Set(d, 1.0f), tiny = hn::Set(d, 1e-20f);
  uint32_t k = 0;
  for (; k + lanes <= n; k += uint32_t(lanes)) {
    const VS l = hn::LoadU(d, xl + k), r = hn::LoadU(d, xr + k);
    hn::StoreU(MaxOf(hn::Abs(l), hn::Abs(r)), d, pk + k);
    const VS a = hn::Mul(hn::LoadU(d, tl + k), vg), b = hn::Mul(hn::LoadU(d, tr + k), vg);
    const VS wet_l = hn::IfThenZeroElse(hn::Lt(hn::Abs(a), tiny), a), wet_r = hn::IfThenZeroElse(hn::Lt(hn::Abs(b), tiny), b);
    hn::StoreU(MaxOf(hn::Abs(wet_l), hn::Abs(wet_r)), d, wp + k);
    const VS m = hn::LoadU(d, mix + k), dry = hn::Sub(one, m);
    hn::StoreU(hn::Add(hn::Mul(wet_l, m), hn::Mul(l, dry)), d, xl + k);
    hn::StoreU(hn::Add(hn::Mul(wet_r, m), hn::Mul(r, dry)), d, xr + k);
  }
  for (; k < n; ++k) {
    pk[k] = std::max(std::fabs(xl[k]), std::fabs(xr[k]));
    const float a = tl[k] * g, b = tr[k] * g;
    const float wet_l = std::fabs(a) < 1e-20f ? 0.0f : a, wet_r = std::fabs(b) < 1e-20f ? 0.0f : b;
    wp[k] = std::max(std::fabs(wet_l), std::fabs(wet_r));
    const float m = mix[k];
    xl[k] = wet_l * m + xl[k] * (1.0f - m);
    xr[k] = wet_r * m + xr[k] * (1.0f - m);
  }
}

}  // namespace dsp::space::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::space {

HWY_EXPORT(RunNetwork);
HWY_EXPORT(Diffuse);
HWY_EXPORT(DiffuseChain);
HWY_EXPORT(ReadStill);
HWY_EXPORT(RunCombs);
HWY_EXPORT(AllpassChain);
HWY_EXPORT(WidthMix);
HWY_EXPORT(WetMix);

void width_mix(float* tl, float* tr, const float* width, float scale, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(WidthMix)(tl, tr, width, scale, n);
}

void wet_mix(float* xl, float* xr, const float* tl, const float* tr, const float* mix, float g, float* pk, float* wp,
             uint32_t n) {
  HWY_DYNAMIC_DISPATCH(WetMix)(xl, xr, tl, tr, mix, g, pk, wp, n);
}

void run_combs(float* const* lines, const uint32_t* len, uint32_t* pos, float* store, const float* z, float damp,
               float room, float* sum_l, float* sum_r, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(RunCombs)(lines, len, pos, store, z, damp, room, sum_l, sum_r, n);
}

void allpass_chain(float* const* lines, const uint32_t* len, uint32_t* pos, size_t count, float* acc, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(AllpassChain)(lines, len, pos, count, acc, n);
}

void read_still(const float* b, uint32_t len, uint32_t w, float d, float* out, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(ReadStill)(b, len, w, d, out, n);
}

void diffuse_chain(float* const* lines, uint32_t len, uint32_t w, const float* d, float g, float* p0, float* p1,
                   uint32_t n) {
  HWY_DYNAMIC_DISPATCH(DiffuseChain)(lines, len, w, d, g, p0, p1, n);
}

void diffuse(float* b, uint32_t len, uint32_t w, float d, float g, float* p, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(Diffuse)(b, len, w, d, g, p, n);
}

void run_network(NetworkRun& r, float* tl, float* tr, uint32_t m) { HWY_DYNAMIC_DISPATCH(RunNetwork)(r, tl, tr, m); }

}  // namespace dsp::space
#endif
