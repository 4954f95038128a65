// Key names and note names as people type them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "engine/analysis/key_index.h"
#include "engine/analysis/parse_note.h"

namespace {

// Surrounding white space and letter case do not matter, but a space inside the name does. Cb, E#,
// Fb and B# are refused, as are double sharps.
TEST(KeyIndex, NamesAndRefusals) {
  const struct {
    std::string_view text;
    std::optional<int> pc;
  } cases[] = {{"f#", 6},   {" Bb ", 10},  {"C", 0},      {"db", 1},     {"B", 11},   {"\tA#\n", 10},
               {"H", {}},  {"Cb", {}},    {"E#", {}},    {"Fb", {}},    {"B#", {}},  {"", {}},
               {"C##", {}}, {"c #", {}}};
  // Whole optionals are compared, so a refusal differs from C, whose index is 0.
  for (const auto& c : cases) EXPECT_EQ(analysis::key_index(c.text), c.pc) << "'" << c.text << "'";
}

// A note's value is 12 × (octave + 1) plus its key index: Eb3 gives 12 × 4 + 3 = 51 and c#-1 gives
// 0 + 1 = 1. In "bb0" the first b is the letter and the second the flat, hence 12 + 10 = 22. A
// plain number may have an exponent, so "4e1" is 40.
TEST(ParseNote, NumbersAndNoteNames) {
  const struct {
    std::string_view text;
    std::optional<float> value;
  } cases[] = {{"60", 60.0f},  {"A4", 69.0f},  {"c#-1", 1.0f}, {"Eb3", 51.0f}, {"4e1", 40.0f},
               {" C4 ", 60.0f}, {"-2.5", -2.5f}, {"bb0", 22.0f}, {"bb+0", {}}, {"C", {}},      {"C+", {}},
               {"C-", {}},      {"H4", {}},      {"C4.5", {}},    {"", {}},       {"C99999999999", {}}};
  for (const auto& c : cases) EXPECT_EQ(analysis::parse_note(c.text), c.value) << "'" << c.text << "'";
}

// Infinities and not-a-number read as numbers; whoever sends the value on sanitises it.
TEST(ParseNote, NonFiniteNumbersRead) {
  EXPECT_TRUE(std::isinf(*analysis::parse_note("inf")));
  EXPECT_TRUE(std::isinf(*analysis::parse_note("-Infinity")));
  EXPECT_TRUE(std::isnan(*analysis::parse_note("NaN")));
}

}  // namespace
