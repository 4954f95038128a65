#pragma once
// Roman numeral chords in a key: reading "bVIImaj9", "viiø7", "V7/V" or "I/b3", and writing a
// chord's numeral. Degrees and accidentals always count from the major scale on the key's tonic,
// whatever the key's scale: in A minor, III is C# and bIII is C.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/lumare/chord.h"
#include "engine/lumare/theory.h"
#include "engine/util/result.h"

namespace lumare::theory {

struct RomanHead {
  uint8_t degree = 1;       // 1..7
  int32_t accidental = 0;   // sharps minus flats, reduced into -11..11 (a run of 12 is no change)
  bool lower = false;       // written in lower case
  std::string_view rest;    // the text after the numeral
};

// Accidentals ("b", "♭", "#", "♯", any number), then the longest numeral written all upper or all
// lower case: "Iv" is I followed by "v", "IIV" is II followed by "V".
std::optional<RomanHead> roman_head(std::string_view text);

// "ii7" is Dm7 in C major, "imaj7" the minor-major seventh, "IV6/9" F6/9, "V7/V" G7 over G,
// "I/b3" C over Eb; else a user-facing error text.
util::Result<ChordSym> parse_roman(std::string_view text, const Key& key);

// The chord's numeral in the key: Dm7 is "ii7", Bm7b5 "viiø7", D7/F# "II7/#IV" in C major.
std::string roman_of(const ChordSym& chord, const Key& key);

}  // namespace lumare::theory
