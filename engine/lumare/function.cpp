#include "engine/lumare/function.h"

#include <fmt/format.h>

#include "engine/lumare/roman.h"

namespace lumare::theory {

namespace {

// Scale indexes into SCALES.
constexpr uint8_t kMajorSide[] = {7, 1, 4, 6, 5, 2, 3, 0};  // mixolydian, minor, dorian, lydian, phrygian, harmonic, melodic, major
constexpr uint8_t kMinorSide[] = {1, 4, 5, 2, 3, 0, 7, 6};  // minor, dorian, phrygian, harmonic, melodic, major, mixolydian, lydian

struct Context {
  const Key& key;
  std::span<const uint8_t> iv;
  uint8_t tonic;
  uint16_t mask;

  // The place of a pitch class in the key's scale row, or -1.
  int place(uint8_t pc) const {
    for (size_t i = 0; i < iv.size(); ++i)
      if ((tonic + iv[i]) % 12 == pc) return int(i);
    return -1;
  }
  bool scale_tone(uint8_t pc) const { return mask & (1u << pc); }
  // A target whose own scale triad has a perfect fifth; the scales without seven tones pass all.
  bool fifth_test(uint8_t pc) const {
    if (key.scale >= 8 && key.scale <= 10) return true;
    for (size_t i = 0; i < iv.size(); ++i)
      if ((tonic + iv[i]) % 12 == pc && (iv[(i + 4) % iv.size()] + 12 - iv[i]) % 12 == 7) return true;
    return false;
  }
  bool target(uint8_t pc) const { return scale_tone(pc) && fifth_test(pc); }
  // The numeral of a major chord on p, lower case when the key's own triad there is minor.
  std::string numeral(Pitch p) const {
    std::string n = roman_of(ChordSym{"", {{1, 0}, {3, 0}, {5, 0}}, p, std::nullopt}, key);
    int i = place(p.pc());
    if (iv.size() == 7 && i >= 0 && (iv[size_t(i + 2) % 7] + 12 - iv[size_t(i)]) % 12 == 3)
      for (char& c : n)
        if (c == 'I' || c == 'V') c = char(c - 'A' + 'a');
    return n;
  }
};

// The first scale of the key's borrowing order, other than the key's own, that holds the chord.
const ScaleDef* borrowed(const Key& key, uint16_t c) {
  for (uint8_t s : borrowing_order(key.is_minor())) {
    if (s == key.scale % SCALES.size()) continue;
    uint16_t m = Key{key.tonic, s}.mask();
    if ((c & m) == c) return &SCALES[s];
  }
  return nullptr;
}

}  // namespace

std::span<const uint8_t> borrowing_order(bool minor_side) {
  if (minor_side) return kMinorSide;
  return kMajorSide;
}

std::string Func::describe() const {
  switch (kind) {
    case Kind::Diatonic: return "in key";
    case Kind::Borrowed: return fmt::format("borrowed from {}", text);
    case Kind::Secondary: return fmt::format("secondary dominant {}", text);
    case Kind::Passing: return fmt::format("passing diminished {}", text);
    case Kind::Chromatic: break;
  }
  return "chromatic colour";
}

Func classify(const ChordSym& chord, const Key& key) {
  const Context k{key, SCALES[key.scale % SCALES.size()].intervals, key.tonic.pc(), key.mask()};
  const uint16_t c = chord.pc_mask();
  const uint8_t r = chord.root.pc();
  if ((c & k.mask) == c) return {Func::Kind::Diatonic, {}};

  const bool b7 = chord.has(7, -1);
  const bool dominant_like = chord.has(3, 0) && (b7 || !(chord.has(7, 0) || chord.has(6, 0) || chord.has(5, 1)));
  const uint8_t fourth_up = uint8_t((r + 5) % 12);

  if (fourth_up == k.tonic && dominant_like) {
    if (const ScaleDef* s = borrowed(key, c)) return {Func::Kind::Borrowed, std::string(s->label)};
    return {Func::Kind::Secondary, b7 ? "V7" : "V"};
  }
  if (chord.has(3, 0) && b7) {
    if (k.target(fourth_up)) return {Func::Kind::Secondary, "V7/" + k.numeral(chord.root.up(3, 5))};
    if (k.target(uint8_t((r + 11) % 12))) return {Func::Kind::Secondary, "subV7/" + k.numeral(chord.root.up(-1, -1))};
  }
  if (chord.has(3, -1) && chord.has(5, -1) && k.target(uint8_t((r + 1) % 12)))
    return {Func::Kind::Passing, "vii\u00B07/" + k.numeral(chord.root.up(1, 1))};
  if (const ScaleDef* s = borrowed(key, c)) return {Func::Kind::Borrowed, std::string(s->label)};
  if (dominant_like && k.target(fourth_up)) return {Func::Kind::Secondary, "V/" + k.numeral(chord.root.up(3, 5))};
  return {Func::Kind::Chromatic, {}};
}

}  // namespace lumare::theory
