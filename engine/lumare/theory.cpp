/*
 * Turns note, scale and key texts into small value types and spells pitch classes back as names.
 * Key::parse takes the tonic from the front of the text with Pitch::parse_prefix and reads the
 * rest as a scale, stored as a position in SCALES; mask, is_minor and name look the scale up again
 * by that position. Spelling from a bare pitch class goes through two twelve-entry tables, while
 * Pitch::up computes its accidental. No call changes any shared state.
 */
#include "engine/lumare/theory.h"

#include <fmt/format.h>

#include "engine/util/utf8.h"
#include "engine/util/pitch_classes.h"

namespace lumare::theory {

namespace {

// Reduces into 0..m-1 in 64 bits, so that no sum of accidentals or steps can overflow.
int64_t wrap(int64_t v, int64_t m) {
  // In C++ the remainder takes the sign of v, so a negative one is lifted by m: -1 with m = 12
  // gives 11.
  int64_t r = v % m;
  return r < 0 ? r + m : r;
}

bool has_interval(const ScaleDef& s, uint8_t i) {
  for (uint8_t v : s.intervals)
    if (v == i) return true;
  return false;
}

// Entries are {letter, accidental}, indexed by pitch class: 3 is {1, 1}, D#, here and {2, -1}, Eb,
// in kFlat.
constexpr Pitch kSharp[12] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {3, 0},
                              {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 0}};
constexpr Pitch kFlat[12] = {{0, 0}, {1, -1}, {1, 0}, {2, -1}, {2, 0}, {3, 0},
                             {4, -1}, {4, 0}, {5, -1}, {5, 0}, {6, -1}, {6, 0}};

}  // namespace

namespace steps = util::pitch::steps;
// Keys store positions in this table, and Key::parse writes 0 for major and 1 for minor directly,
// so reordering the entries changes what a key means. The lookups by `% 12` and the clamp to 11 in
// spell_tonic also depend on its length.
const std::array<ScaleDef, 12> SCALES = {{
    {"major", "Major", steps::kMajor},
    {"minor", "Minor", steps::kMinor},
    {"harmonic minor", "Harmonic minor", steps::kHarmonicMinor},
    {"melodic minor", "Melodic minor", steps::kMelodicMinor},
    {"dorian", "Dorian", steps::kDorian},
    {"phrygian", "Phrygian", steps::kPhrygian},
    {"lydian", "Lydian", steps::kLydian},
    {"mixolydian", "Mixolydian", steps::kMixolydian},
    {"major pentatonic", "Major pentatonic", steps::kMajorPentatonic},
    {"minor pentatonic", "Minor pentatonic", steps::kMinorPentatonic},
    {"blues", "Blues", steps::kBlues},
    {"locrian", "Locrian", steps::kLocrian},
}};

std::optional<std::pair<Pitch, size_t>> Pitch::parse_prefix(std::string_view text) {
  if (text.empty()) return std::nullopt;
  char c = text[0];
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c < 'A' || c > 'G') return std::nullopt;
  static constexpr uint8_t kLetter[7] = {5, 6, 0, 1, 2, 3, 4};  // A B C D E F G
  Pitch p{kLetter[c - 'A'], 0};
  size_t pos = 1;
  int sum = 0;
  while (pos < text.size()) {
    std::string_view rest = text.substr(pos);
    if (rest[0] == '#') {
      sum += 1, pos += 1;
    } else if (rest[0] == 'b') {
      sum -= 1, pos += 1;
    } else if (rest.starts_with("\u266F")) {
      // The sign takes three bytes in UTF-8, and pos counts bytes.
      sum += 1, pos += 3;
    } else if (rest.starts_with("\u266D")) {
      sum -= 1, pos += 3;
    } else {
      break;
    }
    // Tested after the sign is counted: "C##" ends with +2 and three bytes taken, while the third
    // sign of "C###" stays in the rest, which makes parse refuse that text. Opposite signs cancel,
    // so the loop goes on after "C#b".
    if (sum > 1 || sum < -1) break;
  }
  p.accidental = int8_t(sum);
  return std::pair<Pitch, size_t>(p, pos);
}

std::optional<Pitch> Pitch::parse(std::string_view text) {
  std::string_view t = utf8::trim(text);
  auto p = parse_prefix(t);
  if (!p || p->second != t.size()) return std::nullopt;
  return p->first;
}

uint8_t Pitch::pc() const { return uint8_t(wrap(int64_t(NATURAL[letter % 7]) + accidental, 12)); }

Pitch Pitch::up(int32_t letter_steps, int32_t semitones) const {
  uint8_t l = uint8_t(wrap(int64_t(letter % 7) + letter_steps, 7));
  // The accidental is whatever the new letter lacks to reach the target. C up 2 letters and 3
  // semitones lands on E: 0 + 3 - 4 wraps to 11, which the next line turns into -1, so Eb.
  int64_t acc = wrap(int64_t(pc()) + semitones - NATURAL[l], 12);
  if (acc > 6) acc -= 12;
  return Pitch{l, int8_t(acc)};
}

std::string Pitch::name() const {
  std::string out(1, "CDEFGAB"[letter % 7]);
  if (accidental > 0) out.append(size_t(accidental), '#');
  if (accidental < 0) out.append(size_t(-int(accidental)), 'b');
  return out;
}

std::optional<uint8_t> scale_index(std::string_view text) {
  std::string s = utf8::lower(utf8::trim(text));
  for (char& c : s)
    if (c == '_') c = ' ';
  struct Alias {
    std::string_view from, to;
  };
  static constexpr Alias kAliases[] = {
      {"", "major"},           {"maj", "major"},        {"ionian", "major"},
      {"m", "minor"},          {"min", "minor"},        {"aeolian", "minor"},
      {"natural minor", "minor"}, {"harmonic", "harmonic minor"}, {"melodic", "melodic minor"},
      {"pentatonic", "major pentatonic"}, {"major pent", "major pentatonic"},
      {"minor pent", "minor pentatonic"},
  };
  std::string_view id = s;
  for (const Alias& a : kAliases)
    if (id == a.from) {
      id = a.to;
      break;
    }
  for (size_t i = 0; i < SCALES.size(); ++i)
    if (SCALES[i].id == id) return uint8_t(i);
  return std::nullopt;
}

util::Result<Key> Key::parse(std::string_view text) {
  std::string_view t = utf8::trim(text);
  auto note = Pitch::parse_prefix(t);
  if (!note) return util::err(fmt::format("'{}' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")", t));
  std::string_view rest = utf8::trim(t.substr(note->second));
  std::optional<uint8_t> scale;
  if (rest.empty()) {
    scale = 0;
  } else if (rest == "m" || rest == "-" || rest == "min") {
    scale = 1;
  } else {
    scale = scale_index(rest);
  }
  if (!scale) {
    std::string ids;
    for (const ScaleDef& s : SCALES) {
      if (!ids.empty()) ids += ", ";
      ids += s.id;
    }
    return util::err(fmt::format("unknown scale '{}'. Scales: {}", rest, ids));
  }
  return Key{note->first, *scale};
}

uint16_t Key::mask() const {
  uint16_t m = 0;
  // Tones past the octave wrap round: tonic A (9) with interval 3 sets bit 0, C.
  for (uint8_t i : SCALES[scale % 12].intervals) m |= uint16_t(1u << ((tonic.pc() + i) % 12));
  return m;
}

bool Key::is_minor() const {
  const ScaleDef& s = SCALES[scale % 12];
  return has_interval(s, 3) && !has_interval(s, 4);
}

std::string Key::name() const { return tonic.name() + " " + std::string(SCALES[scale % 12].id); }

Pitch spell_pc(uint8_t pc, bool flat) { return flat ? kFlat[pc % 12] : kSharp[pc % 12]; }

Pitch spell_tonic(uint8_t pc, uint8_t scale) {
  const ScaleDef& s = SCALES[scale > 11 ? 11 : scale];
  // With a minor third, the pitch class three semitones up decides. C# minor (1) looks at 4 and
  // takes sharps; Eb minor (3) looks at 6 and takes flats.
  uint8_t r = has_interval(s, 3) ? uint8_t((pc + 3) % 12) : uint8_t(pc % 12);
  bool flat = r == 1 || r == 3 || r == 5 || r == 6 || r == 8 || r == 10;
  return spell_pc(pc, flat);
}

std::string midi_name(uint8_t note) { return fmt::format("{}{}", util::pitch::kChartNames[note % 12], int(note / 12) - 1); }

std::string spelled_midi(uint8_t note, Pitch pitch) {
  int64_t e = int64_t(note) - NATURAL[pitch.letter % 7] - pitch.accidental;
  // Rounds down for negative values too, where plain division would round toward zero. Note 60 as
  // B# gives e = 48 and octave 3; note 0 as B# gives e = -12 and octave -2.
  int64_t octave = (e >= 0 ? e / 12 : -((-e + 11) / 12)) - 1;
  return fmt::format("{}{}", pitch.name(), octave);
}

}  // namespace lumare::theory
