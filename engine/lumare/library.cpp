/*
 * Turns the library texts into set and progression records and serves them by name, filter and
 * key. Each text runs through `for_each_line`, then `fields` and `words`; every numeral is
 * test-read in its record's own key but stored as text, so that `chords` and `in_key` can read it
 * again in another key. `sets` and `progressions` hold the parsed lists in function-local statics,
 * which the lookups and `genres` share. Lookups compare slugs, genre filters compare `norm` forms,
 * and free queries search lower-cased text.
 */
#include "engine/lumare/library.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/lumare/enrich.h"
#include "engine/lumare/library_texts.h"
#include "engine/lumare/roman.h"
#include "engine/util/utf8.h"

namespace lumare::library {

namespace {

using theory::ChordSym;
using theory::Key;

// The file's lines with their 1-based numbers, trimmed, without blank and comment lines.
template <class F>
bool for_each_line(std::string_view text, F&& f) {
  // The callback returns false to stop the walk, and that false is passed on to the caller.
  // Skipped lines are counted too, so error messages give the line number an editor shows.
  size_t number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = utf8::trim(line);
    // The test runs after trimming, so an indented '#' also starts a comment and no content line
    // can begin with one.
    if (line.empty() || line[0] == '#') continue;
    if (!f(number, line)) return false;
  }
  return true;
}

// Empty fields are kept, so n bars always give n + 1 fields: "a||b" has three. The callers' field
// counts rely on this.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (true) {
    size_t bar = line.find('|', pos);
    out.push_back(utf8::trim(line.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos)));
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
  return out;
}

// White-space separated words (ASCII blanks and tabs; the library texts use no others).
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::vector<std::string> lower_words(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view w : words(text)) out.push_back(utf8::lower(w));
  return out;
}

// The result is a view into the token and lives only as long as its text.
std::string_view strip_marks(std::string_view token) {
  while (token.starts_with('!')) token.remove_prefix(1);
  return token;
}

// Loading checks a numeral only in its record's own key, so reading it in another key can still
// fail; the C chord keeps the list's length and positions intact.
ChordSym realise(std::string_view numeral, const Key& key) {
  auto chord = theory::parse_roman(numeral, key);
  if (chord) return std::move(*chord);
  return *ChordSym::parse("C");
}

// A length of beats: digits with an optional fraction, above zero.
std::optional<double> beats_of(std::string_view text) {
  // Accepts "2" and "2.5" but not ".5", "2." or "1e3": digits must stand on both sides of a point
  // and nothing may follow. At most six whole digits are allowed.
  size_t i = 0, digits = 0, fraction = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++fraction;
    if (fraction == 0) return std::nullopt;
  }
  if (digits == 0 || i != text.size() || digits > 6) return std::nullopt;
  // strtod needs a terminated string, which a view does not promise, hence the copy.
  double v = std::strtod(std::string(text).c_str(), nullptr);
  if (!(v > 0)) return std::nullopt;
  return v;
}

// Every query word must occur somewhere, in any order and also inside longer words. Only the query
// is lower-cased here; the haystack must arrive lower-cased.
bool words_in(std::string_view query, const std::string& haystack) {
  for (std::string_view w : words(query))
    if (haystack.find(utf8::lower(w)) == std::string::npos) return false;
  return true;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out.push_back(' ');
    out += s;
  }
  return out;
}

// The mood filter: the trimmed, lower-cased mood is one of the record's moods.
bool mood_passes(std::string_view mood, const std::vector<std::string>& moods) {
  if (mood.empty()) return true;
  const std::string m = utf8::lower(utf8::trim(mood));
  // A mood must equal a whole stored word, unlike query words, which match as parts.
  return std::find(moods.begin(), moods.end(), m) != moods.end();
}

// Called before any text is lower-cased or split, so the limit also bounds that work.
bool too_long(std::string_view genre, std::string_view mood, std::string_view query) {
  return genre.size() > MAX_QUERY_BYTES || mood.size() > MAX_QUERY_BYTES || query.size() > MAX_QUERY_BYTES;
}

}  // namespace

util::Result<std::vector<SetDef>> parse_sets(std::string_view text) {
  std::vector<SetDef> out;
  std::string error;
  // Stores the message and returns false, so that `return fail(...)` both records the error and
  // ends the walk.
  auto fail = [&](size_t line, std::string message) {
    error = fmt::format("sets.txt line {}: {}", line, message);
    return false;
  };
  bool ok = for_each_line(text, [&](size_t number, std::string_view line) {
    if (line[0] == '@') {
      // Header fields in order: name, genre, moods, key, producer, about. The key must be read
      // here because the chord lines below are checked against it.
      auto f = fields(line.substr(1));
      if (f.size() != 6) return fail(number, "a set header has 6 fields");
      auto key = Key::parse(f[3]);
      if (!key) return fail(number, key.error());
      SetDef set;
      set.name = std::string(f[0]);
      set.genre = utf8::lower(f[1]);
      set.moods = lower_words(f[2]);
      set.key = *key;
      // Points at the row `producer` returns; the set does not own it.
      set.producer = &producer(f[4]);
      set.about = std::string(f[5]);
      out.push_back(std::move(set));
      return true;
    }
    if (out.empty()) return fail(number, "chords before a set header");
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fail(number, "expected main:, colour: or rich:");
    // The reference holds for this call only; the next header may move the vector's elements.
    SetDef& set = out.back();
    std::vector<std::string> tokens;
    for (std::string_view token : words(line.substr(colon + 1))) {
      // The chord itself is dropped, since only its readability matters here. The token is kept
      // with its "!" marks, which `chromatic` needs.
      auto chord = theory::parse_roman(strip_marks(token), set.key);
      if (!chord) return fail(number, chord.error());
      tokens.emplace_back(token);
    }
    std::string_view label = utf8::trim(line.substr(0, colon));
    if (label == "main") {
      // The marks must be read before `tokens` is moved from. Clearing first lets a repeated main
      // line replace the earlier one instead of adding to its flags.
      set.chromatic.clear();
      for (const std::string& t : tokens) set.chromatic.push_back(t.starts_with('!'));
      set.main = std::move(tokens);
    } else if (label == "colour" || label == "color") {
      set.colour = std::move(tokens);
    } else if (label == "rich") {
      set.rich = std::move(tokens);
    } else {
      return fail(number, fmt::format("unknown line '{}'", label));
    }
    return true;
  });
  if (!ok) return util::err(std::move(error));
  // Counts are checked once all lines are read, because a set's chord lines may come in any order
  // and a missing one shows only as an empty list.
  for (const SetDef& set : out)
    if (set.main.size() != 7 || set.colour.size() != 5 || (!set.rich.empty() && set.rich.size() != 7))
      return util::err(fmt::format("set '{}' needs 7 main and 5 colour chords", set.name));
  return out;
}

util::Result<std::vector<ProgDef>> parse_progressions(std::string_view text) {
  std::vector<ProgDef> out;
  std::string error;
  auto fail = [&](size_t line, std::string message) {
    error = fmt::format("progressions.txt line {}: {}", line, message);
    return false;
  };
  bool ok = for_each_line(text, [&](size_t number, std::string_view line) {
    auto f = fields(line);
    // Fields in order: name, genre, moods, key, rhythm, chords, about.
    if (f.size() != 7) return fail(number, fmt::format("{} fields, expected 7", f.size()));
    auto key = Key::parse(f[3]);
    if (!key) return fail(number, key.error());
    // Unlike a set's producer, an unknown rhythm is an error here.
    const Rhythm* r = rhythm(f[4]);
    if (!r) return fail(number, fmt::format("unknown rhythm '{}'", f[4]));
    ProgDef p;
    p.name = std::string(f[0]);
    p.genre = utf8::lower(f[1]);
    p.moods = lower_words(f[2]);
    p.key = *key;
    p.rhythm = r;
    p.about = std::string(f[6]);
    for (std::string_view token : words(f[5])) {
      std::string_view numeral = token;
      double beats = 4;
      // The length follows the last colon: "V13:2" gives numeral "V13" and 2 beats, while a plain
      // "V13" lasts 4.
      if (size_t colon = token.rfind(':'); colon != std::string_view::npos) {
        auto b = beats_of(token.substr(colon + 1));
        if (!b) return fail(number, fmt::format("bad length in '{}'", token));
        beats = *b;
        numeral = token.substr(0, colon);
      }
      auto chord = theory::parse_roman(numeral, p.key);
      if (!chord) return fail(number, chord.error());
      p.chords.push_back({std::string(numeral), beats});
    }
    out.push_back(std::move(p));
    return true;
  });
  if (!ok) return util::err(std::move(error));
  return out;
}

const std::vector<SetDef>& sets() {
  // Initialising a local static runs once even when threads race for the first call. The list does
  // not change afterwards, so pointers from `find_set` stay valid while the process runs.
  static const std::vector<SetDef> all = [] {
    auto parsed = parse_sets(sets_text());
    if (!parsed) {
      std::fprintf(stderr, "sets.txt parses: %s\n", parsed.error().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return all;
}

const std::vector<ProgDef>& progressions() {
  // Built once in the same way as `sets`, with the same lasting pointers for `find_progression`.
  static const std::vector<ProgDef> all = [] {
    auto parsed = parse_progressions(progressions_text());
    if (!parsed) {
      std::fprintf(stderr, "progressions.txt parses: %s\n", parsed.error().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return all;
}

// Computed from the name on each call. Given back to `find_set` it meets the exact pass, where the
// first of two equal slugs wins.
std::string SetDef::id() const { return slug(name); }

SetChords SetDef::chords(std::optional<Key> in) const {
  SetChords out;
  out.key = in.value_or(key);
  for (const std::string& t : main) out.main.push_back(realise(strip_marks(t), out.key));
  for (const std::string& t : colour) out.colour.push_back(realise(strip_marks(t), out.key));
  // Parsed sets have either 7 rich chords or none. The derived ones are built from `out.main`, so
  // the main chords must be realised first; both lists then share their positions.
  if (rich.size() == 7) {
    for (const std::string& t : rich) out.rich.push_back(realise(strip_marks(t), out.key));
  } else {
    for (const ChordSym& c : out.main) out.rich.push_back(theory::enrich(c, out.key, 1));
  }
  return out;
}

bool SetDef::matches(std::string_view genre_filter, std::string_view mood, std::string_view query) const {
  if (too_long(genre_filter, mood, query)) return false;
  if (!genre_filter.empty()) {
    const std::string g = norm(genre_filter);
    // A set passes when its genre equals the filter or its name contains it, both in `norm` form.
    if (norm(genre) != g && norm(name).find(g) == std::string::npos) return false;
  }
  if (!mood_passes(mood, moods)) return false;
  if (words(query).empty()) return true;
  return words_in(query, utf8::lower(fmt::format("{} {} {} {} {}", name, genre, joined(moods), about, key.name())));
}

// Keeps the order and the lengths; only the chords depend on the key.
std::vector<std::pair<ChordSym, double>> ProgDef::in_key(std::optional<Key> in) const {
  const Key k = in.value_or(key);
  std::vector<std::pair<ChordSym, double>> out;
  out.reserve(chords.size());
  for (const ProgChord& c : chords) out.emplace_back(realise(c.numeral, k), c.beats);
  return out;
}

std::string ProgDef::numerals() const {
  std::string out;
  for (const ProgChord& c : chords) {
    if (!out.empty()) out.push_back(' ');
    out += c.numeral;
  }
  return out;
}

bool ProgDef::matches(std::string_view genre_filter, std::string_view mood, std::string_view query) const {
  if (too_long(genre_filter, mood, query)) return false;
  // Only the whole genre counts here; the name is not searched as it is for sets.
  if (!genre_filter.empty() && norm(genre) != norm(genre_filter)) return false;
  if (!mood_passes(mood, moods)) return false;
  if (words(query).empty()) return true;
  // The numerals are searchable, but lower-casing both sides makes "II" and "ii" the same query.
  return words_in(query, utf8::lower(fmt::format("{} {} {} {} {}", name, genre, joined(moods), about, numerals())));
}

const SetDef* find_set(std::string_view query) {
  if (query.size() > MAX_QUERY_BYTES) return nullptr;
  const std::string q = slug(query);
  const std::string g = norm(query);
  // Two passes let an exact name late in the list win over a partial match earlier on.
  for (const SetDef& s : sets())
    if (slug(s.name) == q) return &s;
  for (const SetDef& s : sets())
    if (slug(s.name).find(q) != std::string::npos || norm(s.genre) == g) return &s;
  return nullptr;
}

const ProgDef* find_progression(std::string_view query) {
  if (query.size() > MAX_QUERY_BYTES) return nullptr;
  const std::string q = slug(query);
  for (const ProgDef& p : progressions())
    if (slug(p.name) == q) return &p;
  // Partial names come second here too, but the genre is not consulted.
  for (const ProgDef& p : progressions())
    if (slug(p.name).find(q) != std::string::npos) return &p;
  return nullptr;
}

std::vector<std::string> genres() {
  std::vector<std::string> out;
  for (const SetDef& s : sets()) out.push_back(s.genre);
  for (const ProgDef& p : progressions()) out.push_back(p.genre);
  // `unique` drops only neighbours, so the sort must come first. Genres are compared as stored,
  // not in `norm` form, so "lo-fi" and "lo fi" would stay two entries.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

theory::ChordSym richer(const theory::ChordSym& chord, const theory::Key& key) { return theory::enrich(chord, key, 1); }

// Returns the two values themselves; no JSON is built here.
std::pair<std::string, theory::Func> func_json(const theory::ChordSym& chord, const theory::Key& key) {
  return {theory::roman_of(chord, key), theory::classify(chord, key)};
}

}  // namespace lumare::library
