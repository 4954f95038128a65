// `Pcm::read_run`: runs of positions interpolated side by side. Highway compiles this file once
// per vector target and dispatches at run time; every target gives the floats of `read_pair`
// (plain multiplies and adds in its order, no fused steps).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/tamblo/pcm_run.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/dsp/tamblo/pcm.h"

#ifndef KST_TAMBLO_PCM_RUN_ONCE
#define KST_TAMBLO_PCM_RUN_ONCE
namespace dsp::tamblo::pcm {

// The positions interpolated together, and the frames they may span to share one conversion to
// floats (any pitch up to about seven times the sample's rate).
inline constexpr size_t kRunPositions = 64;
inline constexpr size_t kRunSpan = 8 * kRunPositions;

}  // namespace dsp::tamblo::pcm
#endif

HWY_BEFORE_NAMESPACE();
namespace dsp::tamblo::pcm::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DD = hn::ScalableTag<double>;
using DI = hn::Rebind<int32_t, DD>;  // one int32 per double lane
using DH = hn::Rebind<float, DD>;    // one float per double lane
using DF = hn::ScalableTag<float>;
using DIF = hn::RebindToSigned<DF>;  // one int32 per float lane

// The Catmull-Rom value at fraction t from the taps a .. d, in the order of `Pcm::interpolate`.
HWY_INLINE hn::Vec<DF> CatmullRom(DF d, hn::Vec<DF> a, hn::Vec<DF> b, hn::Vec<DF> c, hn::Vec<DF> e,
                                  hn::Vec<DF> t) {
  const auto half = hn::Set(d, 0.5f);
  const auto slope = hn::Mul(half, hn::Sub(c, a));
  const auto curve = hn::Sub(hn::Add(hn::Sub(a, hn::Mul(hn::Set(d, 2.5f), b)), hn::Mul(hn::Set(d, 2.0f), c)),
                             hn::Mul(half, e));
  const auto cubic = hn::Add(hn::Mul(hn::Set(d, 1.5f), hn::Sub(b, c)), hn::Mul(half, hn::Sub(e, a)));
  return hn::Add(b, hn::Mul(t, hn::Add(slope, hn::Mul(t, hn::Add(curve, hn::Mul(t, cubic))))));
}

// xs[k] = the float of frame lo + k of a stored channel, for k <= hi - lo: block by block, one
// scale per block.
HWY_INLINE void FramesAsFloats(const int16_t* s, const float* sc, size_t lo, size_t hi, float* xs) {
  const DF df;
  const hn::Rebind<int16_t, DF> d16;
  const DIF di;
  const size_t lanes = hn::Lanes(df);
  for (size_t i = lo; i <= hi;) {
    const size_t stop = std::min(hi + 1, (i / Pcm::kBlock + 1) * Pcm::kBlock);
    const float scale = sc[i / Pcm::kBlock];
    const auto vs = hn::Set(df, scale);
    float* x = xs + (i - lo);
    const int16_t* v = s + i;
    const size_t m = stop - i;
    size_t k = 0;
    for (; k + lanes <= m; k += lanes)
      hn::StoreU(hn::Mul(vs, hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d16, v + k)))), df, x + k);
    for (; k < m; ++k) x[k] = scale * float(v[k]);
    i = stop;
  }
}

// One run of m <= kRunPositions positions into left and right (right only for a stereo sample).
// Answers false, having written nothing, when a position lies outside the inner range (1 up to
// frames - 2) or the run spans more than kRunSpan frames: the caller reads those another way.
bool ReadRunInner(const Pcm& p, const double* pos, size_t m, float* left, float* right) {
  const DD dd;
  const DI di;
  const DH dh;
  const DF df;
  const DIF dif;
  const size_t nd = hn::Lanes(dd), nf = hn::Lanes(df);
  // The positions padded to whole vectors with the last one, which leaves the range unchanged.
  HWY_ALIGN double at[kRunPositions];
  std::copy_n(pos, m, at);
  std::fill(at + m, at + kRunPositions, pos[m - 1]);
  HWY_ALIGN int32_t c[kRunPositions];
  HWY_ALIGN float t[kRunPositions];
  const auto one = hn::Set(dd, 1.0), upper = hn::Set(dd, double(int64_t(p.frames)) - 2.0);
  auto inside = hn::Ge(one, one);
  auto lo_pos = hn::Set(dd, std::numeric_limits<double>::infinity());
  auto hi_pos = hn::Zero(dd);
  for (size_t k = 0; k < kRunPositions; k += nd) {
    const auto x = hn::Load(dd, at + k);
    inside = hn::And(inside, hn::And(hn::Ge(x, one), hn::Lt(x, upper)));
    lo_pos = hn::Min(lo_pos, x);
    hi_pos = hn::Max(hi_pos, x);
    // Inside the range the truncation is the floor, and the fraction that of `read_pair`.
    const auto ci = hn::DemoteTo(di, hn::IfThenElse(hn::Ge(x, one), x, one));
    hn::Store(ci, di, c + k);
    hn::Store(hn::DemoteTo(dh, hn::Sub(x, hn::PromoteTo(dd, ci))), dh, t + k);
  }
  if (!hn::AllTrue(dd, inside)) return false;
  const size_t lo = size_t(hn::GetLane(hn::MinOfLanes(dd, lo_pos))) - 1;
  const size_t hi = size_t(hn::GetLane(hn::MaxOfLanes(dd, hi_pos))) + 2;
  if (hi - lo >= kRunSpan) return false;

  // How each vector of positions takes its four taps from the run's frames: one frame apart
  // each (a pitch of one at the sample's rate), as four plain loads; within two vectors' width of
  // frames (pitches up to about 1.8), by lane lookups in two loaded vectors; otherwise each
  // position's four taps copied side by side (one 16-byte move) and taken apart into four
  // vectors of taps. No gathers, which are slow on many cores.
  enum Way : uint8_t { kApart, kWindow, kOneApart };
  HWY_ALIGN float xs[kRunSpan + 4 + 2 * hn::MaxLanes(df)];
  HWY_ALIGN float taps[4 * kRunPositions];
  HWY_ALIGN float tail[kRunPositions];
  Way way[kRunPositions];
  int32_t from[kRunPositions];
  const int32_t first = int32_t(lo + 1);
  const auto iota = hn::Iota(dif, 0);
  for (size_t k = 0; k < m; k += nf) {
    const auto ck = hn::Load(dif, c + k);
    const int32_t c_lo = hn::GetLane(hn::MinOfLanes(dif, ck)), c_hi = hn::GetLane(hn::MaxOfLanes(dif, ck));
    from[k] = c_lo - first;
    way[k] = hn::AllTrue(dif, hn::Eq(ck, hn::Add(hn::Set(dif, c[k]), iota))) ? kOneApart
             : c_hi - c_lo + 3 < int32_t(2 * nf)                              ? kWindow
                                                                              : kApart;
  }
  // The lookups' second vector may reach past the run's last frame: those lanes are never
  // chosen, and hold zeros.
  const size_t frames_in = hi - lo + 1;
  std::fill_n(xs + frames_in, 2 * nf + 4, 0.0f);
  for (size_t ch = 0; ch < std::min<size_t>(p.channels, 2); ++ch) {
    FramesAsFloats(p.samples.data() + ch * p.frames, p.scales.data() + ch * p.blocks, lo, hi, xs);
    float* out = ch == 0 ? left : right;
    for (size_t k = 0; k < m; k += nf) {
      hn::Vec<DF> a, b, cc, e;
      if (way[k] == kOneApart) {
        const float* x = xs + from[k];
        a = hn::LoadU(df, x);
        b = hn::LoadU(df, x + 1);
        cc = hn::LoadU(df, x + 2);
        e = hn::LoadU(df, x + 3);
      } else if (way[k] == kWindow) {
        const float* x = xs + from[k];
        const auto w0 = hn::LoadU(df, x), w1 = hn::LoadU(df, x + nf);
        const auto at = hn::Sub(hn::Load(dif, c + k), hn::Set(dif, from[k] + first));
        const auto lane_mask = hn::Set(dif, int32_t(nf - 1)), width = hn::Set(dif, int32_t(nf));
        auto tap = [&](int32_t j) {
          const auto i = hn::Add(at, hn::Set(dif, j));
          const auto idx = hn::IndicesFromVec(df, hn::And(i, lane_mask));
          return hn::IfThenElse(hn::RebindMask(df, hn::Lt(i, width)), hn::TableLookupLanes(w0, idx),
                                hn::TableLookupLanes(w1, idx));
        };
        a = tap(0);
        b = tap(1);
        cc = tap(2);
        e = tap(3);
      } else {
        for (size_t j = k; j < k + nf; ++j) std::memcpy(taps + 4 * j, xs + (c[j] - first), 4 * sizeof(float));
        hn::LoadInterleaved4(df, taps + 4 * k, a, b, cc, e);
      }
      const auto v = CatmullRom(df, a, b, cc, e, hn::Load(df, t + k));
      if (k + nf <= m) {
        hn::StoreU(v, df, out + k);
      } else {
        hn::Store(v, df, tail);
        std::copy_n(tail, m - k, out + k);
      }
    }
  }
  return true;
}

}  // namespace dsp::tamblo::pcm::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::tamblo::pcm {

HWY_EXPORT(ReadRunInner);

void Pcm::read_run(const double* positions, size_t n, float* left, float* right) const noexcept {
  // Lanes hold frame numbers as 32-bit integers.
  const bool lanes_fit = frames < size_t(std::numeric_limits<int32_t>::max()) - 8;
  if (channels == 0 || frames < 4 || !lanes_fit) {
    for (size_t k = 0; k < n; ++k) read_pair(positions[k], left[k], right[k]);
    return;
  }
  for (size_t at = 0; at < n; at += kRunPositions) {
    const size_t m = std::min(kRunPositions, n - at);
    const double* pos = positions + at;
    float* l = left + at;
    float* r = right + at;
    if (HWY_DYNAMIC_DISPATCH(ReadRunInner)(*this, pos, m, l, r)) {
      if (channels == 1) std::copy_n(l, m, r);
      continue;
    }
    // A run near an end of the sample or a wide one: position by position.
    for (size_t k = 0; k < m; ++k) read_pair(pos[k], l[k], r[k]);
  }
}

}  // namespace dsp::tamblo::pcm
#endif
