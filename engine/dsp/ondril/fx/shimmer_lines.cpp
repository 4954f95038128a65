// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so the path has to
// keep pointing at this very file. If the file moves, the define moves with it.
#define HWY_TARGET_INCLUDE "engine/dsp/ondril/fx/shimmer_lines.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "engine/dsp/ondril/fx/shimmer_lines.h"
#include "engine/dsp/common/delay_run-inl.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::ondril::fx::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::CappedTag<float, 8>;
using V = hn::Vec<D>;
// A compile-time bound of at most 8 lanes. It sizes the aligned pads and is the stride of both
// loops, and a lane always holds one frame of one line.
constexpr size_t kL = hn::MaxLanes(D());

constexpr float kR = 0.70710678f;
constexpr float kCos8[8] = {1, kR, 0, -kR, -1, -kR, 0, kR};
constexpr float kSin8[8] = {0, kR, 1, kR, 0, -kR, -1, -kR};

// Works line by line, with the write index starting over at w for each. Nothing is written to the
// lines here, so the delays have to reach back past the frames of this run that the writes have
// yet to fill.
void ShimmerReads(const float* lines, uint32_t size, uint32_t w, const float* len, float depth, const float* ps,
                  const float* pc, float* y, uint32_t n) {
  const D d;
  const V vdepth = hn::Set(d, depth), two = hn::Set(d, 2.0f);
  HWY_ALIGN float pad_s[kL], pad_c[kL];
  for (uint32_t j = 0; j < 8; ++j) {
    const float* b = lines + size_t(j) * size;
    const V c = hn::Set(d, kCos8[j]), s = hn::Set(d, kSin8[j]), l = hn::Set(d, len[j]);
    uint32_t wi = w;
    for (uint32_t i = 0; i < n; i += uint32_t(kL)) {
      const uint32_t count = std::min(uint32_t(kL), n - i);
      V vs, vc;
      if (count == kL) {
        vs = hn::LoadU(d, ps + i);
        vc = hn::LoadU(d, pc + i);
      } else {
        // The lanes past n repeat the last sample's phase and are never stored.
        for (uint32_t t = 0; t < kL; ++t) {
          pad_s[t] = ps[i + std::min(t, count - 1)];
          pad_c[t] = pc[i + std::min(t, count - 1)];
        }
        vs = hn::Load(d, pad_s);
        vc = hn::Load(d, pad_c);
      }
      const V a = hn::Add(l, hn::Mul(vdepth, hn::Add(hn::Mul(vs, c), hn::Mul(vc, s))));
      const V v = common::HWY_NAMESPACE::ReadSpan(d, b, size, wi, hn::IfThenElse(hn::Lt(a, two), two, a));
      if (count == kL) {
        hn::StoreU(v, d, y + size_t(j) * kShimmerRun + i);
      } else {
        // A full store would spill past n in this line's row of y, so the tail goes through a
        // buffer. With 8 lanes and n = 20, the last pass starts at 16 and copies 4.
        HWY_ALIGN float out[kL];
        hn::Store(v, d, out);
        std::copy(out, out + count, y + size_t(j) * kShimmerRun + i);
      }
      // The mask wraps the index only because size is a power of two.
      wi = (wi + uint32_t(kL)) & (size - 1);
    }
  }
}

void ShimmerWrites(float* lines, uint32_t size, uint32_t w, const float* o, const float* u, const float* f,
                   const float* g, uint32_t n) {
  const D d;
  // The offset keeps a dying tail near 1e-20, far above the denormal range in which arithmetic can
  // get slow.
  const V norm = hn::Set(d, 0.3535534f), offset = hn::Set(d, 1e-20f);
  HWY_ALIGN float pad[3][kL];
  uint32_t wi = w;
  for (uint32_t i = 0; i < n; i += uint32_t(kL)) {
    const uint32_t count = std::min(uint32_t(kL), n - i);
    V h[8], vu, vf;
    if (count == kL) {
      for (uint32_t j = 0; j < 8; ++j) h[j] = hn::LoadU(d, o + size_t(j) * kShimmerRun + i);
      vu = hn::LoadU(d, u + i);
      vf = hn::LoadU(d, f + i);
    } else {
      for (uint32_t j = 0; j < 8; ++j) {
        // Lanes do not mix in the butterflies, so zeros in the missing frames leave the valid ones
        // as they are.
        for (uint32_t t = 0; t < kL; ++t) pad[0][t] = t < count ? o[size_t(j) * kShimmerRun + i + t] : 0.0f;
        h[j] = hn::Load(d, pad[0]);
      }
      for (uint32_t t = 0; t < kL; ++t) {
        pad[1][t] = t < count ? u[i + t] : 0.0f;
        pad[2][t] = t < count ? f[i + t] : 0.0f;
      }
      vu = hn::Load(d, pad[1]);
      vf = hn::Load(d, pad[2]);
    }
    for (uint32_t span = 1; span < 8; span *= 2)
      for (uint32_t a = 0; a < 8; a += 2 * span)
        for (uint32_t j = a; j < a + span; ++j) {
          const V x = h[j], y = h[j + span];
          h[j] = hn::Add(x, y);
          h[j + span] = hn::Sub(x, y);
        }
    for (uint32_t j = 0; j < 8; ++j) {
      // f slides the line's gain from g[j] to 1: g = 0.8 gives 0.9 at f = 0.5 and unit gain at f =
      // 1.
      const V gain = hn::Mul(hn::Mul(hn::Add(hn::Set(d, g[j]), hn::Mul(hn::Set(d, 1.0f - g[j]), vf)), norm), h[j]);
      common::HWY_NAMESPACE::WriteSpan(d, lines + size_t(j) * size, size, wi, hn::Add(hn::Add(vu, gain), offset),
                                       count);
    }
    wi = (wi + uint32_t(kL)) & (size - 1);
  }
}

}  // namespace dsp::ondril::fx::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::ondril::fx {

// The export builds the table of per-target functions that the dispatch picks from. It sits under
// HWY_ONCE because the repeated passes would otherwise define it again.
HWY_EXPORT(ShimmerReads);
HWY_EXPORT(ShimmerWrites);

void shimmer_reads(const float* lines, uint32_t size, uint32_t w, const float* len, float depth, const float* ps,
                   const float* pc, float* y, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(ShimmerReads)(lines, size, w, len, depth, ps, pc, y, n);
}

void shimmer_writes(float* lines, uint32_t size, uint32_t w, const float* o, const float* u, const float* f,
                    const float* g, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(ShimmerWrites)(lines, size, w, o, u, f, g, n);
}

}  // namespace dsp::ondril::fx
#endif
