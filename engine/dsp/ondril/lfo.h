#pragma once
// The Ondril LFOs: eight shapes, per-LFO random values, tempo-synced rates and the once-per-chunk
// step of the four LFOs the synth shares between its notes.
#include <array>
#include <cstdint>
#include <span>

#include "engine/dsp/ondril/mod.h"

namespace tempo {
class TempoMap;
}

namespace dsp::ondril::voice {

// One LFO's settings after tempo sync.
struct LfoSettings {
  uint64_t shape = 0;   // 0 sine, 1 triangle, 2 saw_up, 3 saw_down, 4 square, 5 sample_hold,
                        // 6 smooth_random, 7 steps
  uint64_t steps = 8;   // step values per cycle of the steps shape
  float rate = 2.0f;    // Hz
  float phase = 0.0f;   // start phase
  float fade = 0.0f;    // fade-in, ms
  float smooth = 0.0f;  // glide of the steps shape
};

// The 32-bit xorshift (13, 17, 5) every random value of the synth comes from, and a value in
// [-1, 1) from a state.
uint32_t xorshift(uint32_t x);
float bipolar(uint32_t x);

// Beats per cycle of a tempo-sync division (1 = 4/1 = 16 beats .. 15 = 1/32 = 0.125 beats);
// indices above 15 read as 15, 0 (off) has no cycle and answers 0.
double sync_beats(uint64_t index);

struct Lfo {
  float phase = 0.0f;    // 0..1
  float elapsed = 0.0f;  // ms since the last reset
  float held = 0.0f;     // the present random value
  float next = 0.0f;     // the following random value
  uint32_t seed = 1;     // own xorshift state
  float value = 0.0f;    // the last output

  // The shape at phase p, -1..1; `steps` holds the step values (16 are passed).
  static float shape_at(const Lfo& l, const LfoSettings& s, const float* steps, size_t count, float p);

  // Restart: the start phase wrapped into [0, 1), elapsed 0, and fresh random values drawn
  // from the owner's running seed, which steps once.
  void reset(const LfoSettings& s, uint32_t& owner_seed);
  // The phase wrapped past 1: the next random value becomes the held one.
  void step_random();
};

// Rows of LFO n (0..3).
inline constexpr uint32_t lfo_row(uint32_t n, uint32_t offset) { return kLfoRow + kLfoRows * n + offset; }

// The settings of the four LFOs from the rows as set, the smoothed rates (`effective`, in Hz)
// and the synth's tempo in BPM.
std::array<LfoSettings, 4> lfo_params(std::span<const float, kRows> set, std::span<const float, kRows> effective,
                                      double tempo);
// Rebuilds the settings and restarts every LFO whose retrig row is on.
void retrigger_lfos(std::span<const float, kRows> set, std::span<const float, kRows> effective, double tempo,
                    std::array<LfoSettings, 4>& settings, std::array<Lfo, 4>& lfos, uint32_t& seed);

// Where a control chunk sits in time, for the LFOs that follow the song.
struct LfoChunk {
  float dt_ms = 0.0f;       // chunk length
  double tempo = 120.0;     // BPM
  bool playing = false;     // the host transport
  uint64_t position = 0;    // samples at the block start
  uint32_t offset = 0;      // the chunk's first frame within the block
  float sample_rate = 48000.0f;
  const tempo::TempoMap* map = nullptr;
};

// One chunk of a shared LFO n: its rate modulated by `rate_sum` (Σ amount × source × via of the
// slots aiming at its rate row; `norm_rate` is the row's smoothed normalised value), its phase
// locked to the song when it is synced, free-running (retrig off) and the transport plays,
// else advanced by its rate; then faded in and shaped. Stores and answers the value.
float step_global_lfo(Lfo& lfo, uint32_t n, const LfoSettings& s, std::span<const float, kRows> set, float norm_rate,
                      float rate_sum, const LfoChunk& chunk);

}  // namespace dsp::ondril::voice
