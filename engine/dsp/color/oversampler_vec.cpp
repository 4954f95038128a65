// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/color/oversampler_vec.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/color/oversampler_vec.h"

#include <algorithm>
#include <cstring>

#include "engine/dsp/common/cascade.h"

// The helpers every target shares, compiled once.
#ifndef KST_OVERSAMPLER_VEC_HELPERS
#define KST_OVERSAMPLER_VEC_HELPERS
namespace dsp::color {
namespace {

// A chain's inputs for steps [t0, t1) into out[0], out[stride], ...: a stuffed chain's steps
// between samples take 0 + 1e-20, which is 1e-20.
inline void feed(const OversamplerChain& c, uint32_t f, uint32_t t0, uint32_t t1, float* out, uint32_t stride) {
  if (c.stuffed) {
    for (uint32_t t = t0; t < t1; ++t) out[stride * (t - t0)] = 1e-20f;
    for (uint32_t i = (t0 + f - 1) / f; f * i < t1; ++i) out[stride * (f * i - t0)] = c.src[i] * float(f) + 1e-20f;
  } else {
    for (uint32_t t = t0; t < t1; ++t) out[stride * (t - t0)] = c.src[t] + 1e-20f;
  }
}

inline void pick(const OversamplerChain& c, uint32_t n, uint32_t f) {
  if (c.pick)
    for (uint32_t i = 0; i < n; ++i) c.pick[i] = c.dst[f * i];
}

}  // namespace
}  // namespace dsp::color
#endif

HWY_BEFORE_NAMESPACE();
namespace dsp::color::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
using DF = hn::Full512<float>;
using VF = hn::Vec<DF>;

constexpr int kLast = kOversamplerSections - 1;  // the lane of a chain's last section
constexpr int kSecond = 9;                        // the first lane of the second chain of a pair
constexpr uint32_t kTile = 64;                    // steps between moves of the outputs

// Two chains in one vector: coefficients and states by lane, and the outputs of the last step.
struct Pair {
  VF b0, b1, b2, a1, a2, s1, s2, y;
};

// Lane l holds section l of chain a (l < 6) or section l - 9 of chain b (9 <= l < 15); the other
// lanes are identity sections whose values are never read.
inline int section_of(int lane) {
  if (lane < kOversamplerSections) return lane;
  return lane >= kSecond && lane < kSecond + kOversamplerSections ? lane - kSecond : -1;
}

HWY_INLINE Pair Gather(const Biquad* a, const Biquad* b) {
  const DF d;
  HWY_ALIGN float v[7][16];
  for (int l = 0; l < 16; ++l) {
    const int k = section_of(l);
    const Biquad q = k < 0 ? Biquad{} : l < kSecond ? a[k] : b[k];
    v[0][l] = q.b0, v[1][l] = q.b1, v[2][l] = q.b2, v[3][l] = q.a1, v[4][l] = q.a2, v[5][l] = q.s1, v[6][l] = q.s2;
  }
  return {hn::Load(d, v[0]), hn::Load(d, v[1]), hn::Load(d, v[2]), hn::Load(d, v[3]),
          hn::Load(d, v[4]), hn::Load(d, v[5]), hn::Load(d, v[6]), hn::Zero(d)};
}

HWY_INLINE void Scatter(VF s1, VF s2, Biquad* a, Biquad* b) {
  const DF d;
  HWY_ALIGN float v1[16], v2[16];
  hn::Store(s1, d, v1);
  hn::Store(s2, d, v2);
  for (int l = 0; l < 16; ++l) {
    const int k = section_of(l);
    if (k < 0) continue;
    Biquad& q = l < kSecond ? a[k] : b[k];
    q.s1 = v1[l];
    q.s2 = v2[l];
  }
}

// One step of a pair: the new samples enter the first lanes (`in` holds the first chain's and
// the second chain's), every other lane takes its left neighbour's last output, and every lane
// ticks as `Biquad::tick` does. With kMasked only the lanes set in `live` keep their new state.
// The outputs go to `row`, from where the caller takes the last lanes.
template <bool kMasked, class M>
HWY_INLINE void Step(const Pair& c, VF& y, VF& s1, VF& s2, const float* in, __m512i shift, const M& live,
                     float* row) {
  const DF d;
  const hn::Repartition<uint64_t, DF> d64;
  uint64_t pair;
  std::memcpy(&pair, in, sizeof pair);
  const VF fresh = hn::BitCast(d, hn::Set(d64, pair));  // even lanes the first chain's sample
  // One two-source permute (Highway of this version has none): lanes 0 and 9 from `fresh`.
  const VF x{_mm512_permutex2var_ps(y.raw, shift, fresh.raw)};
  const VF yn = hn::Add(hn::Mul(c.b0, x), s1);
  const VF n1 = hn::Add(hn::Sub(hn::Mul(c.b1, x), hn::Mul(c.a1, yn)), s2);
  const VF n2 = hn::Sub(hn::Mul(c.b2, x), hn::Mul(c.a2, yn));
  y = yn;
  if constexpr (kMasked) {
    s1 = hn::IfThenElse(live, n1, s1);
    s2 = hn::IfThenElse(live, n2, s2);
  } else {
    s1 = n1;
    s2 = n2;
  }
  hn::Store(yn, d, row);
}

// The inputs of a pair for steps [t0, t1) side by side (first chain, second chain), zeros from
// step `fed` on.
void FeedPair(const OversamplerChain* ch, uint32_t f, uint32_t t0, uint32_t fed, uint32_t t1, float* in) {
  const DF d;
  const size_t lanes = hn::Lanes(d);
  const VF eps = hn::Set(d, 1e-20f);
  if (ch[0].stuffed && ch[1].stuffed) {
    // 1e-20 everywhere, then the samples at their steps.
    for (uint32_t k = 0; t0 + k / 2 < fed; k += uint32_t(lanes)) hn::Store(eps, d, in + k);
    const float g = float(f);
    for (uint32_t i = (t0 + f - 1) / f; f * i < fed; ++i) {
      in[2 * (f * i - t0)] = ch[0].src[i] * g + 1e-20f;
      in[2 * (f * i - t0) + 1] = ch[1].src[i] * g + 1e-20f;
    }
  } else {
    uint32_t t = t0;
    if (!ch[0].stuffed && !ch[1].stuffed)
      for (; t + lanes <= fed; t += uint32_t(lanes))
        hn::StoreInterleaved2(hn::Add(hn::LoadU(d, ch[0].src + t), eps), hn::Add(hn::LoadU(d, ch[1].src + t), eps),
                              d, in + 2 * (t - t0));
    if (t < fed)
      for (int c = 0; c < 2; ++c) feed(ch[c], f, t, fed, in + 2 * (t - t0) + c, 2);
  }
  for (uint32_t u = std::max(t0, fed); u < t1; ++u) in[2 * (u - t0)] = in[2 * (u - t0) + 1] = 0.0f;
}

// K pairs (1 or 2) over F n + 5 steps, in tiles: the tile's inputs side by side first, then its
// steps.
// The sections' recursion sets the pace; the loads and stores of each step go beside it.
template <int K>
void RunPairs(const OversamplerChain* chains, uint32_t n, uint32_t f) {
  const DF d;
  const Pair c0 = Gather(chains[0].sections, chains[1].sections);
  const Pair c1 = K == 2 ? Gather(chains[2].sections, chains[3].sections) : c0;
  VF y0 = c0.y, s10 = c0.s1, s20 = c0.s2, y1 = c1.y, s11 = c1.s1, s21 = c1.s2;
  // Lane l takes lane l - 1's last output, lanes 0 and 9 the new samples (index 16 + l: lane l
  // of the second source).
  const __m512i shift = _mm512_setr_epi32(16, 0, 1, 2, 3, 4, 5, 6, 7, 16 + kSecond, 9, 10, 11, 12, 13, 14);
  HWY_ALIGN float lane_section[16];
  for (int l = 0; l < 16; ++l) lane_section[l] = float(section_of(l) < 0 ? l : section_of(l));
  const VF section = hn::Load(d, lane_section);
  const uint32_t len = n * f, steps = len + kLast;
  const VF total = hn::Set(d, float(len));
  float* dst[4] = {chains[0].dst, chains[1].dst, K == 2 ? chains[2].dst : nullptr, K == 2 ? chains[3].dst : nullptr};

  HWY_ALIGN float in[2][2 * kTile + 16];  // room for whole vectors
  // Each step's outputs as a row; the loads that move the last lanes out run on the load ports,
  // beside the arithmetic, where lane extracts would take the vector ports.
  HWY_ALIGN float rows[2][16 * kTile];
  // Step t's last lanes hold the outputs of sample t - 5.
  auto take = [&](uint32_t t, uint32_t r) {
    const uint32_t s = t - kLast;
    dst[0][s] = rows[0][16 * r + kLast];
    dst[1][s] = rows[0][16 * r + kSecond + kLast];
    if constexpr (K == 2) {
      dst[2][s] = rows[1][16 * r + kLast];
      dst[3][s] = rows[1][16 * r + kSecond + kLast];
    }
  };
  for (uint32_t t0 = 0; t0 < steps; t0 += kTile) {
    const uint32_t t1 = std::min(steps, t0 + kTile);
    const uint32_t fed = std::min(t1, len);  // steps of the tile that take a sample
    FeedPair(chains, f, t0, fed, t1, in[0]);
    if constexpr (K == 2) FeedPair(chains + 2, f, t0, fed, t1, in[1]);
    // During the first and the last steps only the lanes holding a sample keep their state.
    const uint32_t full_from = std::min(std::max(t0, uint32_t(kLast)), t1);
    const uint32_t full_to = std::max(std::min(t1, len), full_from);
    auto masked = [&](uint32_t t) {
      const VF tv = hn::Set(d, float(t));
      const auto live = hn::And(hn::Le(section, tv), hn::Lt(tv, hn::Add(section, total)));
      const uint32_t r = t - t0;
      Step<true>(c0, y0, s10, s20, in[0] + 2 * r, shift, live, rows[0] + 16 * r);
      if constexpr (K == 2) Step<true>(c1, y1, s11, s21, in[1] + 2 * r, shift, live, rows[1] + 16 * r);
      if (t >= uint32_t(kLast)) take(t, r);
    };
    for (uint32_t t = t0; t < full_from; ++t) masked(t);
    for (uint32_t t = full_from; t < full_to; ++t) {
      const uint32_t r = t - t0;
      Step<false>(c0, y0, s10, s20, in[0] + 2 * r, shift, hn::FirstN(d, 0), rows[0] + 16 * r);
      if constexpr (K == 2) Step<false>(c1, y1, s11, s21, in[1] + 2 * r, shift, hn::FirstN(d, 0), rows[1] + 16 * r);
      // The row of the step before: its store is long done.
      if (t > full_from) take(t - 1, r - 1);
    }
    if (full_to > full_from) take(full_to - 1, full_to - 1 - t0);
    for (uint32_t t = full_to; t < t1; ++t) masked(t);
  }
  Scatter(s10, s20, chains[0].sections, chains[1].sections);
  if constexpr (K == 2) Scatter(s11, s21, chains[2].sections, chains[3].sections);
  for (int c = 0; c < 2 * K; ++c) pick(chains[c], n, f);
}

// Two chains as one pair, four as two pairs; one chain takes the generic brigade.
bool Chains(const OversamplerChain* chains, int count, uint32_t n, uint32_t f) {
  if (count == 4) RunPairs<2>(chains, n, f);
  else if (count == 2) RunPairs<1>(chains, n, f);
  else return false;
  return true;
}
#else
// Narrower vectors: the generic cascades.
bool Chains(const OversamplerChain*, int, uint32_t, uint32_t) { return false; }
#endif

}  // namespace dsp::color::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::color {

HWY_EXPORT(Chains);

void oversampler_chains(const OversamplerChain* chains, int count, uint32_t n, uint32_t f) noexcept {
  if (n == 0) return;
  if (HWY_DYNAMIC_DISPATCH(Chains)(chains, count, n, f)) return;
  const uint32_t len = n * f;
  Biquad* sections[4] = {};
  float* io[4] = {};
  for (int c = 0; c < count; ++c) {
    feed(chains[c], f, 0, len, chains[c].dst, 1);
    sections[c] = chains[c].sections;
    io[c] = chains[c].dst;
  }
  if (count == 4) common::cascade_run4(sections, kOversamplerSections, io, len);
  else if (count == 1) common::cascade_run(sections[0], kOversamplerSections, io[0], len);
  else common::cascade_run2(sections[0], sections[1], kOversamplerSections, io[0], io[1], len);
  for (int c = 0; c < count; ++c) pick(chains[c], n, f);
}

}  // namespace dsp::color
#endif
