#pragma once
// Next-chord suggestions: which chord of the current set to play after the one sounding, ranked
// by a hand-weighted score of root motion, harmonic function, classic resolutions, shared pitch
// classes and how often the set's genre makes the same move in the progression library; and the
// reader of chord arguments shared by the commands and the key layout.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lumare/chord.h"
#include "engine/lumare/library.h"
#include "engine/lumare/theory.h"
#include "engine/util/result.h"

namespace lumare::suggest {

struct Suggestion {
  theory::ChordSym chord;
  std::string reason;  // "the dominant resolves", "a genre staple", ...
  uint8_t slot = 0;    // 0..6 main chords, 7..11 colour chords
  double score = 0;    // relative to the best (1.0), two decimals
};

// Function classes.
enum : uint8_t { TONIC = 0, SUBDOMINANT = 1, DOMINANT = 2, NO_FUNCTION = 3 };

// Semitones of the chord's root above the key's tonic.
uint8_t degree(const theory::ChordSym& chord, const theory::Key& key);

// Diminished chords (no minor seventh) are dominant; every other chord goes by its degree.
uint8_t function(const theory::ChordSym& chord, const theory::Key& key);

// (from degree, to degree) -> the share of the moves leaving `from` that go to `to`, counted
// over the library's progressions of the genre (normalised), each in its own key, the last chord
// back to the first, moves between equal degrees skipped.
std::map<std::pair<uint8_t, uint8_t>, double> genre_moves(std::string_view genre);

// The set's main and colour chords in the key, ranked best first, at most max(limit, 1); the
// current chord itself is never among them.
std::vector<Suggestion> suggest(const library::SetDef& set, const theory::Key& key, const theory::ChordSym& current,
                                size_t limit);

// A chord symbol ("Am7"), else a Roman numeral in the key ("vi7"); when neither reads, the chord
// symbol reader's error.
util::Result<theory::ChordSym> chord_arg(std::string_view text, const theory::Key& key);

}  // namespace lumare::suggest
