#pragma once
// The wavetable oscillator of an Ondril voice: a stack of up to 16 detuned unison copies reading
// one band-limited table with one of ten warp modes, spread in stereo, then levelled, panned and
// routed into the voice's three buses. It renders one control chunk (at most 64 frames) at a
// time; every per-chunk decision (mip level, frames, gains, warp constants) is made once, and
// the per-frame work is fixed-point phase stepping and linear interpolation.
#include <array>
#include <cstdint>
#include <span>

#include "engine/dsp/ondril/tables.h"

namespace dsp::ondril::voice {

inline constexpr uint32_t kChunk = 64;
inline constexpr uint32_t kMaxUnison = 16;

// The voice's buses: 0 feeds filter 1, 1 feeds filter 2, 2 is direct. `Buses b{}` starts
// silent; a plain `Buses b;` is left unset for a renderer that clears only the frames it uses.
struct StereoBus {
  std::array<float, kChunk> l, r;
};
using Buses = std::array<StereoBus, 3>;

enum Warp : uint32_t { Off = 0, Sync, BendPlus, BendMinus, Pwm, Mirror, Fm, Ring, PhaseDist, Quantize };

// The unison stack: per copy its gain, detune position t (-1..1), frequency ratio and its
// left and right gains.
struct UnisonCopy {
  float gain = 1.0f;
  float t = 0.0f;
  float ratio = 1.0f;
  float left = 1.0f, right = 1.0f;
};

// What a chunk derives from the oscillator's values with logarithms, roots and sines, kept
// with the values it came from (compared bit for bit) so that a chunk whose values did not
// change reuses it: the mip level, the level and pan gains, the unison layout and each copy's
// phase step.
struct OscDerived {
  std::array<uint32_t, 6> level_key{};  // freq, detune, warp, warp_amt, mod_freq, rate
  uint32_t level = 0;
  std::array<uint32_t, 2> gains_key{};  // level, pan
  float gain_l = 0.0f, gain_r = 0.0f;
  std::array<uint32_t, 4> layout_key{};  // unison, blend, width, detune
  uint32_t copies_count = 0;
  std::array<UnisonCopy, kMaxUnison> copies{};
  std::array<uint32_t, 2> steps_key{};  // freq, rate (for the layout above)
  std::array<uint32_t, kMaxUnison> steps{};
  bool level_known = false, gains_known = false, layout_known = false, steps_known = false;
};

// One oscillator's state; a full cycle of a phase is 2^32.
struct Osc {
  std::array<uint32_t, kMaxUnison> phases{};
  std::array<uint32_t, kMaxUnison> steps{};  // each copy's increment in the previous chunk
  uint32_t mod_phase = 0;                    // the plain copy read when it modulates another
  float gain_l = 0.0f, gain_r = 0.0f;        // level and pan gains of the previous chunk
  float prev_pos = 0.0f;                     // frame position of the previous chunk
  bool fresh = true;                         // no chunk rendered since the note start
  OscDerived derived;

  // A note start: the copies' start phases, the modulator copy at 0, nothing to ramp from
  // (the derived values stay: they depend on the values alone).
  void start(std::span<const uint32_t, kMaxUnison> start_phases) {
    for (uint32_t i = 0; i < kMaxUnison; ++i) phases[i] = start_phases[i];
    steps = {};
    mod_phase = 0;
    gain_l = gain_r = 0.0f;
    prev_pos = 0.0f;
    fresh = true;
  }
};

// One oscillator's values for this chunk, each read for the note (or as set where noted).
struct OscParams {
  float freq = 440.0f;   // Hz
  float pos = 0.0f;      // position in the table, 0..1
  uint32_t unison = 1;   // as set
  float detune = 0.2f;
  float blend = 0.8f;
  float width = 0.8f;
  uint32_t warp = Off;   // as set
  float warp_amt = 0.0f;
  float mod_freq = 0.0f; // frequency of the fm and ring source
  float level = 0.7f;
  float pan = 0.0f;
  uint32_t route = 0;    // as set: 0 filter1, 1 filter2, 2 both, 3 (and above) direct
};

// The plain read: index φ >> 21, fraction from the low 21 bits.
inline float plain_read(const float* c, uint32_t phase) {
  const uint32_t i = phase >> 21;
  const float f = float(phase & 0x1FFFFFu) * (1.0f / 2097152.0f);
  return c[i] + f * (c[i + 1] - c[i]);
}
// floor(min(freq / rate, 0.49) × 2^32).
uint32_t phase_step(float freq, float sample_rate);
// ceil(2 log2(2046 x)) limited to 0..20, for x the cycles per sample times the warp factor.
uint32_t mip_level(double x);
// How much a warp mode multiplies the highest harmonic it can bring up.
float warp_factor(uint32_t warp, float depth, float freq, float mod_freq);
// The mip level the oscillator reads this chunk.
uint32_t osc_level(const OscParams& p, float sample_rate);

// The unison stack's layout; answers the number of copies (unison limited to 1..16).
uint32_t unison_layout(uint32_t unison, float blend, float width, float detune,
                       std::array<UnisonCopy, kMaxUnison>& out);

// The table frame nearest to a position 0..1.
uint32_t nearest_frame(const tables::Table& t, float pos);

// The plain signal of a warp source for n frames: one frame of the table read at `phase`, which
// advances by the source's step each frame. Answers the phase after the chunk (an oscillator
// keeps it as its modulator phase; the sub keeps it only while it is switched off, because its
// own rendering advances the sub phase otherwise).
uint32_t modulator_signal(const tables::Table& t, uint32_t frame, float freq, float sample_rate, uint32_t phase,
                          uint32_t n, float* out);

// Renders one chunk of n frames (at most 64) and adds it into the buses of the route. `mod` is
// the warp source's plain signal for fm and ring (n frames); other modes do not read it.
void render_osc(Osc& o, const OscParams& p, const tables::Table& t, const float* mod, uint32_t n, float sample_rate,
                Buses& buses);
// The same into buses of which only those with their bit (1 << bus) in `written` hold frames:
// the others are written as silence plus the chunk, and marked.
void render_osc(Osc& o, const OscParams& p, const tables::Table& t, const float* mod, uint32_t n, float sample_rate,
                Buses& buses, uint32_t& written);
// Adds n frames into the buses of a route (0 filter1, 1 filter2, 2 both, 3 and above direct),
// as silence plus the frames into a bus not yet `written`, which is then marked.
void route_into(Buses& buses, uint32_t& written, uint32_t route, const float* L, const float* R, uint32_t n);

// The ramp (i + 1) / n for i < n, n from 1 to 64: the per-frame position of a chunk's linear moves.
const float* ramp(uint32_t n);

}  // namespace dsp::ondril::voice
