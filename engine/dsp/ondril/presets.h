#pragma once
// The Ondril factory presets: one plain text compiled into the program, read once into an
// immutable list of `Preset` records; name lookup with tolerant matching, a ranked word search,
// and the baked wavetables that presets carry as their user tables.
//
// The list is built on first use under a thread-safe one-time initialisation and read without
// locks afterwards; `find` and `search` answer pointers into it.
#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/ondril/user_table.h"
#include "engine/dsp/params.h"
#include "engine/util/result.h"

namespace dsp::ondril::presets {

// One factory preset. Its texts are views into the preset text it was read from (the embedded
// text lives as long as the process); only the two lists and the parameter map are owned.
struct Preset {
  std::string_view name;
  std::string_view category;  // one of CATEGORIES
  std::string_view description;
  std::vector<std::string_view> tags;
  std::vector<std::string_view> tables;  // baked table keys for the user slots, at most 3
  ParamMap params;                       // sparse, as the parameter merge keeps it
};

inline constexpr size_t kMaxTables = 3;

// The categories, in the order the browser indexes them.
inline constexpr std::array<std::string_view, 23> CATEGORIES = {
    "bass",  "lead",  "supersaw", "pluck", "keys",  "pad",     "strings", "brass",
    "bell",  "arp",   "fx",       "drums", "vocal", "texture", "huge",    "funk",
    "house", "electro", "dubstep", "dnb", "drone", "edm",     "synthwave"};

// The factory presets in text order; empty for the whole process when the embedded text does
// not parse.
std::span<const Preset> all();

// The presets of a preset text, or "presets.txt line N: …" for its first failing line. The
// records' texts are views into `text`.
util::Result<std::vector<Preset>> parse_src(std::string_view text);

// Writes one parameter of a preset from its text form: the id must name a row; the value is a
// decimal number or a text the row reads (switch words, choice and wavetable names); the pair
// goes through the parameter merge. Answers the error text, or none.
std::optional<std::string> set_kv(ParamMap& params, std::string_view id, std::string_view value);

// The matching key of a text: lower-cased, only ASCII letters and digits kept.
std::string norm(std::string_view text);

// The preset a typed name means: old names are renamed first, then an exact key, the one name
// containing the key, or the one result of a word search; else the error text naming the
// candidates.
util::Result<const Preset*> find(std::string_view name);
util::Result<const Preset*> find(std::span<const Preset> list, std::string_view name);

// The presets matching every word (each already a `norm` key), best first: per word 4 points for
// the name, 3 for the category or an exact tag, 1 for the description; equal points keep list
// order.
std::vector<const Preset*> search(std::span<const std::string> words);
std::vector<const Preset*> search(std::span<const Preset> list, std::span<const std::string> words);

// The earliest preset whose category equals `category` exactly, or null.
const Preset* first_of_category(std::string_view category);
const Preset* first_of_category(std::span<const Preset> list, std::string_view category);

// ---- Pieces shared by the preset texts and lookups of both synths ----

// The line's fields between each `sep`, trimmed of white space, empty ones included.
std::vector<std::string_view> split_fields(std::string_view line, char sep);
// The same without the fields that are empty after trimming.
std::vector<std::string_view> split_nonempty(std::string_view line, char sep);
// The next trimmed field of `rest` up to `sep` (all of it when there is none); `rest` moves past
// the separator.
std::string_view next_field(std::string_view& rest, char sep);
// At most this many words of a query are used; the rest of a longer text is ignored.
inline constexpr size_t kMaxQueryWords = 32;
// The query's words as keys, keeping only keys of three or more characters, in order; at most
// kMaxQueryWords of them.
std::vector<std::string> query_words(std::string_view query);
// The presets of the list, in list order, whose name key contains `key` (a `norm` key); none
// for an empty key.
std::vector<const Preset*> candidates(std::span<const Preset> list, std::string_view key);
// The names of the first `n` presets of a list, joined by ", ".
std::string first_names(std::span<const Preset* const> list, size_t n);
// "presets.txt line N: message".
std::string line_error(size_t line, std::string_view message);

// ---- Baked wavetables ----

using BakedMap = std::map<std::string, recipes::UserTable, std::less<>>;

// The map of a baked-table text ("Rivet_Gun": "_" where the name has a space); a text that does
// not parse gives an empty map.
BakedMap parse_baked(std::string_view text);

// A copy of the table stored under exactly `key`, or none. The embedded text is parsed once per
// process, on first use, and read without locks afterwards.
std::optional<recipes::UserTable> baked_table(std::string_view key);

// ---- Test seam ----

namespace testing {

// A stand-in factory library for the tests of code that uses the presets (the synth commands).
struct Library {
  std::vector<Preset> presets;
  BakedMap baked;
};

// While a library is installed, `all`, `find`, `search`, `first_of_category` and `baked_table`
// read it instead of the embedded texts; null goes back to them. Tests only: the library must
// outlive its use, and installing is not synchronised with readers on other threads.
void use_library(const Library* library);

}  // namespace testing

}  // namespace dsp::ondril::presets
