#pragma once
// The chord device's curated libraries: 31 chord sets (7 main chords for the white keys, 5 colour
// chords for the black keys, optionally 7 richer ones) and 146 named progressions, both written
// as Roman numerals in their keys and compiled in as plain text; their parsers, lookups and
// browser filters; and the library's static tables of rhythms, producer voicings and voicing
// style names. The parsed lists are built once per process on first use and read-only after.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lumare/chord.h"
#include "engine/lumare/function.h"
#include "engine/lumare/theory.h"
#include "engine/util/result.h"

namespace lumare::library {

// Query, genre and mood texts longer than this match nothing, so that no caller can make a
// filter or lookup walk an unbounded text.
inline constexpr size_t MAX_QUERY_BYTES = 256;

// One strike of a rhythm within a 4-beat bar.
struct Hit {
  float start = 0;     // beats
  float length = 0;    // beats
  float velocity = 1;  // factor, 1 = full
};

struct Rhythm {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  std::span<const Hit> hits;
};

// Indexed by the arpeggiator's pattern parameter.
extern const std::array<Rhythm, 20> RHYTHMS;

struct ProducerVoicing {
  std::string_view name;
  std::string_view description;
  uint8_t voices = 4;  // chord voices above the bass
  uint8_t centre = 64;
  uint8_t low = 52, high = 84;  // MIDI range of the chord voices
  uint8_t bass = 1;             // 0 none, 1 an octave below
  uint8_t style = 0;            // voicing::Style
  uint8_t rootless = 0;         // keep the root out of the upper voices of 4+ tone chords
};

extern const std::array<ProducerVoicing, 16> PRODUCER_VOICINGS;

// Names of the voicing parameter's values: 0 the set's own producer voicing, v = 1..7 the
// voicer style v - 1.
extern const std::array<std::string_view, 8> STYLE_NAMES;

// A set realised in a key.
struct SetChords {
  std::vector<theory::ChordSym> main;    // 7
  std::vector<theory::ChordSym> rich;    // 7
  std::vector<theory::ChordSym> colour;  // 5
  theory::Key key;
};

struct SetDef {
  std::string name;
  std::string genre;               // lower-cased
  std::vector<std::string> moods;  // lower-cased words
  std::string about;
  std::vector<std::string> main;    // 7 numeral tokens as written ("!" marks kept)
  std::vector<std::string> colour;  // 5
  std::vector<std::string> rich;    // 7, or empty
  std::vector<bool> chromatic;      // per main token: written with a leading "!"
  const ProducerVoicing* producer = nullptr;
  theory::Key key;

  std::string id() const;  // the slug of the name
  // In `key`, or in the set's own key without one. A token that does not read in that key plays
  // as C; without a rich line each main chord is enriched by one tension.
  SetChords chords(std::optional<theory::Key> key = std::nullopt) const;
  // The browser's filters; an empty text is no filter.
  bool matches(std::string_view genre, std::string_view mood, std::string_view query) const;
};

struct ProgChord {
  std::string numeral;  // without its length
  double beats = 4;
};

struct ProgDef {
  std::string name;
  std::string genre;
  std::vector<std::string> moods;
  std::string about;
  std::vector<ProgChord> chords;
  const Rhythm* rhythm = nullptr;
  theory::Key key;

  std::vector<std::pair<theory::ChordSym, double>> in_key(std::optional<theory::Key> key = std::nullopt) const;
  // "ii9 V13 Imaj9 Imaj9"
  std::string numerals() const;
  bool matches(std::string_view genre, std::string_view mood, std::string_view query) const;
};

util::Result<std::vector<SetDef>> parse_sets(std::string_view text);
util::Result<std::vector<ProgDef>> parse_progressions(std::string_view text);

// The built-in libraries in file order. A built-in text that does not parse stops the process.
const std::vector<SetDef>& sets();
const std::vector<ProgDef>& progressions();

// By slug of the name, then by slug containment (or, for sets, the normalised genre); an empty
// query finds the first set.
const SetDef* find_set(std::string_view query);
const ProgDef* find_progression(std::string_view query);
// Every genre of both libraries, sorted by bytes, once each.
std::vector<std::string> genres();
// By id or by the slug of the label ("Deep stab" finds stab).
const Rhythm* rhythm(std::string_view name);
// Exact name; any other gives the piano row.
const ProducerVoicing& producer(std::string_view name);

// Lower-cased, "&", "-" and "_" read as blanks, single blanks, and "r&b" and "lo fi" for their
// spellings: " R & B " and "rnb" are "r&b", "Lo-fi" and "lofi" are "lo fi".
std::string norm(std::string_view text);
// Lower-cased, every run of characters other than letters and digits one "-", none at the ends:
// "Lo-fi ii-V-I" is "lo-fi-ii-v-i".
std::string slug(std::string_view text);

// One tension more.
theory::ChordSym richer(const theory::ChordSym& chord, const theory::Key& key);
// The chord's numeral in the key and its function there.
std::pair<std::string, theory::Func> func_json(const theory::ChordSym& chord, const theory::Key& key);

}  // namespace lumare::library
