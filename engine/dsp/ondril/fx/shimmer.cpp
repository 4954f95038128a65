#include "engine/dsp/ondril/fx/shimmer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/delay_read.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/ondril/fx/choice.h"
#include "engine/dsp/ondril/fx/shimmer_lines.h"

namespace dsp::ondril::fx {

namespace {

uint32_t pow2_above(float frames) { return std::bit_ceil(uint32_t(std::min(std::max(frames, 0.0f), 1.0e8f)) + 8u); }

constexpr float kRatios[4] = {2.0f, 1.5f, 4.0f, 0.5f};

// cos and sin of j x 45 degrees.
constexpr float kR = 0.70710678f;
constexpr float kCos8[8] = {1, kR, 0, -kR, -1, -kR, 0, kR};
constexpr float kSin8[8] = {0, kR, 1, kR, 0, -kR, -1, -kR};

// h = H o for the 8 x 8 Hadamard matrix H[i][j] = (-1)^popcount(i & j), in three butterfly
// passes.
inline void hadamard(float (&v)[8]) {
  for (int span = 1; span < 8; span *= 2)
    for (int i = 0; i < 8; i += 2 * span)
      for (int j = i; j < i + span; ++j) {
        const float a = v[j], b = v[j + span];
        v[j] = a + b;
        v[j + span] = a - b;
      }
}

}  // namespace

Shimmer::Sizes Shimmer::sizes(float sample_rate) {
  const float k = sample_rate / 48000.0f;
  Sizes s;
  s.network = pow2_above(std::floor(4400.0f * 1.1f * k));
  // A diffuser below one sample would make "the counter modulo its length" divide by zero.
  for (int d = 0; d < 4; ++d) s.diffusers[d] = std::max(uint32_t(std::max(std::floor(kDiffusers[d] * k), 0.0f)), 1u);
  s.predelay = pow2_above(std::floor(0.26f * sample_rate));
  s.pitch = pow2_above(std::floor(0.25f * sample_rate));
  return s;
}

std::array<float, Shimmer::kLines> Shimmer::lengths(float sample_rate, float size) {
  const float s = sample_rate / 48000.0f * (0.35f + 0.65f * size);
  std::array<float, kLines> l{};
  for (uint32_t j = 0; j < kLines; ++j) l[j] = s * kBase[j];
  return l;
}

void Shimmer::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  sizes_ = sizes(sample_rate);
  network_.assign(size_t(sizes_.network) * kLines, 0.0f);
  for (int d = 0; d < 4; ++d) diffusers_[d].assign(sizes_.diffusers[d], 0.0f);
  predelay_.assign(sizes_.predelay, 0.0f);
  pitch_.assign(sizes_.pitch, 0.0f);
  designed_cut_ = -1.0f;
  reset();
}

void Shimmer::reset() {
  std::fill(network_.begin(), network_.end(), 0.0f);
  for (auto& d : diffusers_) std::fill(d.begin(), d.end(), 0.0f);
  std::fill(predelay_.begin(), predelay_.end(), 0.0f);
  std::fill(pitch_.begin(), pitch_.end(), 0.0f);
  damp_.fill(0.0f);
  for (Biquad& b : highpass_) b.clear();
  shifted_ = 0.0f;
  feedback_dc_ = 0.0f;
  freeze_ = 0.0f;
  // The write indices, the grain and modulation phases and the meter start over too, so that a
  // reset shimmer plays an input exactly as a fresh one does.
  counter_ = diffusion_ = pitch_write_ = 0;
  grain_phase_ = 0.0;
  lfo_ = 0.0;
  level_ = 0.0f;
}

void Shimmer::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (p.size() < kParams) common::broken_invariant("the shimmer got fewer than its 10 parameters");
  const size_t n = left.size();
  if (right.size() < n) common::broken_invariant("the shimmer's right channel is shorter than its left");
  if (network_.empty()) return;  // never prepared
  const float decay_s = p[0], size = p[1], amount = p[3], mod = p[5], mix = p[9];
  const float sr = sample_rate_;
  const float k = sr / 48000.0f;

  if (p[8] != designed_cut_) {
    designed_cut_ = p[8];
    for (Biquad& b : highpass_) b.set(FilterKind::HighPass, sr, p[8], 0.707f, 0.0f);
  }
  const std::array<float, kLines> len = lengths(sr, size);
  const float t = sr * std::max(decay_s, 0.1f);
  float g[kLines];
  float g_mean = 0.0f;
  for (uint32_t j = 0; j < kLines; ++j) {
    g[j] = std::pow(10.0f, -3.0f * len[j] / t);
    g_mean += g[j];
  }
  g_mean /= float(kLines);
  const float damp = std::min(std::max(p[2], 0.0f), 1.0f) * 0.7f;
  const float ratio = kRatios[choice(p[4], 3)];
  const float pre_d = std::min(std::max(sr * p[7] / 1000.0f, 1.0f), float(sizes_.predelay) - 2.0f);
  const float grain = 0.09f * sr;
  const double grain_step = double(1.0f - ratio) / double(grain);
  const float freeze_step = (p[6] > 0.5f ? 1.0f : -1.0f) / (0.05f * sr);
  const float feed = (1.0f - g_mean) * amount * 1.2f;
  const double lfo_step = 0.6 / double(sr);
  const float mod_depth = mod > 0.0f ? k * mod * 14.0f : 0.0f;
  constexpr float kPi = std::numbers::pi_v<float>;
  constexpr float kNorm = 0.3535534f;

  const uint32_t nmask = sizes_.network - 1, pmask = sizes_.predelay - 1, qmask = sizes_.pitch - 1;
  float* const lines = network_.data();
  float* const pre_line = predelay_.data();
  float* const pitch_line = pitch_.data();
  float* const dl[4] = {diffusers_[0].data(), diffusers_[1].data(), diffusers_[2].data(), diffusers_[3].data()};
  const uint32_t dn[4] = {sizes_.diffusers[0], sizes_.diffusers[1], sizes_.diffusers[2], sizes_.diffusers[3]};
  uint32_t counter = counter_, diffusion = diffusion_, pw = pitch_write_;
  // Each diffuser's index is the diffusion counter modulo its length, kept per frame by wrapping.
  uint32_t di[4] = {diffusion % dn[0], diffusion % dn[1], diffusion % dn[2], diffusion % dn[3]};
  double phase = grain_phase_, psi = lfo_;
  float sh = shifted_, f = freeze_, level = level_, dc = feedback_dc_;
  // The shifter passes the lowest frequencies unshifted, where its feedback adds to the lines'
  // own loop; a 20 Hz tracker takes them out of the feedback so that the halo always dies away.
  const float dc_step = 2.0f * kPi * 20.0f / sr;
  std::array<float, kLines> z = damp_;
  Biquad hl = highpass_[0], hr = highpass_[1];

  // A run's network reads (line j at ys[j kShimmerRun + k]), and its damped outputs, diffused
  // inputs and freeze levels (os, us, fs) for shimmer_writes.
  float ys[kLines * kShimmerRun], os[kLines * kShimmerRun], us[kShimmerRun], fs[kShimmerRun];
  // The two grains' step: the phases advance, and g1, g2 are the windows' weights (sin^2 of pi
  // times each phase) and d1, d2 their taps' delays. A run works out all of its steps before its
  // samples, so that the sample loop calls no library sine.
  auto grain_step_at = [&](float& g1, float& g2, float& d1, float& d2) {
    phase += grain_step;
    phase -= std::floor(phase);
    double phase2 = phase + 0.5;
    phase2 -= std::floor(phase2);
    d1 = grain * float(phase) + 2.0f;
    d2 = grain * float(phase2) + 2.0f;
    const float s1 = std::sin(kPi * float(phase)), s2 = std::sin(kPi * float(phase2));
    g1 = s1 * s1;
    g2 = s2 * s2;
  };
  float grains[4][kShimmerRun];
  // The network's input: the soft clip and the four all-passes. Nothing else of a sample waits on
  // them and they keep their order, so a run diffuses its inputs after its samples, in a short loop
  // whose samples overlap where the long chain through the clip and the all-passes held each sample
  // up.
  auto diffuse = [&](float u) {
    u = std::min(std::max(u, -3.0f), 3.0f);
    u = 2.0f * u * (u * u + 27.0f) / (9.0f * u * u + 27.0f);
    for (int d = 0; d < 4; ++d) {
      float& cell = dl[d][di[d]];
      const float v = cell - 0.6f * u;
      cell = common::flush(u + 0.6f * v);  // an all-pass fed silence decays toward subnormals
      u = v;
      if (++di[d] == dn[d]) di[d] = 0;
    }
    ++diffusion;
    return u;
  };
  // The shifter's side of sample i: the pre-delay (write index c), the two grains' taps behind
  // the pitch line's write index p, and the network's input before the diffusers at freeze fr.
  auto feedback = [&](size_t i, uint32_t c, uint32_t p, float fr, float g1, float g2, float d1, float d2) {
    const uint32_t pwi = c & pmask;
    pre_line[pwi] = 0.5f * (left[i] + right[i]);
    const float pre = common::read_delay(pre_line, sizes_.predelay, pwi, pre_d);
    const float tap1 = common::read_delay(pitch_line, sizes_.pitch, p, d1);
    const float tap2 = common::read_delay(pitch_line, sizes_.pitch, p, d2);
    sh += 0.35f * (g1 * tap1 + g2 * tap2 - sh);
    dc += dc_step * (sh - dc);
    return 0.5f * (1.0f - fr) * (pre + feed * (sh - dc));
  };
  // The output filters, the meter and the mix of sample i from the network's two sums.
  auto output = [&](size_t i, float tl, float tr) {
    const float yl = hl.tick(tl), yr = hr.tick(tr);
    level += 0.001f * (std::max(std::fabs(yl), std::fabs(yr)) * 0.5f - level);
    left[i] = common::flush_output((1.0f - mix) * left[i] + mix * 0.5f * yl);
    right[i] = common::flush_output((1.0f - mix) * right[i] + mix * 0.5f * yr);
  };

  // The network's reads of a run all reach back at least the run (so none sees a value the run
  // writes) and stay inside the line: the run reads every line first, in vectors, and writes them
  // after. |ps cos + pc sin| is at most 1 and a little rounding. The grains' taps reach back at
  // least two samples and never round the pitch line onto the run's later samples, so a run
  // writes the pitch line for all its samples before their taps are read.
  const float len_lo = *std::min_element(len.begin(), len.end()), len_hi = *std::max_element(len.begin(), len.end());
  const float swing = 1.01f * mod_depth;
  const bool runs = len_lo - swing >= float(kShimmerRun) + 1.0f && len_hi + swing <= float(sizes_.network) - 3.0f &&
                    grain + float(kShimmerRun) + 4.0f <= float(sizes_.pitch);
  if (runs) {
    float ps_run[kShimmerRun], pc_run[kShimmerRun], tls[kShimmerRun], trs[kShimmerRun];
    for (size_t i0 = 0; i0 < n; i0 += kShimmerRun) {
      const uint32_t m = uint32_t(std::min<size_t>(kShimmerRun, n - i0));
      for (uint32_t k = 0; k < m; ++k) {
        psi += lfo_step;
        psi -= std::floor(psi);
        ps_run[k] = std::sin(2.0f * kPi * float(psi));
        pc_run[k] = std::cos(2.0f * kPi * float(psi));
      }
      for (uint32_t k = 0; k < m; ++k) grain_step_at(grains[0][k], grains[1][k], grains[2][k], grains[3][k]);
      const uint32_t w0 = counter & nmask;
      shimmer_reads(lines, sizes_.network, w0, len.data(), mod_depth, ps_run, pc_run, ys, m);
      // The freeze, the lines' damping and the pitch line; then the shifter's feedback, the
      // diffusers and the output, each a loop of its own so that each one's samples overlap.
      for (uint32_t k = 0; k < m; ++k) {
        f = std::min(std::max(f + freeze_step, 0.0f), 1.0f);
        fs[k] = f;
        const float damp_now = damp * (1.0f - f);
        for (uint32_t j = 0; j < kLines; ++j) {
          const float y = ys[j * kShimmerRun + k];
          z[j] = y + damp_now * (z[j] - y);
          os[j * kShimmerRun + k] = z[j];
        }
        const float tl = z[0] + z[2] + z[4] + z[6], tr = z[1] + z[3] + z[5] + z[7];
        tls[k] = tl;
        trs[k] = tr;
        pitch_line[(pw + k) & qmask] = 0.25f * (tl + tr);
      }
      for (uint32_t k = 0; k < m; ++k)
        us[k] = feedback(i0 + k, counter + k, (pw + k) & qmask, fs[k], grains[0][k], grains[1][k], grains[2][k],
                         grains[3][k]);
      for (uint32_t k = 0; k < m; ++k) us[k] = diffuse(us[k]);
      for (uint32_t k = 0; k < m; ++k) output(i0 + k, tls[k], trs[k]);
      shimmer_writes(lines, sizes_.network, w0, os, us, fs, g, m);
      counter += m;
      pw = (pw + m) & qmask;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      psi += lfo_step;
      psi -= std::floor(psi);
      const float ps = std::sin(2.0f * kPi * float(psi)), pc = std::cos(2.0f * kPi * float(psi));
      f = std::min(std::max(f + freeze_step, 0.0f), 1.0f);
      const uint32_t w = counter & nmask;
      float g1, g2, d1, d2;
      grain_step_at(g1, g2, d1, d2);
      const float u = diffuse(feedback(i, counter, pw, f, g1, g2, d1, d2));
      const float damp_now = damp * (1.0f - f);
      float h[kLines];
      for (uint32_t j = 0; j < kLines; ++j) {
        // sin(2 pi (j / 8 + psi)) for the eight lines from one sine and cosine of 2 pi psi.
        const float md = mod_depth * (ps * kCos8[j] + pc * kSin8[j]);
        const float y =
            common::read_delay(lines + size_t(j) * sizes_.network, sizes_.network, w, std::max(len[j] + md, 2.0f));
        z[j] = y + damp_now * (z[j] - y);
        h[j] = z[j];
      }
      const float tl = z[0] + z[2] + z[4] + z[6], tr = z[1] + z[3] + z[5] + z[7];
      hadamard(h);
      for (uint32_t j = 0; j < kLines; ++j)
        lines[size_t(j) * sizes_.network + w] = u + (g[j] + (1.0f - g[j]) * f) * kNorm * h[j] + 1e-20f;
      pitch_line[pw] = 0.25f * (tl + tr);
      pw = (pw + 1) & qmask;
      ++counter;
      output(i, tl, tr);
    }
  }
  for (float& v : z) v = common::flush(v);
  for (Biquad* b : {&hl, &hr}) {
    b->s1 = common::flush(b->s1);
    b->s2 = common::flush(b->s2);
  }
  counter_ = counter;
  diffusion_ = diffusion;
  pitch_write_ = pw;
  grain_phase_ = phase;
  lfo_ = psi;
  shifted_ = common::flush(sh);
  feedback_dc_ = common::flush(dc);
  freeze_ = f;
  level_ = common::flush(level);
  damp_ = z;
  highpass_[0] = hl;
  highpass_[1] = hr;
}

void Shimmer::meters(std::array<float, 8>& out) const {
  out[0] = level_;
  out[1] = freeze_;
}

}  // namespace dsp::ondril::fx
