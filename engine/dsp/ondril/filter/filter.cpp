/*
 * Filters a stereo block in place with one of ten responses. The block entry point turns the
 * settings into coefficients and ramps from the previous block's values, then picks a loop
 * compiled for the mode and for drive on or off. That loop runs over the left channel and then the
 * right, each with its own states, and blends the wet signal with the input. Afterwards the
 * targets become the next block's starting values and tiny states are zeroed. The comb works only
 * once its memory has been sized.
 */
#include "engine/dsp/ondril/filter/filter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/flush.h"

namespace dsp::ondril::filter {

namespace {

constexpr float kSqrt2 = 1.4142135f;

// One block's values: start and per-sample step of every ramped quantity.
struct Ramp {
  float g, dg, k, dk, drive, ddrive, mix, dmix, delay, ddelay;
  float morph;
  float formant_g[3];
  bool shaped;  // the drive or the previous block's drive is above 0
};

// The rational tanh t(u) = u (u^2 + 27) / (9 u^2 + 27) on u clamped to -3..3.
inline float soft(float u) {
  u = std::min(std::max(u, -3.0f), 3.0f);
  const float u2 = u * u;
  return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
}

struct Sv {
  float bp, lp;
};

// One trapezoidal state-variable step.
inline Sv section(float v, float g, float k, float& s1, float& s2) {
  // The feedback inside the section is solved in closed form, so bp and lp belong to the current
  // sample without a one-sample delay. Each state then becomes twice the output minus its old
  // value, the trapezoidal rule. The highpass is not returned; callers form it as v - k * bp - lp.
  const float a1 = 1.0f / (1.0f + g * (g + k));
  const float a2 = g * a1;
  const float a3 = g * a2;
  const float e = v - s2;
  const float bp = a1 * s1 + a2 * e;
  const float lp = s2 + a2 * s1 + a3 * e;
  s1 = 2.0f * bp - s1;
  s2 = 2.0f * lp - s2;
  return {bp, lp};
}

template <uint32_t M, bool Shaped>
void run_channel(float* x, uint32_t n, const Ramp& r, Filter::Channel& ch, float* mem, uint32_t comb_n,
                 uint32_t& pos) {
  float g = r.g, k = r.k, drive = r.drive, mix = r.mix, delay = r.delay;
  auto& s = ch.sv;
  auto& l = ch.ladder;
  float z = ch.damp;
  uint32_t w = pos;
  const uint32_t mask = comb_n - 1;
  const float damping = 0.9f * r.morph;
  for (uint32_t i = 0; i < n; ++i) {
    // The steps are added before use, so the last sample lands on the block's target, which is
    // where the next block starts.
    g += r.dg;
    k += r.dk;
    drive += r.ddrive;
    mix += r.dmix;
    const float in = x[i];
    float v = in;
    if constexpr (Shaped) {
      // Full drive gives d = 8: quiet input gains 8 / sqrt(8), about 2.83, while loud input is
      // limited to 1 / sqrt(8), about 0.35. Dividing by the root keeps the level change moderate
      // in both directions.
      const float d = 1.0f + 7.0f * drive;
      v = soft(d * in) / std::sqrt(d);
    }
    float wet;
    if constexpr (M == lp12 || M == hp12 || M == bp || M == notch || M == peak) {
      const Sv o = section(v, g, k, s[0], s[1]);
      if constexpr (M == lp12) wet = o.lp;
      if constexpr (M == hp12) wet = v - k * o.bp - o.lp;
      if constexpr (M == bp) wet = k * o.bp;
      if constexpr (M == notch) wet = v - k * o.bp;
      if constexpr (M == peak) wet = k * o.bp + 2.0f * o.lp - v;
    } else if constexpr (M == lp24) {
      const Sv a = section(v, g, k, s[0], s[1]);
      // Only the first section carries the resonance; the second has the fixed damping sqrt(2), so
      // raising the resonance does not produce two stacked peaks.
      wet = section(a.lp, g, kSqrt2, s[2], s[3]).lp;
    } else if constexpr (M == hp24) {
      const Sv a = section(v, g, k, s[0], s[1]);
      const float h = v - k * a.bp - a.lp;
      const Sv b = section(h, g, kSqrt2, s[2], s[3]);
      wet = h - kSqrt2 * b.bp - b.lp;
    } else if constexpr (M == ladder) {
      const float G = g / (1.0f + g);
      const float G2 = G * G;
      // The part of the fourth stage's output that comes from the stored states alone. The rest is
      // G^4 times the ladder's input, so the next line can solve the feedback loop directly, then
      // saturate the result. The factor 1 + k / 2 offsets the bass lost to feedback: at k = 3.9
      // the linear gain at 0 Hz is 2.95 / 4.9, about 0.6, instead of 0.2.
      const float sum = (G2 * G * l[0] + G2 * l[1] + G * l[2] + l[3]) / (1.0f + g);
      float y = soft(((1.0f + 0.5f * k) * v - k * sum) / (1.0f + k * G2 * G2));
      for (int j = 0; j < 4; ++j) {
        const float a = G * (y - l[j]);
        y = a + l[j];
        l[j] = y + a;
      }
      wet = y;
    } else if constexpr (M == comb) {
      delay += r.ddelay;
      // The read position N + w - D split as whole samples and a fraction of D itself: the
      // fraction then keeps the delay's own precision instead of that of a number near 2N.
      const float whole = std::floor(delay);
      const float part = delay - whole;
      // For a delay of 100.25, part is 0.25, back is 101 and f is 0.75: the read starts 101
      // samples back and moves three quarters of the way to the sample 100 back.
      const uint32_t back = uint32_t(whole) + (part > 0.0f ? 1u : 0u);
      const uint32_t qi = comb_n + w - back;
      const float f = part > 0.0f ? 1.0f - part : 0.0f;
      const float a = mem[qi & mask];
      const float read = a + f * (mem[(qi + 1) & mask] - a);
      // One-pole lowpass inside the loop: a higher morph makes the repeats lose their highs
      // sooner.
      z = read + damping * (z - read);
      const float fed = v + k * z + 1e-20f;
      mem[w] = fed;
      w = (w + 1) & mask;
      wet = (1.0f - 0.5f * k) * fed;
    } else {
      const float b1 = section(v, r.formant_g[0], k, s[0], s[1]).bp;
      const float b2 = section(v, r.formant_g[1], k, s[2], s[3]).bp;
      const float b3 = section(v, r.formant_g[2], k, s[4], s[5]).bp;
      wet = 2.0f * k * (b1 + 0.6f * b2 + 0.35f * b3);
    }
    const float out = in + mix * (wet - in);
    // The comb's 1e-20 keeps its memory out of subnormal numbers and leaves a residue near 1e-19
    // in its output after the input stops: written as an exact 0.
    if constexpr (M == comb)
      x[i] = common::flush_output(out);
    else
      x[i] = out;
  }
  ch.damp = z;
  pos = w;
}

template <uint32_t M>
void run_mode(Filter& f, const Ramp& r, float* left, float* right, uint32_t n) {
  float* mem = f.memory.data();
  // Outside the comb mode the memory may be empty; the other loops do not touch it and hand the
  // write position back unchanged.
  const uint32_t half = uint32_t(f.memory.size() / 2);
  uint32_t pos = f.write_pos;
  if (r.shaped) {
    run_channel<M, true>(left, n, r, f.channels[0], mem, half, pos);
    // The right channel must start from the same write position as the left, otherwise the two
    // halves of the memory would drift apart.
    pos = f.write_pos;
    run_channel<M, true>(right, n, r, f.channels[1], mem + half, half, pos);
  } else {
    run_channel<M, false>(left, n, r, f.channels[0], mem, half, pos);
    pos = f.write_pos;
    run_channel<M, false>(right, n, r, f.channels[1], mem + half, half, pos);
  }
  f.write_pos = pos;
}

// Below 1e-30 a decaying state is stored as 0: the state-variable and ladder recursions would
// otherwise ring down into subnormal numbers after the sound stops.
void flush_states(Filter::Channel& ch) {
  for (float& v : ch.sv) v = std::fabs(v) < 1e-30f ? 0.0f : v;
  for (float& v : ch.ladder) v = std::fabs(v) < 1e-30f ? 0.0f : v;
  ch.damp = std::fabs(ch.damp) < 1e-30f ? 0.0f : ch.damp;
}

}  // namespace

uint32_t Filter::comb_length(float sample_rate) {
  // The power of two lets the comb wrap its indices with a mask. At 48000 Hz this is 1920 + 8 =
  // 1928, rounded up to 2048.
  return std::bit_ceil(uint32_t(std::floor(sample_rate / 25.0f)) + 8u);
}

void Filter::prepare(float rate) {
  sample_rate = rate;
  memory.assign(2 * size_t(comb_length(rate)), 0.0f);
  reset();
}

void Filter::reset() {
  std::fill(memory.begin(), memory.end(), 0.0f);
  channels = {};
  write_pos = 0;
  started = false;
}

void Filter::process(const Settings& s, std::span<float> left, std::span<float> right) {
  const uint32_t n = uint32_t(left.size());
  if (n == 0) return;
  if (right.size() < left.size()) common::broken_invariant("the voice filter's right channel is shorter than its left");
  const uint32_t mode = mode_of(s);
  const float sr = sample_rate;
  const float fc = cutoff_of(s, sr);
  // The tangent places the cutoff at its exact frequency despite the warping of the trapezoidal
  // rule. The limit of 0.46 x the rate keeps it finite, at most about 7.9.
  const float g = std::tan(float(M_PI) * fc / sr);
  const float k = k_of(mode, unit(s.res));
  const float drive = unit(s.drive), mix = unit(s.mix);
  if (!started) {
    prev_g = g;
    prev_k = k;
    prev_drive = drive;
    prev_mix = mix;
    prev_cutoff = fc;
    started = true;
  }
  const float inv = 1.0f / float(n);
  Ramp r{};
  r.g = prev_g;
  r.dg = (g - prev_g) * inv;
  r.k = prev_k;
  r.dk = (k - prev_k) * inv;
  r.drive = prev_drive;
  r.ddrive = (drive - prev_drive) * inv;
  r.mix = prev_mix;
  r.dmix = (mix - prev_mix) * inv;
  r.morph = unit(s.morph);
  // A block whose drive ramps down to 0 still needs the drive stage, hence the test of the
  // previous value.
  r.shaped = drive > 0.0f || prev_drive > 0.0f;

  switch (mode) {
    case lp12: run_mode<lp12>(*this, r, left.data(), right.data(), n); break;
    case lp24: run_mode<lp24>(*this, r, left.data(), right.data(), n); break;
    case hp12: run_mode<hp12>(*this, r, left.data(), right.data(), n); break;
    case hp24: run_mode<hp24>(*this, r, left.data(), right.data(), n); break;
    case bp: run_mode<bp>(*this, r, left.data(), right.data(), n); break;
    case notch: run_mode<notch>(*this, r, left.data(), right.data(), n); break;
    case peak: run_mode<peak>(*this, r, left.data(), right.data(), n); break;
    case ladder: run_mode<ladder>(*this, r, left.data(), right.data(), n); break;
    case comb:
      if (!memory.empty()) {
        // The cap keeps the read within the ring. At 48000 Hz it is 2046 samples, so a 16 Hz
        // cutoff, which asks for 3000, sounds at about 23.5 Hz.
        const float top = float(memory.size() / 2 - 2);
        const float from = bound(sr / prev_cutoff, 2.0f, top), to = bound(sr / fc, 2.0f, top);
        r.delay = from;
        r.ddelay = (to - from) * inv;
        run_mode<comb>(*this, r, left.data(), right.data(), n);
      }
      break;
    default:
      // These three coefficients hold for the whole block; in this mode the ramps cover the
      // damping, drive and mix.
      for (int i = 0; i < 3; ++i) r.formant_g[i] = std::tan(float(M_PI) * formant_hz(i, s.morph, fc, sr) / sr);
      run_mode<formant>(*this, r, left.data(), right.data(), n);
      break;
  }
  prev_g = g;
  prev_k = k;
  prev_drive = drive;
  prev_mix = mix;
  prev_cutoff = fc;
  for (Channel& ch : channels) flush_states(ch);
}

}  // namespace dsp::ondril::filter
