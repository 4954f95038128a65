#pragma once
// The voice pool of the multi-sample player: 64 sample voices with velocity layers and their
// crossfades, round robins, stealing, a few slots kept free by early fades, crossfaded loops,
// attack, release and fade envelopes, glides and the instrument-wide pitch bend. Everything is
// fixed-size: starting and rendering allocate nothing and take no lock. The player and its
// playing profiles read and write the voice fields directly, all on the audio thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/dsp/sampled/load/inst.h"

namespace dsp::sampled::voice {

struct Voice {
  float gain_a = 0.0f;  // equal-power weights of the first and second sample
  float gain_b = 0.0f;
  double pos = 0.0;          // read position in sample frames, shared by both samples
  double step = 1.0;         // frames per output frame before the bend
  double target_step = 1.0;  // where a glide ends
  double glide = 1.0;        // per-frame multiplier of `step`; exactly 1 when not gliding
  uint64_t serial = 0;       // the pool's serial at this voice's start
  uint16_t layer_a = 0;
  uint16_t layer_b = 0;
  uint16_t rr_a = 0;
  uint16_t rr_b = 0;
  float gain = 1.0f;
  float env = 0.0f;
  float attack_inc = 0.0f;   // 0 when no attack ramp runs
  float release_mul = 1.0f;  // per-frame multiplier of `env` once released
  float fade = 1.0f;
  float fade_rate = 0.0f;    // per-frame decrement of `fade`; 0: not fading
  uint32_t delay = 0;        // frames of silence still to pass
  float level = 0.0f;        // smoothed block peak of the louder channel
  uint16_t art = 0;
  uint16_t zone = 0;
  uint8_t layers = 0;        // samples played: 1 or 2
  uint8_t note = 0;
  uint8_t key = 255;         // owning MIDI key; 255 for sounds no key owns
  uint8_t string = 255;
  uint8_t kind = 0;          // the articulation's kind (load::ArtKind)
  bool active = false;
  bool old = false;          // belongs to the previously loaded instrument
  bool held = false;
  bool released = false;

  // Sustain and legato voices loop and are released by a note-off.
  bool sustaining() const noexcept { return kind == 0 || kind == 2; }
};

struct VoiceStart {
  size_t art = 0;
  size_t zone = 0;
  float vel = 100.0f;  // 1..127 after the player's curve
  float gain = 1.0f;
  float offset_ms = 0.0f;  // negative counts as 0
  float attack_ms = 0.0f;  // negative counts as 0
  uint32_t delay = 0;
  float cents = 0.0f;
  uint8_t note = 60;
  uint8_t key = 255;
  uint8_t string = 255;
};

// The crossfade frames of a loop of `length` frames: a quarter of it, at most 512.
double loop_crossfade(double length) noexcept;

struct Voices {
  static constexpr size_t kVoices = 64;
  static constexpr size_t kCounters = 4096;
  static constexpr size_t kKeepFree = 4;

  std::array<Voice, kVoices> voices{};
  std::array<uint16_t, kCounters> rr{};  // round-robin counters by layer id modulo 4096
  uint64_t serial = 0;                   // raised at every start
  double bend = 1.0;                     // pitch-bend ratio of every voice
  float sr = 48000.0f;
  // The serial when the current block began (the player records it before starting the
  // block's notes): voices started since then have no level yet and are stolen or faded early
  // only when no older voice qualifies.
  uint64_t block_serial = 0;

  // Starts a voice of articulation `r.art`, zone `r.zone`: the layer of the velocity (and its
  // neighbour inside the 12-step crossfade band around each boundary), the layers' round robins,
  // a free slot or else a stolen one, and at most one more voice faded over 5 ms while fewer
  // than four slots are free. None when the articulation, zone or layers are missing.
  std::optional<size_t> start(const load::Inst& inst, const VoiceStart& r) noexcept;

  // Adds voice `v` over `n` frames into `left` and `right`, the samples' first and second
  // outputs weighted by `weights`; outputs of weight 0 are not read. A voice whose sample is
  // gone from `inst` is switched off silently.
  void render(size_t v, const load::Inst& inst, std::array<float, 2> weights, float* left, float* right,
              size_t n) noexcept;

 private:
  size_t choose_slot() const noexcept;
  void fade_one_more(size_t chosen) noexcept;
};

}  // namespace dsp::sampled::voice
