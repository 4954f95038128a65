#pragma once
// The function of a chord in a key: in the key, borrowed from another scale on the same tonic,
// a secondary dominant, a passing diminished chord, or a chromatic colour.
#include <cstdint>
#include <span>
#include <string>

#include "engine/lumare/chord.h"
#include "engine/lumare/theory.h"

namespace lumare::theory {

struct Func {
  // In family order: the index the panel shows.
  enum class Kind : uint8_t { Diatonic = 0, Borrowed = 1, Secondary = 2, Passing = 3, Chromatic = 4 };
  Kind kind = Kind::Chromatic;
  // Borrowed: the scale's label ("Mixolydian"); Secondary: "V7/ii", "subV7/IV", "V/vi", "V7" or
  // "V"; Passing: "vii°7/" and the target numeral; empty otherwise.
  std::string text;

  uint8_t index() const { return uint8_t(kind); }
  // "in key", "borrowed from Lydian", "secondary dominant V7/ii", "passing diminished vii°7/ii",
  // "chromatic colour".
  std::string describe() const;

  bool operator==(const Func&) const = default;
};

Func classify(const ChordSym& chord, const Key& key);

// The scales tried, in order, for a chord borrowed into the key: from the minor side for keys with
// a minor and no major third, else from the major side.
std::span<const uint8_t> borrowing_order(bool minor_side);

}  // namespace lumare::theory
