#pragma once
// The chord device's lowest layer of music theory: spelled notes, pitch classes, keys made of a
// tonic and one of twelve scales, the choice of sharp or flat spellings, and MIDI note names.
// Everything is pure; only the texts answered allocate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/util/pitch_classes.h"
#include "engine/util/result.h"

namespace lumare::theory {

// Semitones of the natural letters C D E F G A B.
inline constexpr const auto& NATURAL = util::pitch::steps::kMajor;

// A spelled note without octave.
struct Pitch {
  uint8_t letter = 0;      // 0 = C ... 6 = B
  int8_t accidental = 0;   // +1 per sharp, -1 per flat

  // A note name at the very start of the text: a letter A-G in either case, then "#", "♯", "b"
  // or "♭" until the running sum passes ±1 (that sign consumed). The pitch and the bytes taken.
  static std::optional<std::pair<Pitch, size_t>> parse_prefix(std::string_view text);
  // The pitch when the trimmed text is one whole note name.
  static std::optional<Pitch> parse(std::string_view text);

  uint8_t pc() const;
  // The pitch `letter_steps` letters and `semitones` semitones above, spelled on the new letter
  // with an accidental in -5..+6.
  Pitch up(int32_t letter_steps, int32_t semitones) const;
  // Upper-case letter, then "#" or "b" per accidental.
  std::string name() const;

  bool operator==(const Pitch&) const = default;
};

struct ScaleDef {
  std::string_view id;
  std::string_view label;
  std::span<const uint8_t> intervals;  // semitones above the tonic, ascending from 0
};

extern const std::array<ScaleDef, 12> SCALES;

// The index of the scale a text names (trimmed, lower-cased, "_" read as a blank, with the
// aliases "maj", "ionian", "m", "min", "aeolian", "natural minor", "harmonic", "melodic",
// "pentatonic", "major pent" and "minor pent"), or none.
std::optional<uint8_t> scale_index(std::string_view text);

struct Key {
  Pitch tonic;
  uint8_t scale = 0;  // index into SCALES

  // "F# dorian", "Bb", "Am", "A-", "C harmonic_minor"; else a user-facing error.
  static util::Result<Key> parse(std::string_view text);
  // Bit n set when pitch class n is in the scale.
  uint16_t mask() const;
  // The scale has a minor third and no major third.
  bool is_minor() const;
  // Tonic, one blank, the scale id: "F# dorian".
  std::string name() const;

  bool operator==(const Key&) const = default;
};

// Pitch class pc (reduced into 0..11) from the sharp spelling C C# D D# E F F# G G# A A# B or
// the flat spelling C Db D Eb E F Gb G Ab A Bb B.
Pitch spell_pc(uint8_t pc, bool flat);

// The conventional spelling of a tonic pitch class in a scale: flats when the key (or, for
// scales with a minor third, its relative major) sits on 1, 3, 5, 6, 8 or 10.
Pitch spell_tonic(uint8_t pc, uint8_t scale);

// "C4" for 60, "C-1" for 0, "Bb4" for 70, spelled C C# D Eb E F F# G Ab A Bb B.
std::string midi_name(uint8_t note);
// The note spelled as `pitch`, the octave following the letter: 60 as B# is "B#3".
std::string spelled_midi(uint8_t note, Pitch pitch);

}  // namespace lumare::theory
