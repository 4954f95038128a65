/*
 * Turns the parameter rows of four LFOs into settings and advances their phase, fade and random
 * values. On a retrigger all settings are rebuilt and the LFOs whose retrigger row is on restart,
 * drawing their seeds from one shared state. A step then moves one LFO on by a chunk, either at
 * its rate or locked to the song, and stores the shape's value at the new phase. Settings must be
 * built before a step, which takes its rate, fade and phase offset from them.
 */
#include "engine/dsp/ondril/lfo.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/ondril/meta.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::ondril::voice {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Row offsets within an LFO.
constexpr uint32_t kShape = 0, kRate = 1, kSync = 2, kRetrig = 3, kPhase = 5, kFade = 6, kSmooth = 7, kSteps = 8,
                   kStep1 = 9;

// Casting a negative float to unsigned is undefined, so values at or below 0, and NaN, become 0.
uint64_t trunc_u(float v) { return v > 0.0f ? uint64_t(v) : 0; }

float wrap01(double p) {
  float f = float(p - std::floor(p));
  // Narrowing to float can round 0.99999999 up to 1, so that case is folded back to 0.
  return f >= 1.0f ? 0.0f : f;
}

}  // namespace

// Zero maps to itself, which is why reset sets the low bit before drawing an LFO's own seed.
uint32_t xorshift(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

float bipolar(uint32_t x) { return float(x >> 8) * (1.0f / 8388608.0f) - 1.0f; }

// Index 0 stands for no sync; callers test for it first, since they divide by the result.
double sync_beats(uint64_t index) {
  static constexpr double kBeats[16] = {0.0, 16.0, 8.0, 4.0, 2.0, 4.0 / 3.0, 1.5, 1.0,
                                        2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.375, 0.25, 1.0 / 6.0, 0.125};
  return kBeats[std::min<uint64_t>(index, 15)];
}

float Lfo::shape_at(const Lfo& l, const LfoSettings& s, const float* steps, size_t count, float p) {
  switch (s.shape) {
    case 0: return std::sin(kTwoPi * p);
    case 1: return p < 0.25f ? 4.0f * p : p < 0.75f ? 2.0f - 4.0f * p : 4.0f * p - 4.0f;
    case 2: return 2.0f * p - 1.0f;
    case 3: return 1.0f - 2.0f * p;
    case 4: return p < 0.5f ? 1.0f : -1.0f;
    case 5: return l.held;
    case 6: return l.held + p * p * (3.0f - 2.0f * p) * (l.next - l.held);
    default: {
      const uint64_t n = std::min<uint64_t>({std::max<uint64_t>(s.steps, 2), std::max<uint64_t>(count, 1), 16});
      const float x = std::clamp(p, 0.0f, 0.999999f) * float(n);
      const float fl = std::floor(x);
      const uint64_t i = uint64_t(fl) % n, j = (i + 1) % n;
      if (s.smooth <= 0.001f) return steps[i];
      // The glide takes the last `smooth` part of a step: at 0.25, x - fl = 0.875 is halfway to
      // the next value.
      const float glide = std::clamp((x - fl - (1.0f - s.smooth)) / s.smooth, 0.0f, 1.0f);
      return steps[i] + glide * (steps[j] - steps[i]);
    }
  }
}

void Lfo::reset(const LfoSettings& s, uint32_t& owner_seed) {
  phase = wrap01(double(s.phase));
  elapsed = 0.0f;
  // Advancing the shared seed gives LFOs that reset together different random sequences.
  owner_seed = xorshift(owner_seed);
  seed = xorshift(owner_seed | 1u);
  held = bipolar(seed);
  seed = xorshift(seed);
  next = bipolar(seed);
}

void Lfo::step_random() {
  held = next;
  seed = xorshift(seed);
  next = bipolar(seed);
}

std::array<LfoSettings, 4> lfo_params(std::span<const float, kRows> set, std::span<const float, kRows> effective,
                                      double tempo) {
  std::array<LfoSettings, 4> out{};
  for (uint32_t n = 0; n < 4; ++n) {
    LfoSettings& s = out[n];
    s.shape = trunc_u(set[lfo_row(n, kShape)]);
    s.steps = trunc_u(set[lfo_row(n, kSteps)]);
    s.phase = set[lfo_row(n, kPhase)];
    s.fade = set[lfo_row(n, kFade)];
    s.smooth = set[lfo_row(n, kSmooth)];
    const uint64_t sync = trunc_u(set[lfo_row(n, kSync)]);
    s.rate = sync != 0 ? float(tempo / 60.0 / sync_beats(sync)) : effective[lfo_row(n, kRate)];
  }
  return out;
}

void retrigger_lfos(std::span<const float, kRows> set, std::span<const float, kRows> effective, double tempo,
                    std::array<LfoSettings, 4>& settings, std::array<Lfo, 4>& lfos, uint32_t& seed) {
  settings = lfo_params(set, effective, tempo);
  for (uint32_t n = 0; n < 4; ++n)
    if (set[lfo_row(n, kRetrig)] > 0.5f) lfos[n].reset(settings[n], seed);
}

float step_global_lfo(Lfo& lfo, uint32_t n, const LfoSettings& s, std::span<const float, kRows> set, float norm_rate,
                      float rate_sum, const LfoChunk& c) {
  uint64_t division = std::min<uint64_t>(trunc_u(set[lfo_row(n, kSync)]), 15);
  const bool synced = division != 0;
  float rate = s.rate;
  if (rate_sum != 0.0f) {
    if (synced) {
      // A rate_sum of 0.1 moves one place along the division table; the clamp before the cast
      // keeps the number within integer range.
      const int64_t moved = int64_t(division) + int64_t(std::round(std::clamp(10.0f * rate_sum, -100.0f, 100.0f)));
      division = uint64_t(std::clamp<int64_t>(moved, 1, 15));
      rate = float(c.tempo / 60.0 / sync_beats(division));
    } else {
      rate = denormalise(meta()[lfo_row(n, kRate)], std::clamp(norm_rate + rate_sum, 0.0f, 1.0f));
    }
  }
  if (synced && set[lfo_row(n, kRetrig)] < 0.5f && c.playing) {
    // Song-locked: the phase is the song position in cycles of the division.
    const double t = double(c.position + c.offset) / double(c.sample_rate);
    const double beats = c.map ? c.map->sec_to_beat(t) : t * c.tempo / 60.0;
    const double cycles = beats / sync_beats(division);
    const float phase = wrap01(cycles - std::floor(cycles) + double(s.phase));
    // A fall of more than half a cycle counts as a wrap, so a small backward move of the song
    // draws no new random value.
    if (phase < lfo.phase - 0.5f) lfo.step_random();
    lfo.phase = phase;
  } else {
    lfo.phase += c.dt_ms * rate / 1000.0f;
    if (lfo.phase >= 1.0f) {
      lfo.phase = lfo.phase - std::trunc(lfo.phase);
      lfo.step_random();
    }
  }
  // The fade-in runs in every mode, song-locked included, so that it completes while the song plays.
  lfo.elapsed += c.dt_ms;
  const float fade = s.fade > 0.5f ? std::min(lfo.elapsed / s.fade, 1.0f) : 1.0f;
  const float* steps = set.data() + lfo_row(n, kStep1);
  lfo.value = Lfo::shape_at(lfo, s, steps, 16, lfo.phase) * fade;
  return lfo.value;
}

}  // namespace dsp::ondril::voice
