/*
 * Converts between Roman numeral text and ChordSym, always relative to a key. Reading goes in
 * stages: parse_roman cuts off a slash bass, roman_head strips the accidentals and the numeral,
 * the remainder becomes a quality for parse_suffix, and read_bass resolves the bass. Writing goes
 * the other way: degree_text names the root and the bass, and roman_of lets the case of the
 * numeral stand for the minor third. Both directions measure against NATURAL on the tonic, so the
 * scale of the key plays no part.
 */
#include "engine/lumare/roman.h"

#include <fmt/format.h>

#include "engine/util/utf8.h"

namespace lumare::theory {

namespace {

constexpr std::string_view kNumerals[7] = {"I", "II", "III", "IV", "V", "VI", "VII"};

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The remainder in C++ takes the sign of the dividend: -2 % 7 is -2, which becomes 5 here, so the
// result is a valid index from 0 to m - 1.
int64_t wrap(int64_t v, int64_t m) {
  int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// The root of a numeral of `degree` with `accidental` in the key.
Pitch numeral_root(const Key& key, uint8_t degree, int32_t accidental) {
  return key.tonic.up(degree - 1, int32_t(NATURAL[degree - 1]) + accidental);
}

// Accidental signs and the upper-case numeral of a pitch's degree above the tonic.
std::string degree_text(Pitch p, const Key& key) {
  int32_t degree = int32_t(wrap(int32_t(p.letter % 7) - int32_t(key.tonic.letter % 7), 7));
  int32_t a = int32_t(wrap(int32_t(p.pc()) - int32_t(key.tonic.pc()) - NATURAL[degree], 12));
  // The wrapped difference is 0..11, and the upper half is read as flats. Eb in C has the letter
  // of degree III, and 3 - 4 = -1 wraps to 11, which becomes -1 again: one "b".
  if (a > 6) a -= 12;
  std::string out;
  if (a < 0) out.append(size_t(-a), 'b');
  if (a > 0) out.append(size_t(a), '#');
  out += kNumerals[degree];
  return out;
}

// The slash part of a numeral chord, trimmed: a bare numeral, a degree such as "b3", "#4" or
// "+5", or a note name.
std::optional<Pitch> read_bass(std::string_view part, const Key& key) {
  // A numeral counts only when nothing follows it, so a bass such as "V7" is not taken as V.
  if (auto head = roman_head(part); head && head->rest.empty()) return numeral_root(key, head->degree, head->accidental);
  size_t i = 0;
  int32_t acc = 0;
  while (i < part.size() && part[i] == 'b') --acc, ++i, acc %= 12;
  while (i < part.size() && part[i] == '#') ++acc, ++i, acc %= 12;
  if (i < part.size() && part[i] == '+') ++i;
  if (i + 1 == part.size() && part[i] >= '1' && part[i] <= '7') return numeral_root(key, uint8_t(part[i] - '0'), acc);
  // The note reader gets the whole part, including any signs the loops above stepped over.
  return Pitch::parse(part);
}

}  // namespace

std::optional<RomanHead> roman_head(std::string_view text) {
  size_t i = 0;
  int32_t acc = 0;
  while (i < text.size()) {
    std::string_view r = text.substr(i);
    if (r[0] == 'b') {
      --acc, i += 1;
    } else if (r[0] == '#') {
      ++acc, i += 1;
    } else if (r.starts_with("\u266D")) {
      // The Unicode flat and sharp signs take three bytes each in UTF-8.
      --acc, i += 3;
    } else if (r.starts_with("\u266F")) {
      ++acc, i += 3;
    } else {
      break;
    }
    acc %= 12;  // twelve signs of one kind change no pitch; the count stays small
  }
  std::string_view r = text.substr(i);
  // Longer numerals come before those they begin with; with V tried first, "VII" would read as V
  // followed by "II".
  static constexpr uint8_t kOrder[7] = {7, 3, 6, 4, 2, 5, 1};
  for (uint8_t degree : kOrder) {
    std::string_view n = kNumerals[degree - 1];
    if (r.size() < n.size()) continue;
    bool all_upper = true, all_lower = true, same = true;
    for (size_t k = 0; k < n.size(); ++k) {
      char c = r[k];
      same = same && upper(c) == n[k];
      all_upper = all_upper && c == n[k];
      // Any character other than the capital counts as lower case here, so this flag means
      // something only together with `same`.
      all_lower = all_lower && c != n[k];
    }
    if (same && (all_upper || all_lower)) return RomanHead{degree, acc, all_lower, r.substr(n.size())};
  }
  return std::nullopt;
}

util::Result<ChordSym> parse_roman(std::string_view text, const Key& key) {
  std::string_view t = utf8::trim(text);
  if (t.size() > MAX_SYMBOL_BYTES)
    return util::err(fmt::format("a Roman numeral chord is at most {} bytes long", MAX_SYMBOL_BYTES));
  std::string_view head_part = t;
  std::optional<std::string_view> bass_part;
  // The "6/9" of a six-nine numeral belongs to its quality: such a numeral carries no bass.
  if (size_t slash = t.find('/'); slash != std::string_view::npos && !(slash + 1 < t.size() && t[slash + 1] == '9')) {
    head_part = t.substr(0, slash);
    bass_part = t.substr(slash + 1);
  }
  auto head = roman_head(head_part);
  if (!head) return util::err(fmt::format("'{}' is not a Roman numeral chord", t));
  Pitch root = numeral_root(key, head->degree, head->accidental);

  // A lower-case numeral is minor unless its quality already says otherwise.
  std::string_view q = head->rest;
  std::string quality;
  if (head->lower) {
    // Qualities that settle the third themselves, or have none, get no "m" in front: "vii°" stays
    // diminished, while "ii7" becomes "m7".
    static constexpr std::string_view kKeep[] = {"dim", "\u00B0", "\u00F8", "+", "m", "aug", "sus", "5", "o"};
    bool keep = false;
    for (std::string_view k : kKeep) keep = keep || q.starts_with(k);
    if (q.starts_with("maj")) {
      // Checked apart from the "m" in the list, which "maj7" would also match: "imaj7" has to
      // become "mMaj7".
      quality.append("mMaj").append(q.substr(3));
    } else {
      if (!keep) quality.push_back('m');
      quality.append(q);
    }
  } else {
    quality.append(q);
  }
  auto tones = parse_suffix(quality);
  if (!tones) return util::err(fmt::format("{} in '{}'", tones.error(), t));

  std::optional<Pitch> bass;
  if (bass_part) {
    bass = read_bass(utf8::trim(*bass_part), key);
    if (!bass) return util::err(fmt::format("can't read the bass '/{}' in '{}'", *bass_part, t));
  }
  return ChordSym{std::move(quality), std::move(*tones), root, bass};
}

std::string roman_of(const ChordSym& chord, const Key& key) {
  std::string out = degree_text(chord.root, key);
  std::string_view s = chord.suffix;
  std::string suffix(s);
  if (chord.has(3, -1)) {
    for (char& c : out)
      if (c == 'I' || c == 'V') c = char(c - 'A' + 'a');
    // The half-diminished form goes first; the plain "m" branch would turn "m7b5" into "7b5".
    if (s.starts_with("m7b5")) {
      suffix = "\u00F87" + std::string(s.substr(4));
    } else if (s.starts_with("min")) {
      suffix = s.substr(3);
    } else if (s.starts_with("mi")) {
      suffix = s.substr(2);
    } else if (s.starts_with("maj")) {
    } else if (s.starts_with("m") || s.starts_with("-")) {
      // The lower-case numeral already says minor, so the sign is dropped: "mMaj7" leaves "Maj7",
      // and parse_roman puts the "m" back.
      suffix = s.substr(1);
    }
  }
  out += suffix;
  if (chord.bass) {
    out += '/';
    out += degree_text(*chord.bass, key);
  }
  return out;
}

}  // namespace lumare::theory
