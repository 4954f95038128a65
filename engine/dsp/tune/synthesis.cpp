// Highway compiles this file once per vector target and dispatches at run time.
//
// The synthesis half of the pitch corrector's per-sample path, a chunk of samples per call: the
// scheduling of the grains (grains.cpp), each grain read from the input rings through the
// windowed-sinc table, the crossfade of dry and wet, the mix and the trim; the analysis half
// (marks.cpp) runs first on every sample.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/tune/synthesis.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "engine/dsp/tune/synthesis.h"
#include "engine/dsp/tune/tune.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::tune::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// sl and sr plus the eight products of h with each channel's taps, added in tap order: the
// products a vector at a time, the sums one by one as before.
HWY_INLINE void Taps(const float* h, const float* pl, const float* pr, float& sl, float& sr) {
  const hn::CappedTag<float, 8> d;
  HWY_ALIGN float a[8], b[8];
  for (size_t j = 0; j < 8; j += hn::Lanes(d)) {
    const auto w = hn::LoadU(d, h + j);
    hn::Store(hn::Mul(w, hn::LoadU(d, pl + j)), d, a + j);
    hn::Store(hn::Mul(w, hn::LoadU(d, pr + j)), d, b + j);
  }
  for (size_t j = 0; j < 8; ++j) {
    sl += a[j];
    sr += b[j];
  }
}

// One sample at time `now`, in place; answers whether the synthesis runs (for the traces).
HWY_INLINE bool Sample(Tune& tu, float& l, float& r) {
  const double t = double(tu.now);
  // Scheduling.
  bool running = false;
  if (!tu.active) {
    if (tu.voiced && tu.fade == 0) {
      tu.start_grain();
      running = true;
    }
  } else if (tu.pending || t < tu.last_centre) {
    if (tu.pending && t >= tu.next_centre - double(tu.next_width)) tu.launch_grain();
    running = true;
  } else if (tu.voiced) {
    tu.prepare_grain();
    if (t >= tu.next_centre - double(tu.next_width)) tu.launch_grain();
    running = true;
  } else {
    tu.stop_grains();
  }

  // Dry: the input delayed by the latency.
  const uint64_t at = (tu.now - tu.latency_samples) & tu.mask;
  const float dl = tu.in_l[at], dr = tu.in_r[at];

  // Grains.
  float wl = 0.0f, wr = 0.0f;
  bool sounded = false;
  for (Tune::Grain& g : tu.grains) {
    if (!g.in_use) continue;
    const double d = t - g.centre;
    const float df = float(d);
    if (g.right <= df) {
      g.in_use = false;
      continue;
    }
    const float q = d < 0.0 ? -df / g.left : df / g.right;
    if (q >= 1.0f) continue;  // before its left edge
    const double x = std::min(t - g.offset + double(g.ratio - 1.0f) * double(df), t);
    const double kf = std::floor(x);
    const uint64_t k = uint64_t(int64_t(kf));
    const float f = float(x - kf);
    const int ph = int(0.5f + 256.0f * f);
    float sl = 0.0f, sr = 0.0f;
    if (ph >= 256) {
      sl = tu.in_l[(k + 1) & tu.mask];
      sr = tu.in_r[(k + 1) & tu.mask];
    } else if (ph == 0) {
      sl = tu.in_l[k & tu.mask];
      sr = tu.in_r[k & tu.mask];
    } else if (k + 4 <= tu.now) {
      const std::array<float, 8>& h = tu.sinc[size_t(ph)];
      const uint64_t s0 = (k - 3) & tu.mask;
      if (s0 + 7 <= tu.mask) {
        // The eight taps side by side in the rings: the same sums without a wrap per tap, their
        // products a vector at a time.
        Taps(h.data(), tu.in_l.data() + s0, tu.in_r.data() + s0, sl, sr);
      } else {
        for (int j = 0; j < 8; ++j) {
          const uint64_t s = (k - 3 + uint64_t(j)) & tu.mask;
          sl += h[size_t(j)] * tu.in_l[s];
          sr += h[size_t(j)] * tu.in_r[s];
        }
      }
    } else {
      const uint64_t k0 = k & tu.mask, k1 = std::min(k + 1, tu.now) & tu.mask;
      sl = tu.in_l[k0] + f * (tu.in_l[k1] - tu.in_l[k0]);
      sr = tu.in_r[k0] + f * (tu.in_r[k1] - tu.in_r[k0]);
    }
    const float weight = g.gain * (1.0f - smooth01(q));
    wl += weight * sl;
    wr += weight * sr;
    sounded = true;
  }

  // Fades, tu.mix and trim.
  const float Q = Tune::dry_share(tu.fade, t, tu.fade_start, tu.fade_len);
  float ol = dl, orr = dr;
  if (sounded || Q < 1.0f) {
    tu.mix_smooth += 0.004f * (tu.mix - tu.mix_smooth);
    ol = dl + tu.mix_smooth * (wl + dl * Q - dl);
    orr = dr + tu.mix_smooth * (wr + dr * Q - dr);
  }
  if (std::fabs(tu.out_gain - tu.gain_smooth) > 1e-6f) tu.gain_smooth += 0.004f * (tu.out_gain - tu.gain_smooth);
  else tu.gain_smooth = tu.out_gain;
  l = ol * tu.gain_smooth;
  r = orr * tu.gain_smooth;
  return running;
}

void Synthesis(Tune& tu, float* left, float* right, uint32_t m, SynthesisTraces& out) {
  for (uint32_t i = 0; i < m; ++i) {
    float l = left[i], r = right[i];
    tu.input_sample(l, r);
    out.input[i] = std::fabs((l + r) * 0.5f);
    const bool running = Sample(tu, l, r);
    out.sung[i] = running ? tu.sung : 0.0f;
    out.tuned[i] = running ? tu.sung + tu.shift : 0.0f;
    out.target[i] = running ? tu.target : 0.0f;
    left[i] = l;
    right[i] = r;
    ++tu.now;
  }
}

}  // namespace dsp::tune::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::tune {

HWY_EXPORT(Synthesis);

void synthesis(Tune& tune, float* left, float* right, uint32_t m, SynthesisTraces& out) {
  HWY_DYNAMIC_DISPATCH(Synthesis)(tune, left, right, m, out);
}

}  // namespace dsp::tune
#endif
