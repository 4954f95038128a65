#include "engine/dsp/common/cascade.h"

#include <cstring>

#include "engine/dsp/common/vector_clones.h"

namespace dsp::common {

namespace {

// Eight lanes as one generic vector: one AVX register, two SSE registers on baseline x86-64.
typedef float V __attribute__((vector_size(32)));
typedef int32_t M __attribute__((vector_size(32)));

// The sections of one chain by lane, and the outputs of the last step. Lanes past the chain's
// sections are identity sections whose values are never read.
struct Lanes {
  V b0, b1, b2, a1, a2, s1, s2, y;
};

inline void gather(Lanes& l, const Biquad* s, int count) {
  float v[7][kCascadeMax];
  for (int k = 0; k < kCascadeMax; ++k) {
    const Biquad q = k < count ? s[k] : Biquad{};
    v[0][k] = q.b0, v[1][k] = q.b1, v[2][k] = q.b2, v[3][k] = q.a1, v[4][k] = q.a2, v[5][k] = q.s1, v[6][k] = q.s2;
  }
  V* to[7] = {&l.b0, &l.b1, &l.b2, &l.a1, &l.a2, &l.s1, &l.s2};
  for (int i = 0; i < 7; ++i) std::memcpy(to[i], v[i], sizeof(V));
  l.y = V{};
}

inline void scatter(const Lanes& l, Biquad* s, int count) {
  for (int k = 0; k < count; ++k) {
    s[k].s1 = l.s1[k];
    s[k].s2 = l.s2[k];
  }
}

// One step of the brigade: `in` enters lane 0, lane k takes lane k - 1's last output, and every
// lane ticks as `Biquad::tick` does. With kMasked only the lanes set in `live` keep their new state.
template <bool kMasked>
__attribute__((always_inline)) inline void step(Lanes& l, float in, M live) {
  const V fresh = {in, in, in, in, in, in, in, in};
  const V x = __builtin_shuffle(l.y, fresh, M{8, 0, 1, 2, 3, 4, 5, 6});
  const V y = l.b0 * x + l.s1;
  const V s1 = l.b1 * x - l.a1 * y + l.s2;
  const V s2 = l.b2 * x - l.a2 * y;
  l.y = y;
  if constexpr (kMasked) {
    l.s1 = (V)(((M)s1 & live) | ((M)l.s1 & ~live));
    l.s2 = (V)(((M)s2 & live) | ((M)l.s2 & ~live));
  } else {
    l.s1 = s1;
    l.s2 = s2;
  }
}

// Lane k holds sample t - k at step t: live when 0 <= t - k < n.
inline M live_at(int32_t t, int32_t n) {
  const M lane = {0, 1, 2, 3, 4, 5, 6, 7};
  return (lane <= t) & (lane > t - n);
}

// `tap` >= 0 also writes the outputs of section `tap` to taps[c].
template <int kChains>
KST_VECTOR_CLONES void run(Biquad* const* sec, int count, float* const* io, uint32_t frames, int tap = -1,
                           float* const* taps = nullptr) {
  Lanes l[kChains];
  for (int c = 0; c < kChains; ++c) gather(l[c], sec[c], count);
  const int32_t n = int32_t(frames), last = count - 1, steps = n + last;
  const M all = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t t = 0;
  // Filling: the lanes past t hold no sample yet.
  for (; t < last && t < steps; ++t) {
    const M live = live_at(t, n);
    for (int c = 0; c < kChains; ++c) {
      step<true>(l[c], t < n ? io[c][t] : 0.0f, live);
      if (tap >= 0 && t >= tap && t - tap < n) taps[c][t - tap] = l[c].y[tap];
      if (t >= last) io[c][t - last] = l[c].y[last];
    }
  }
  // Full: every lane holds a sample.
  if (tap >= 0) {
    for (; t < n; ++t)
      for (int c = 0; c < kChains; ++c) {
        step<false>(l[c], io[c][t], all);
        taps[c][t - tap] = l[c].y[tap];
        io[c][t - last] = l[c].y[last];
      }
  }
  for (; t < n; ++t)
    for (int c = 0; c < kChains; ++c) {
      step<false>(l[c], io[c][t], all);
      io[c][t - last] = l[c].y[last];
    }
  // Draining: the lanes before t - n + 1 have passed on their last sample.
  for (; t < steps; ++t) {
    const M live = live_at(t, n);
    for (int c = 0; c < kChains; ++c) {
      step<true>(l[c], 0.0f, live);
      if (tap >= 0 && t - tap < n) taps[c][t - tap] = l[c].y[tap];
      io[c][t - last] = l[c].y[last];
    }
  }
  for (int c = 0; c < kChains; ++c) scatter(l[c], sec[c], count);
}

}  // namespace

void cascade_run(Biquad* sections, int count, float* io, uint32_t n) noexcept {
  if (count <= 0 || n == 0) return;
  if (count > kCascadeMax) count = kCascadeMax;
  Biquad* s[1] = {sections};
  float* p[1] = {io};
  run<1>(s, count, p, n);
}

void cascade_run2(Biquad* a, Biquad* b, int count, float* io_a, float* io_b, uint32_t n) noexcept {
  if (count <= 0 || n == 0) return;
  if (count > kCascadeMax) count = kCascadeMax;
  Biquad* s[2] = {a, b};
  float* p[2] = {io_a, io_b};
  run<2>(s, count, p, n);
}

void cascade_run2_tap(Biquad* a, Biquad* b, int count, int tap, float* io_a, float* io_b, float* tap_a, float* tap_b,
                      uint32_t n) noexcept {
  if (count <= 0 || n == 0) return;
  if (count > kCascadeMax) count = kCascadeMax;
  Biquad* s[2] = {a, b};
  float* p[2] = {io_a, io_b};
  float* t[2] = {tap_a, tap_b};
  run<2>(s, count, p, n, tap < 0 || tap >= count ? -1 : tap, t);
}

void cascade_run4(Biquad* const* chains, int count, float* const* io, uint32_t n) noexcept {
  if (count <= 0 || n == 0) return;
  if (count > kCascadeMax) count = kCascadeMax;
  run<4>(chains, count, io, n);
}

}  // namespace dsp::common
