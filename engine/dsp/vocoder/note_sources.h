#pragma once
// Which notes the vocoder's carrier plays: the sung melody snapped to the key with a chord on it
// (follow), one held chord (chord), notes from the host (midi), or chords from the key that move
// only when the melody leaves them (harmony). The music theory is two pure functions; the state
// is the note in force and the times it last changed, on the device's sample clock.
#include <array>
#include <cstdint>

#include "engine/dsp/midi.h"
#include "engine/dsp/vocoder/carrier_synth.h"

namespace dsp::vocoder {

// One flag per pitch class, C first.
using ScaleMask = std::array<bool, 12>;

enum class NoteMode : uint8_t { follow = 0, chord = 1, midi = 2, harmony = 3 };
enum class ChordKind : uint8_t { unison = 0, octave = 1, fifth = 2, triad = 3, seventh = 4, open = 5 };

// The scale note nearest to pitch `p` (a fractional MIDI note) within six semitones of round(p);
// exactly between two scale notes the lower one; round(p) when the mask is empty.
int nearest_in_scale(const ScaleMask& mask, float p) noexcept;

struct ChordTones {
  std::array<int, 4> notes{};
  int count = 0;
};
// The notes of chord `kind` on root `r`, root first. In a scale of 5 to 8 notes the chord is
// stacked from scale steps; otherwise it is built from fixed intervals.
ChordTones chord_tones(int r, int kind, const ScaleMask& mask) noexcept;

// What the note sources read of the device's settings.
struct NoteSettings {
  NoteMode mode = NoteMode::harmony;
  int chord = 3;
  int root = 48;
  int octave = 0;
  int key = 0;
  float snap = 1.0f;
  ScaleMask mask{};
};

struct NoteState {
  float detected = 0.0f;  // sung pitch of the last analysis, 0 while unvoiced
  int last_snapped = 48;
  uint64_t snapped_at = 0;
  int in_force = 48;  // follow note, or the harmony chord root
  bool active = false;
  uint64_t changed_at = 0;
  float glide = 0.0f;  // semitones of sung deviation (follow with snap below 1)
  uint32_t note_ons = 0;

  // After an analysis of the pitch detector: `period` in samples at `rate`, `locked` its voiced
  // flag; `now` the sample clock at `sample_rate`.
  void analysed(const NoteSettings& s, bool locked, float period, float rate, uint64_t now,
                float sample_rate) noexcept;
  // The control step's part before the voice update: targets and gates of the voices by mode
  // (nothing in midi mode).
  void control(const NoteSettings& s, CarrierSynth& synth) const noexcept;
  // One MIDI event in midi mode: note on and off (on any channel), all notes and sound off.
  void midi_event(const MidiEvent& e, CarrierSynth& synth) noexcept;

  // What `reset` clears: the voiced flag, the glide and the change times.
  void clear() noexcept;

 private:
  void follow(const NoteSettings& s, float p, int snapped, float stable_ms, uint64_t now) noexcept;
  void harmony(const NoteSettings& s, int snapped, float stable_ms, uint64_t now, float sample_rate) noexcept;
};

}  // namespace dsp::vocoder
