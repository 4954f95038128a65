/*
 * Renders one wavetable oscillator chunk by chunk: it picks a band-limited level and a pair of
 * frames, runs every unison copy through a warped table read, then applies ring modulation, level
 * and pan and adds the result to the buses. Phases are 32-bit fractions of a cycle that wrap by
 * overflow. The oscillator carries phases, steps, gains and frame position from one chunk to the
 * next so that changes glide. Layout, level, steps and gains are cached behind keys made of their
 * inputs, so an input added to one of those formulas must also join its key.
 */
#include "engine/dsp/ondril/osc.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace dsp::ondril::voice {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kSqrt2 = 1.41421356237309504880f;
constexpr float kLn2 = 0.69314718055994530942f;

// Small offsets that keep unison copies from beating in lockstep.
constexpr float kJitter[16] = {0.0f,    0.031f, -0.024f, 0.047f,  -0.038f, 0.019f, -0.051f, 0.027f,
                               -0.013f, 0.042f, -0.029f, 0.011f, -0.044f, 0.035f, -0.017f, 0.023f};

// The warped read at a position p in [0, 1).
inline float warped_read(const float* c, float p) {
  // The upper clamp keeps i at 2047 or below, so i + 1 reaches at most sample 2048 and a cycle
  // needs 2049 readable samples. It also catches p = 1, which pwm and rounding in wrap01 can
  // produce.
  const float r = std::clamp(p * 2048.0f, 0.0f, 2047.999f);
  const uint32_t i = uint32_t(r);
  const float f = r - float(i);
  return c[i] + f * (c[i + 1] - c[i]);
}
// Only the top 24 bits are kept, which a float holds exactly, so the result stays below 1.
// Converting all 32 bits could round the largest phases up to 1.
inline float unit_phase(uint32_t phase) { return float(phase >> 8) * (1.0f / 16777216.0f); }
inline float wrap01(float p) { return p - std::floor(p); }
// Cache keys compare bit patterns, so an unchanged NaN still equals itself and does not force a
// recalculation on every chunk.
inline uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// The chunk constants of a warp mode.
struct WarpK {
  float a = 0.0f;      // depth
  float ratio = 1.0f;  // sync: slave ratio; bend: exponent; pwm: 1 / width
  float edge = 0.0f;   // sync: depth of the edge fade
  float q = 0.5f;      // phase_dist: knee
  float steps = 256.0f;  // quantize: levels per cycle
  float fm = 0.0f;     // fm: 4a²
};

// Maps the position in the cycle to the position to read; at depth 0 each mode except quantize is
// the identity. `m` matters to fm alone.
template <uint32_t W>
inline float warp_phase(float ph, const WarpK& k, float m) {
  if constexpr (W == Sync) return wrap01(ph * k.ratio);
  if constexpr (W == BendPlus) return std::pow(ph, k.ratio);
  if constexpr (W == BendMinus) return 1.0f - std::pow(1.0f - ph, k.ratio);
  // The whole cycle is squeezed into the first part of the period and its end is held for the
  // rest: at depth 0.5 the ratio is about 1.85, so the read finishes at ph = 0.54.
  if constexpr (W == Pwm) return std::min(ph * k.ratio, 1.0f);
  // Both halves give 0.5 + a / 2 at ph = 0.5, so the path has no jump there. At a = 1 the first
  // half reads the cycle forwards and the second half reads it backwards.
  if constexpr (W == Mirror) return ph < 0.5f ? ph * (1.0f + k.a) : ph * (1.0f - 3.0f * k.a) + 2.0f * k.a;
  if constexpr (W == Fm) return wrap01(ph + k.fm * m);
  // The knee q lands on the middle of the cycle, so the first half is read faster and the second
  // slower as q shrinks from 0.5 towards 0.02.
  if constexpr (W == PhaseDist) return ph < k.q ? ph * 0.5f / k.q : (ph - k.q) * 0.5f / (1.0f - k.q) + 0.5f;
  if constexpr (W == Quantize) return std::floor(k.steps * ph) / k.steps;
  return ph;
}

// One copy through the chunk: reads frame A (and B when `Two`), mixes them, and adds the
// sample times the copy's gains into the buffers (into silence, 0 + x, for the `First` copy,
// whose buffers are not cleared before). Answers the phase after the chunk.
template <uint32_t W, bool Two, bool First>
uint32_t run_copy(const float* a, const float* b, const float* mix, uint32_t phase, uint32_t prev_step, int64_t d,
                  const WarpK& k, const float* mod, float gl, float gr, float* L, float* R, uint32_t n) {
  constexpr bool plain = W == Off || W == Ring;
  for (uint32_t i = 0; i < n; ++i) {
    float v;
    if constexpr (plain) {
      v = plain_read(a, phase);
      if constexpr (Two) v += mix[i] * (plain_read(b, phase) - v);
    } else {
      const float ph = unit_phase(phase);
      const float p = warp_phase<W>(ph, k, W == Fm ? mod[i] : 0.0f);
      v = warped_read(a, p);
      if constexpr (Two) v += mix[i] * (warped_read(b, p) - v);
      // The slave is usually cut off in mid-cycle when the master wraps, so the first and last
      // 1/24 of the master cycle fade to hide the jump: at ph = 1/48 with full edge the sample is
      // halved.
      if constexpr (W == Sync) v *= 1.0f - k.edge * (1.0f - std::min({24.0f * ph, 24.0f * (1.0f - ph), 1.0f}));
    }
    if constexpr (First) {
      L[i] = 0.0f + v * gl;
      R[i] = 0.0f + v * gr;
    } else {
      L[i] += v * gl;
      R[i] += v * gr;
    }
    // The increment glides linearly to the new step: from 1000 to 1400 over 4 samples d is 100,
    // and the phase advances by 1100, 1200, 1300 and 1400. Signed 64-bit arithmetic allows a
    // falling step, and the unsigned overflow of the phase is the wrap of the cycle.
    phase += uint32_t(int64_t(prev_step) + int64_t(i + 1) * d);
  }
  return phase;
}

using CopyFn = uint32_t (*)(const float*, const float*, const float*, uint32_t, uint32_t, int64_t, const WarpK&,
                            const float*, float, float, float*, float*, uint32_t);

// `first` overwrites the buffers and `rest` adds to them, so `first` must run exactly once, before
// the others.
struct CopyFns {
  CopyFn first, rest;
};

template <uint32_t W>
CopyFns pick(bool two) {
  if (two) return {&run_copy<W, true, true>, &run_copy<W, true, false>};
  return {&run_copy<W, false, true>, &run_copy<W, false, false>};
}
// Chooses the loop once per chunk, so no sample has to test the warp mode; a number without a case
// plays as off.
CopyFns copy_fns(uint32_t warp, bool two) {
  switch (warp) {
    case Sync: return pick<Sync>(two);
    case BendPlus: return pick<BendPlus>(two);
    case BendMinus: return pick<BendMinus>(two);
    case Pwm: return pick<Pwm>(two);
    case Mirror: return pick<Mirror>(two);
    case Fm: return pick<Fm>(two);
    case Ring: return pick<Ring>(two);
    case PhaseDist: return pick<PhaseDist>(two);
    case Quantize: return pick<Quantize>(two);
    default: return pick<Off>(two);
  }
}

// The ramps of every chunk length, one after another: n = 1 first, then n = 2, ...
struct Ramps {
  std::array<float, kChunk*(kChunk + 1) / 2> v{};
  constexpr Ramps() {
    uint32_t at = 0;
    for (uint32_t n = 1; n <= kChunk; ++n)
      for (uint32_t i = 0; i < n; ++i) v[at++] = float(i + 1) / float(n);
  }
};
constexpr Ramps kRamps;

}  // namespace

// The ramps for shorter lengths fill (n - 1) * n / 2 entries, so n = 3 starts at index 3 with 1/3,
// 2/3, 1. Valid for n from 1 to kChunk; the last value is exactly 1, so a glide ends on its
// target.
const float* ramp(uint32_t n) { return kRamps.v.data() + (n - 1) * n / 2; }

uint32_t phase_step(float freq, float sample_rate) {
  // The cap keeps the pitch just under half the sample rate and the product within 32 bits. 12000
  // Hz at 48000 Hz gives 0.25, a step of 1073741824; zero, negative and NaN ratios give 0.
  const double x = std::min(double(freq) / double(sample_rate), 0.49);
  return x > 0.0 ? uint32_t(std::floor(x * 4294967296.0)) : 0u;
}

uint32_t mip_level(double x) {
  // `x` is in cycles per sample, and each level covers half an octave, so doubling x moves up two
  // levels. For x = 0.01, 2 * log2(20.46) is about 8.7, which rounds up to level 9.
  const double l = std::ceil(2.0 * std::log2(2046.0 * x));
  return uint32_t(std::clamp(l, 0.0, 20.0));
}

// Estimates the steepest slope of warp_phase, that is, how much faster than normal the table is
// read. The formulas mirror the constants set in render_osc, so changing a depth curve there means
// changing it here, or the chosen level no longer fits the read speed.
float warp_factor(uint32_t warp, float a, float f, float f_mod) {
  switch (warp) {
    case Sync: return 1.0f + 7.0f * a;
    case BendPlus:
    case BendMinus: return std::exp2(2.5f * a);
    case Pwm: return 1.0f / (1.0f - 0.92f * a);
    case Mirror: return 1.0f + a;
    case Fm: return 1.0f + 8.0f * kPi * a * a * std::min(f_mod / std::max(f, 1.0f), 8.0f);
    case PhaseDist: return 0.5f / (0.5f - 0.48f * a);
    default: return 1.0f;
  }
}

uint32_t osc_level(const OscParams& p, float sr) {
  const float w = warp_factor(p.warp, p.warp_amt, p.freq, p.mod_freq);
  // 0.06 per semitone of detune approximates the pitch of the sharpest copy (one semitone is a
  // ratio of about 1.0595). The floor of 1e-9 keeps the logarithm in mip_level away from zero and
  // negative input.
  const double x = std::max(std::min(double(p.freq * (1.0f + 0.06f * p.detune) / sr), 0.49) * std::min(w, 16.0f), 1e-9);
  return mip_level(x);
}

uint32_t unison_layout(uint32_t unison, float blend, float width, float detune,
                       std::array<UnisonCopy, kMaxUnison>& out) {
  const uint32_t u = std::clamp<uint32_t>(unison, 1, kMaxUnison);
  if (u == 1) {
    out[0] = UnisonCopy{};
    return 1;
  }
  const float gs = blend / std::sqrt(float(u));
  const uint32_t centres = u % 2 ? 1 : 2;
  // The centre gain fills up what the sides leave, so the squared gains sum to 1: four copies at
  // blend 0.5 have sides of 0.25 and centres of sqrt((1 - 0.125) / 2), about 0.66. The max stops a
  // large blend from producing the root of a negative number.
  const float gc = std::sqrt(std::max((1.0f - float(u - centres) * gs * gs) / float(centres), 0.0f));
  const float wide = std::min(width, 1.0f), outer = std::clamp(width - 1.0f, 0.0f, 1.0f);
  for (uint32_t i = 0; i < u; ++i) {
    UnisonCopy& c = out[i];
    const bool centre = i == u / 2 || (u % 2 == 0 && i == u / 2 - 1);
    c.gain = centre ? gc : gs;
    float t = 2.0f * float(i) / float(u - 1) - 1.0f;
    // The weight |t| * (1 - |t|) is zero at the middle and at both ends, so jitter moves only the
    // copies between them and the full detune range is kept.
    t += std::fabs(t) * (1.0f - std::fabs(t)) * kJitter[i % 16] * 8.0f / float(u);
    c.t = std::clamp(t, -1.0f, 1.0f);
    const float y = c.t * detune * kLn2 / 12.0f;
    // Second-order series for 2^(t * detune / 12): one semitone at t = 1 gives y = 0.0578 and a
    // ratio of about 1.0594.
    c.ratio = 1.0f + y + y * y / 2.0f;
    // Places counted outward from the centre alternate sides, so neighbours sit apart.
    const uint32_t place = (uint32_t(std::abs(int(2 * i + 1) - int(u))) + 1) / 2;
    float side = c.t < 0.0f ? -1.0f : 1.0f;
    // With four copies the places are 2, 1, 1, 2, so the sides come out left, right, left, right.
    if (place % 2) side = -side;
    const float at = std::sqrt(std::fabs(c.t));
    // Up to width 1 the copies spread with their detune; from 1 to 2 the inner ones are pushed
    // outwards as well, until at 2 each copy sits fully on its side.
    const float pan = std::clamp(side * (wide * at + outer * (1.0f - at)), -1.0f, 1.0f);
    const float th = (pan + 1.0f) * kPi / 4.0f;
    // Equal-power panning, scaled by the square root of 2 so that a copy in the middle keeps its
    // gain unchanged on both channels.
    c.left = c.gain * kSqrt2 * std::cos(th);
    c.right = c.gain * kSqrt2 * std::sin(th);
  }
  return u;
}

uint32_t nearest_frame(const tables::Table& t, float pos) {
  const float f = std::round(pos * float(t.frames - 1));
  return std::min(f > 0.0f ? uint32_t(f) : 0u, t.frames - 1);
}

// Produces the signal that fm and ring read as `mod`, from a single frame without gliding. The
// caller has to keep the returned phase and pass it to the next chunk.
uint32_t modulator_signal(const tables::Table& t, uint32_t frame, float freq, float sr, uint32_t phase, uint32_t n,
                          float* out) {
  const uint32_t step = phase_step(freq, sr);
  const uint32_t level = mip_level(std::max(double(step) / 4294967296.0, 1e-9));
  const float* c = t.cycle(level, std::min(frame, t.frames - 1));
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = plain_read(c, phase);
    phase += step;
  }
  return phase;
}

void render_osc(Osc& o, const OscParams& p, const tables::Table& t, const float* mod, uint32_t n, float sr,
                Buses& buses, uint32_t& written) {
  n = std::min(n, kChunk);
  // An empty chunk leaves the state untouched, `fresh` included, and the step glide below divides
  // by n.
  if (n == 0) return;
  const uint32_t warp = p.warp <= Quantize ? p.warp : Off;
  const bool plain = warp == Off || warp == Ring;
  const float a = p.warp_amt;

  // Which frames and level this chunk reads.
  OscDerived& dv = o.derived;
  const std::array<uint32_t, 6> level_key{bits(p.freq), bits(p.detune), p.warp, bits(p.warp_amt), bits(p.mod_freq),
                                          bits(sr)};
  if (!dv.level_known || level_key != dv.level_key) {
    dv.level = osc_level(p, sr);
    dv.level_key = level_key;
    dv.level_known = true;
  }
  const uint32_t level = dv.level;
  const float pos = std::clamp(p.pos, 0.0f, 1.0f) * float(t.frames - 1);
  // With 5 frames and a position of 0.6, pos is 2.4: frames 2 and 3 are read with a mix of 0.4. On
  // the last frame both indices are equal and the mix is 0.
  const uint32_t fa = std::min(uint32_t(pos), t.frames - 1), fb = std::min(fa + 1, t.frames - 1);
  const float new_mix = fa == fb ? 0.0f : pos - float(fa);
  const float* const r = ramp(n);
  std::array<float, kChunk> mix;
  // The old mix is only meaningful for the same pair of frames, so the glide is skipped once the
  // position has crossed into another pair. The previous position has to be read before it is
  // overwritten below.
  const bool ramped = plain && !o.fresh && fa == uint32_t(o.prev_pos);
  const float old_mix = ramped ? o.prev_pos - std::floor(o.prev_pos) : new_mix;
  o.prev_pos = pos;
  const bool two = fa != fb && (new_mix > 0.0f || old_mix > 0.0f);
  // Left unset for a single frame, because the loops chosen for that case do not read `mix`.
  if (two)
    for (uint32_t i = 0; i < n; ++i) mix[i] = old_mix + (new_mix - old_mix) * float(i + 1) / float(n);
  const float* ca = t.cycle(level, fa);
  const float* cb = t.cycle(level, fb);

  WarpK k;
  k.a = a;
  switch (warp) {
    case Sync:
      k.ratio = 1.0f + 7.0f * a;
      k.edge = std::min(8.0f * a, 1.0f);
      break;
    case BendPlus:
    case BendMinus: k.ratio = std::exp2(2.5f * a); break;
    case Pwm: k.ratio = 1.0f / (1.0f - 0.92f * a); break;
    case Fm: k.fm = 4.0f * a * a; break;
    case PhaseDist: k.q = 0.5f - 0.48f * a; break;
    // Depth 0 gives 256 levels, depth 0.5 gives 23 and depth 1 gives 2.
    case Quantize: k.steps = std::max(std::round(std::exp2(8.0f - 7.0f * a)), 2.0f); break;
    default: break;
  }

  const std::array<uint32_t, 4> layout_key{p.unison, bits(p.blend), bits(p.width), bits(p.detune)};
  if (!dv.layout_known || layout_key != dv.layout_key) {
    dv.copies_count = unison_layout(p.unison, p.blend, p.width, p.detune, dv.copies);
    dv.layout_key = layout_key;
    dv.layout_known = true;
    // Steps are built from the copies' ratios, so a new layout makes them stale even when pitch
    // and sample rate are unchanged.
    dv.steps_known = false;
  }
  const uint32_t u = dv.copies_count;
  const std::array<UnisonCopy, kMaxUnison>& copies = dv.copies;
  const std::array<uint32_t, 2> steps_key{bits(p.freq), bits(sr)};
  if (!dv.steps_known || steps_key != dv.steps_key) {
    for (uint32_t i = 0; i < u; ++i) dv.steps[i] = phase_step(p.freq * copies[i].ratio, sr);
    dv.steps_key = steps_key;
    dv.steps_known = true;
  }
  std::array<float, kChunk> L, R;
  // fm without depth reads exactly as off does (the warped read keeps fewer phase bits).
  const CopyFns run = copy_fns(warp == Fm && k.fm == 0.0f ? uint32_t(Off) : warp, two);
  for (uint32_t i = 0; i < u; ++i) {
    const uint32_t step = dv.steps[i];
    // A fresh oscillator starts at its target step, as there is no earlier pitch to glide from.
    const uint32_t prev = o.fresh ? step : o.steps[i];
    const int64_t d = (int64_t(step) - int64_t(prev)) / int64_t(n);
    o.phases[i] = (i == 0 ? run.first : run.rest)(ca, cb, mix.data(), o.phases[i], prev, d, k, mod, copies[i].left,
                                                  copies[i].right, L.data(), R.data(), n);
    o.steps[i] = step;
  }
  // All copies share one modulator, so the summed signal is multiplied once instead of each copy.
  // At depth 0 `mod` is not read at all.
  if (warp == Ring && a > 0.0f) {
    for (uint32_t i = 0; i < n; ++i) {
      const float g = (1.0f - a) + a * mod[i];
      L[i] *= g;
      R[i] *= g;
    }
  }

  // Level and pan, ramped from the previous chunk's gains.
  const std::array<uint32_t, 2> gains_key{bits(p.level), bits(p.pan)};
  if (!dv.gains_known || gains_key != dv.gains_key) {
    const float th = (std::clamp(p.pan, -1.0f, 1.0f) + 1.0f) * kPi / 4.0f;
    dv.gain_l = p.level * kSqrt2 * std::cos(th);
    dv.gain_r = p.level * kSqrt2 * std::sin(th);
    dv.gains_key = gains_key;
    dv.gains_known = true;
  }
  const float gl = dv.gain_l, gr = dv.gain_r;
  // Starting from the last chunk's gains avoids a step in volume at the chunk border; a fresh
  // oscillator begins at its target gains.
  const float pl = o.fresh ? gl : o.gain_l, pr = o.fresh ? gr : o.gain_r;
  for (uint32_t i = 0; i < n; ++i) {
    L[i] *= pl + (gl - pl) * r[i];
    R[i] *= pr + (gr - pr) * r[i];
  }
  o.gain_l = gl;
  o.gain_r = gr;
  // Cleared only here, because the frame mix, the steps and the gains above all test it.
  o.fresh = false;
  route_into(buses, written, p.route, L.data(), R.data(), n);
}

void render_osc(Osc& o, const OscParams& p, const tables::Table& t, const float* mod, uint32_t n, float sample_rate,
                Buses& buses) {
  // All three bus bits are set, so this form adds to the buses, which must already hold valid
  // samples.
  uint32_t written = 7;
  render_osc(o, p, t, mod, n, sample_rate, buses, written);
}

// Bit b of `written` tells whether bus b already holds samples of this chunk. The first writer
// overwrites and sets the bit, so buses need no clearing, but a bus whose bit stays clear still
// holds old data. Route 2 feeds buses 0 and 1, and 3 or more feeds bus 2 alone.
void route_into(Buses& buses, uint32_t& written, uint32_t route, const float* L, const float* R, uint32_t n) {
  auto add = [&](uint32_t b) {
    StereoBus& bus = buses[b];
    if (written & (1u << b)) {
      for (uint32_t i = 0; i < n; ++i) {
        bus.l[i] += L[i];
        bus.r[i] += R[i];
      }
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        // Adding 0 turns a negative zero into a positive one, just as adding to a cleared bus
        // would.
        bus.l[i] = 0.0f + L[i];
        bus.r[i] = 0.0f + R[i];
      }
      written |= 1u << b;
    }
  };
  if (route == 0 || route == 2) add(0);
  if (route == 1 || route == 2) add(1);
  if (route >= 3) add(2);
}

}  // namespace dsp::ondril::voice
