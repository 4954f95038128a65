/*
 * Checks that pad_named turns a typed name, label or key number into a pad index, first with
 * hand-picked spellings and then with the pad table's own entries fed back in.
 */
#include "engine/dsp/drums/pads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using dsp::drums::pad_named;

// Accepted text may carry outer whitespace, mixed case, and a hyphen or underscore in place of a
// space. Digits are read as decimal, so 059 is key 59. 18446744073709551652 is 2^64 + 36 and would
// pass as key 36 if the parser wrapped.
TEST(PadNamed, NamesKeysAndAliases) {
  const struct {
    const char* text;
    std::optional<int> pad;
  } cases[] = {
      {" Closed-Hat ", 4}, {"hh", 4}, {"42", 4}, {"Cowbell", 11}, {"Low Tom", 6}, {"Open Hat", 5}, {"+36", 0},
      {"35", 0}, {"KICK", 0}, {"bass drum", 0}, {"side-stick", 3}, {"closed_hat", 4}, {"low_tom", 6},
      {"059", 10}, {"\tride\n", 10}, {"perc", 11}, {"Mid Tom", 7}, {"floor tom", 6},
      {"52", std::nullopt}, {"256", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
      {"snare drum", std::nullopt}, {"+", std::nullopt}, {"-36", std::nullopt}, {"++36", std::nullopt},
      {"36x", std::nullopt}, {"123456789012345678901234567890", std::nullopt},
      {"+999999999999999999999999999999", std::nullopt}, {"18446744073709551652", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pad_named(c.text), c.pad) << '"' << c.text << '"';
}

// The expected result is the row's index, so two rows sharing an id, label or key fail here.
TEST(PadNamed, EveryPadFindsItselfByIdLabelAndKey) {
  for (int i = 0; i < dsp::drums::kPads; ++i) {
    const auto& p = dsp::drums::kPadTable[i];
    EXPECT_EQ(pad_named(p.id), i);
    EXPECT_EQ(pad_named(p.label), i);
    EXPECT_EQ(pad_named(std::to_string(p.key)), i);
  }
}

}  // namespace
