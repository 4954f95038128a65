#pragma once
// The Ondril synth: a fixed pool of 40 voices fed by note handling and voice allocation (poly
// with stealing, mono and legato on voice 0 with a held-note stack), the sustain pedal, and the
// controller, pressure and bend values the voices and modulation read.
#include <array>
#include <cstdint>

#include "engine/dsp/midi.h"
#include "engine/dsp/ondril/lfo.h"
#include "engine/dsp/ondril/voice/shared.h"
#include "engine/dsp/ondril/voice/voice.h"

namespace dsp::ondril::synth {

inline constexpr uint32_t kVoices = 40;
inline constexpr uint32_t kStack = 32;
inline constexpr uint32_t kSeed = 0x2F6E2B1Du;
inline constexpr uint32_t kLfoSeed = 0x12345678u;

class Ondril {
 public:
  struct Held {
    uint8_t note = 0;
    float velocity = 0.0f;
  };

  // Every row at its default, all tables the slot-0 table, the voices free with their filters
  // sized for 48000 Hz (so the comb has memory before any `prepare`). Main thread.
  Ondril();

  // Applies one MIDI message (status, two data bytes).
  void midi(uint8_t status, uint8_t data1, uint8_t data2) noexcept;
  void midi(const MidiEvent& e) noexcept { midi(e.status, e.d1, e.d2); }
  // Rebuilds the LFO settings and restarts every global LFO whose retrig row is on.
  void retrigger_lfos() noexcept;
  // Note handling back to its start: voices free, pedal up, stack empty, controllers and
  // channel values 0, note counter 0, last note 60, seed restarted.
  void reset_notes() noexcept;
  // Voice filters at a new rate with fresh, zeroed delay memory. Main thread.
  void prepare_voices(float sample_rate);

  // Voices held or released.
  uint32_t sounding() const noexcept;

  std::array<voice::Voice, kVoices> voices;
  voice::Shared shared;
  std::array<bool, 128> sustained{};
  bool sustain = false;
  std::array<Held, kStack> stack{};
  uint32_t stack_count = 0;
  uint32_t held_count = 0;
  uint64_t note_counter = 0;
  float last_note = 60.0f;
  uint32_t seed = kSeed;
  bool asleep = true;
  uint64_t silence_count = 0;
  float bend_target = 0.0f, modwheel_target = 0.0f, aftertouch_target = 0.0f;
  std::array<voice::Lfo, 4> lfos{};
  double tempo = 120.0;

 private:
  void note_start(uint8_t note, uint8_t channel, float velocity) noexcept;
  void note_end(uint8_t note, uint8_t channel) noexcept;
  void all_notes_off() noexcept;
  uint32_t mode() const noexcept;
  void stack_remove(uint8_t note) noexcept;
};

}  // namespace dsp::ondril::synth
