/*
 * Produces a stereo echo from two ring buffers with filters, and optionally diffusion, in the
 * feedback path. Each run refreshes the filters if their cutoffs changed, works out the target
 * delay in samples and picks one of four loops for diffusion and ping-pong. Per sample, the loop
 * reads both lines, shapes the feedback, writes input plus feedback, then mixes the output. Both
 * lines share one write position and one gliding delay, so left and right echoes stay in time.
 */
#include "engine/dsp/ondril/fx/delay.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/flush.h"

namespace dsp::ondril::fx {

namespace {

constexpr uint32_t kDiffusion[4] = {347, 113, 389, 131};
constexpr float kDiffGain = 0.6f;

// One diffusion all-pass stage on f at position i of its line.
inline float diffuse(float* line, uint32_t i, float f, float q) {
  // Schroeder all-pass: it smears the echo in time without changing the level of any frequency. At
  // q = 0 the input passes through, at q = 1 the full all-pass output.
  const float v = line[i] - kDiffGain * f;
  line[i] = f + kDiffGain * v;
  return f + q * (v - f);
}

}  // namespace

// Sizes the lines at once, so the unit can run before the host has given its rate.
Delay::Delay() { prepare(0, 48000.0f); }

void Delay::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  const uint32_t n = uint32_t(std::floor(4.1 * double(sample_rate))) + 8;
  for (Ring& r : line_) r.allocate(n);
  for (uint32_t j = 0; j < 4; ++j) {
    // Below about 425 Hz the shortest line would have no sample at all.
    const double len = std::floor(double(kDiffusion[j]) * double(sample_rate) / 48000.0);
    diff_[j].assign(size_t(std::max(len, 1.0)), 0.0f);
  }
  diff_at_.fill(0);
  w_ = 0;
  delay_ = 0.0f;
  // A value no cutoff in Hz takes, so the next run computes the filters for the new rate.
  low_hz_ = high_hz_ = -1.0f;
  reset();
}

void Delay::reset() {
  for (Ring& r : line_) r.clear();
  for (auto& d : diff_) std::fill(d.begin(), d.end(), 0.0f);
  for (auto* bank : {&hp_, &lp_})
    for (Biquad& b : *bank) b.clear();
  delay_ = 0.0f;
  env_ = 0.0f;
}

double Delay::seconds(std::span<const float> p, double tempo) {
  const float sync = p[1];
  const uint32_t s = sync >= 1.0f ? uint32_t(std::min(sync, 15.0f)) : 0u;
  if (s == 0) return double(p[0]) / 1000.0;
  const double bpm = tempo >= 20.0 ? tempo : 20.0;  // slower counts as 20, and so does no number
  // One beat at 120 BPM lasts 0.5 s.
  return kDelayBeats[s] * 60.0 / bpm;
}

template <bool Diffuse, bool PingPong>
void Delay::process(const float* p, float target, float* left, float* right, uint32_t n) {
  const float feedback = p[2], mix = p[6], q = p[7], duck = p[8];
  // One-pole glide with a 30 ms time constant: a changed time bends the pitch briefly instead of
  // clicking.
  const float glide = 1.0f - std::exp(-1.0f / (0.03f * sample_rate_));
  const float attack = std::exp(-1.0f / (0.005f * sample_rate_));
  const float release = std::exp(-1.0f / (0.25f * sample_rate_));
  const uint32_t mask = line_[0].mask;
  float* ml = line_[0].m.data();
  float* mr = line_[1].m.data();
  for (uint32_t i = 0; i < n; ++i) {
    delay_ += glide * (target - delay_);
    const float tl = line_[0].read(w_, delay_), tr = line_[1].read(w_, delay_);
    // The tiny offset keeps the decaying feedback out of subnormal numbers.
    float fl = feedback * lp_[0].tick(hp_[0].tick(tl)) + 1e-20f;
    float fr = feedback * lp_[1].tick(hp_[1].tick(tr)) + 1e-20f;
    if constexpr (Diffuse) {
      fl = diffuse(diff_[0].data(), diff_at_[0], fl, q);
      fl = diffuse(diff_[1].data(), diff_at_[1], fl, q);
      fr = diffuse(diff_[2].data(), diff_at_[2], fr, q);
      fr = diffuse(diff_[3].data(), diff_at_[3], fr, q);
      for (uint32_t j = 0; j < 4; ++j)
        if (++diff_at_[j] == diff_[j].size()) diff_at_[j] = 0;
    }
    const float xl = left[i], xr = right[i];
    if constexpr (PingPong) {
      // The mono sum enters only the left line, and each line feeds the other, so echoes alternate
      // between the sides.
      ml[w_] = fr + (xl + xr) * 0.5f;
      mr[w_] = fl;
    } else {
      ml[w_] = fl + xl;
      mr[w_] = fr + xr;
    }
    w_ = (w_ + 1) & mask;
    const float level = std::max(std::fabs(xl), std::fabs(xr));
    env_ += (level > env_ ? 1.0f - attack : 1.0f - release) * (level - env_);
    env_ = common::flush(env_);
    // Ducking follows the dry input. An envelope of 0.1 with duck at 1 leaves 40 % of the wet
    // level; from 1 / 6 upward nothing remains.
    const float wet = mix * (1.0f - duck * std::min(6.0f * env_, 1.0f));
    // The output takes the line before the loop's filters, so the first echo is unfiltered and
    // each repeat loses more.
    left[i] = (1.0f - mix) * xl + wet * tl;
    right[i] = (1.0f - mix) * xr + wet * tr;
  }
}

void Delay::run(std::span<const float> params, std::span<float> left, std::span<float> right, const RunCtx& ctx) {
  if (params.size() < kParams) common::broken_invariant("the delay got fewer than nine parameters");
  const float* p = params.data();
  const uint32_t n = uint32_t(std::min(left.size(), right.size()));
  if (p[4] != low_hz_ || p[5] != high_hz_) {
    for (uint32_t c = 0; c < 2; ++c) {
      hp_[c].set(FilterKind::HighPass, sample_rate_, p[4], 0.707f, 0.0f);
      lp_[c].set(FilterKind::LowPass, sample_rate_, p[5], 0.707f, 0.0f);
    }
    low_hz_ = p[4];
    high_hz_ = p[5];
  }
  const double want = double(sample_rate_) * seconds(params, ctx.block.tempo);
  const float target = float(std::min(std::max(want, 1.0), double(line_[0].size() - 4)));
  // A delay of 0 marks a fresh start and jumps to the target instead of gliding. Targets are at
  // least 1, so normal running does not reach 0.
  if (delay_ == 0.0f) delay_ = target;
  const bool diffuse = p[7] > 0.0f, ping_pong = p[3] > 0.5f;
  if (diffuse) {
    if (ping_pong)
      process<true, true>(p, target, left.data(), right.data(), n);
    else
      process<true, false>(p, target, left.data(), right.data(), n);
  } else {
    if (ping_pong)
      process<false, true>(p, target, left.data(), right.data(), n);
    else
      process<false, false>(p, target, left.data(), right.data(), n);
  }
}

}  // namespace dsp::ondril::fx
