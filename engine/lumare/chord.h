#pragma once
// Chord symbols: reading texts such as Cm7b5/Gb, F#ø7 or Bb13(#11) into a root, an optional bass
// and a list of chord tones; naming a tone list in one canonical way; spelling the tones as notes;
// and the compact form the voicer plays. Reading and naming allocate; `has`, `is_dominant`,
// `is_diminished` and `rt` do not.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lumare/theory.h"
#include "engine/lumare/voicing.h"
#include "engine/util/result.h"

namespace lumare::theory {

// Texts longer than this are refused by the chord, quality and numeral readers, so that no input
// grows their work.
inline constexpr size_t MAX_SYMBOL_BYTES = 64;

// One chord tone: a degree above the root (1, 2, 3, 4, 5, 6, 7, 9, 11 or 13) and its alteration
// in semitones against the degree's major-scale interval (-2 only for the diminished seventh).
struct Tone {
  uint8_t degree = 1;
  int8_t alteration = 0;

  bool operator==(const Tone&) const = default;
};

// Semitones of a degree in the major scale: 1 -> 0, 3 -> 4, 7 -> 11, 9 -> 14, 13 -> 21.
int32_t degree_interval(uint8_t degree);

// Brings tones into tone order (ascending by 10 x degree + alteration, stable) and removes the
// adjacent duplicates, so that b9 < 9 < #9 < 11.
void tone_order(std::vector<Tone>& tones);

// The tones of a quality text (no root, no bass): "m7b5", "maj9#11", "7(b9,#9)", "sus4"; in
// tone order and starting with the root. Else "can't read '...'" or "can't read 'add...'".
util::Result<std::vector<Tone>> parse_suffix(std::string_view text);

// The one name of a tone list in tone order: "m7b5", "9add11", "7alt", "°7add9", "mno5".
std::string canonical_suffix(std::span<const Tone> tones);

struct ChordSym {
  std::string suffix;  // the quality as written (6/9 read as 69), or canonical when built from tones
  std::vector<Tone> tones;  // tone order, no duplicates
  Pitch root;
  std::optional<Pitch> bass;

  // "Cm7b5/Gb", "C6/9/E", "C (add9)"; else a user-facing error text.
  static util::Result<ChordSym> parse(std::string_view text);

  // Root name, suffix, and "/" with the bass name when there is a bass.
  std::string name() const;
  // The same root and bass over `tones` (brought into tone order), named canonically.
  ChordSym with_tones(std::vector<Tone> tones) const;
  // Each tone spelled by its degree from the root: the flat third of C is Eb, its diminished
  // seventh Bbb.
  std::vector<Pitch> spelled() const;
  // Names of the spelled tones, the bass in front when it is none of them.
  std::vector<std::string> note_names() const;
  // Pitch classes, the bass first, each once.
  std::vector<uint8_t> pcs() const;
  uint16_t pc_mask() const;

  bool has(uint8_t degree, int8_t alteration) const;
  bool has_degree(uint8_t degree) const;
  bool is_dominant() const;    // major third and flat seventh
  bool is_diminished() const;  // minor third and flat fifth
  // The voicer's compact chord: at most 8 tones, semitones clamped to 0..30.
  voicing::Chord rt() const;
};

// One note name with octave per MIDI note played over `chord`: a chord tone (or the bass) keeps
// the chord's spelling, any other note follows the key's sharp or flat side.
std::vector<std::string> voiced_names(std::span<const uint8_t> notes, const ChordSym& chord, const Key& key);

}  // namespace lumare::theory
