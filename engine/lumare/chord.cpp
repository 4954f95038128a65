/*
 * Reads chord symbols into a root, a list of tones and an optional bass, and derives note names,
 * pitch classes and the compact runtime chord from them. A tone is a scale degree plus an
 * alteration, and degree_interval turns the degree into semitones for the other methods. Spelling
 * goes through letter steps, while the mask and the runtime form use semitones alone.
 */
#include "engine/lumare/chord.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace lumare::theory {

namespace {

bool is_note_letter(char c) { return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g'); }

}  // namespace

// Degrees above 7 reuse the table an octave up, so 9 reads the same entry as 2 and adds 12. Degree
// 0 must leave early, because (0 - 1) % 7 is -1 in C++ and would index before the table.
int32_t degree_interval(uint8_t degree) {
  if (degree == 0) return 0;
  return NATURAL[(degree - 1) % 7] + (degree > 7 ? 12 : 0);
}

// The key puts a flat ninth at 89, a natural one at 90 and a sharp one at 91, so altered forms of
// a degree stay apart and in order. Sorting also brings duplicates together, which std::unique
// needs.
void tone_order(std::vector<Tone>& tones) {
  std::stable_sort(tones.begin(), tones.end(), [](Tone a, Tone b) {
    return 10 * int(a.degree) + a.alteration < 10 * int(b.degree) + b.alteration;
  });
  tones.erase(std::unique(tones.begin(), tones.end()), tones.end());
}

util::Result<ChordSym> ChordSym::parse(std::string_view text) {
  std::string_view t = utf8::trim(text);
  if (t.empty()) return util::err("empty chord symbol");
  if (t.size() > MAX_SYMBOL_BYTES)
    return util::err(fmt::format("a chord symbol is at most {} bytes long", MAX_SYMBOL_BYTES));
  auto root = Pitch::parse_prefix(t);
  if (!root) return util::err(fmt::format("'{}' does not start with a note name (A-G)", t));
  // The slash of a six-nine chord is never a bass.
  std::string rest = util::replace_all(t.substr(root->second), "6/9", "69");
  std::string_view quality = rest;
  std::optional<Pitch> bass;
  // Only the last slash can introduce a bass, and only when a note letter follows; otherwise it
  // stays in the quality for parse_suffix to judge. "C6/9/E" has become "69/E" here, giving bass E
  // and quality "69".
  if (size_t slash = rest.rfind('/'); slash != std::string::npos) {
    std::string_view after = utf8::trim(std::string_view(rest).substr(slash + 1));
    if (!after.empty() && is_note_letter(after[0])) {
      bass = Pitch::parse(after);
      if (!bass) return util::err(fmt::format("can't read the bass note '{}'", after));
      quality = std::string_view(rest).substr(0, slash);
    }
  }
  auto tones = parse_suffix(quality);
  if (!tones) return util::err(fmt::format("{} in '{}'", tones.error(), t));
  // The suffix keeps the quality as it was typed, whereas with_tones writes a canonical one.
  return ChordSym{std::string(utf8::trim(quality)), std::move(*tones), root->first, bass};
}

std::string ChordSym::name() const {
  std::string out = root.name() + suffix;
  if (bass) {
    out += '/';
    out += bass->name();
  }
  return out;
}

// Tones are sorted before the suffix is made from them, and the suffix is made before they are
// moved away.
ChordSym ChordSym::with_tones(std::vector<Tone> new_tones) const {
  tone_order(new_tones);
  std::string s = canonical_suffix(new_tones);
  return ChordSym{std::move(s), std::move(new_tones), root, bass};
}

std::vector<Pitch> ChordSym::spelled() const {
  std::vector<Pitch> out;
  out.reserve(tones.size());
  // (degree + 6) % 7 counts letters above the root, so a third is 2 letters up whatever its
  // alteration: a lowered third over C is spelled E flat, not D sharp.
  for (Tone t : tones) out.push_back(root.up((int32_t(t.degree) + 6) % 7, degree_interval(t.degree) + t.alteration));
  return out;
}

std::vector<std::string> ChordSym::note_names() const {
  std::vector<Pitch> sp = spelled();
  std::vector<std::string> out;
  out.reserve(sp.size() + 1);
  if (bass && std::find(sp.begin(), sp.end(), *bass) == sp.end()) out.push_back(bass->name());
  for (Pitch p : sp) out.push_back(p.name());
  return out;
}

// The bass comes first even when it is also a chord tone: C, E, G over E gives 4, 0, 7, while
// note_names leaves E in its place among the tones.
std::vector<uint8_t> ChordSym::pcs() const {
  std::vector<uint8_t> out;
  uint16_t seen = 0;
  auto add = [&](uint8_t pc) {
    if (seen & (1u << pc)) return;
    seen = uint16_t(seen | (1u << pc));
    out.push_back(pc);
  };
  if (bass) add(bass->pc());
  for (Pitch p : spelled()) add(p.pc());
  return out;
}

uint16_t ChordSym::pc_mask() const {
  uint16_t m = bass ? uint16_t(1u << bass->pc()) : 0;
  // The pitch class of a tone is the root's plus its interval: no spelling needed.
  for (Tone t : tones) m = uint16_t(m | (1u << ((root.pc() + degree_interval(t.degree) + t.alteration + 24) % 12)));
  return m;
}

bool ChordSym::has(uint8_t degree, int8_t alteration) const {
  for (Tone t : tones)
    if (t.degree == degree && t.alteration == alteration) return true;
  return false;
}

bool ChordSym::has_degree(uint8_t degree) const {
  for (Tone t : tones)
    if (t.degree == degree) return true;
  return false;
}

bool ChordSym::is_dominant() const { return has(3, 0) && has(7, -1); }

// The seventh is not looked at, so half-diminished chords count too.
bool ChordSym::is_diminished() const { return has(3, -1) && has(5, -1); }

voicing::Chord ChordSym::rt() const {
  voicing::Chord c;
  c.root = root.pc();
  c.bass = bass ? bass->pc() : c.root;
  c.slash = bass && c.bass != c.root ? 1 : 0;
  // The runtime chord takes at most 8 tones; later ones are dropped.
  size_t n = std::min<size_t>(tones.size(), 8);
  c.count = uint8_t(n);
  for (size_t i = 0; i < n; ++i) {
    int32_t s = degree_interval(tones[i].degree) + tones[i].alteration;
    // Clamping before the cast stops a negative interval from wrapping round to a large unsigned
    // value.
    c.semitones[i] = uint8_t(std::clamp(s, 0, 30));
    c.degree[i] = tones[i].degree;
    c.alteration[i] = tones[i].alteration;
  }
  return c;
}

std::vector<std::string> voiced_names(std::span<const uint8_t> notes, const ChordSym& chord, const Key& key) {
  std::vector<Pitch> candidates = chord.spelled();
  // The bass goes last, so a chord tone of the same pitch class decides the spelling.
  if (chord.bass) candidates.push_back(*chord.bass);
  bool flat;
  if (key.tonic.accidental != 0) {
    flat = key.tonic.accidental < 0;
  } else {
    const auto& iv = SCALES[key.scale % SCALES.size()].intervals;
    bool minor_third = std::find(iv.begin(), iv.end(), uint8_t(3)) != iv.end();
    // A scale with a minor third is judged by its relative major: D minor gives 2 + 3 = 5, F,
    // which takes flats, and A minor gives 0, C, which does not.
    uint8_t r = uint8_t((key.tonic.pc() + (minor_third ? 3 : 0)) % 12);
    flat = r == 1 || r == 3 || r == 5 || r == 6 || r == 8 || r == 10;
  }
  std::vector<std::string> out;
  out.reserve(notes.size());
  for (uint8_t n : notes) {
    uint8_t pc = n % 12;
    auto it = std::find_if(candidates.begin(), candidates.end(), [&](Pitch p) { return p.pc() == pc; });
    out.push_back(spelled_midi(n, it != candidates.end() ? *it : spell_pc(pc, flat)));
  }
  return out;
}

}  // namespace lumare::theory
