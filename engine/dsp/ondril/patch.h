#pragma once
// The Ondril device state: the preset the patch came from and the patch's own wavetables
// (entry i is table slot 160 + i). Read forgivingly (every unreadable text is the empty state),
// written compactly as {"preset":...,"user":[...]} only when there is something to keep.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/ondril/user_table.h"

namespace dsp::ondril::patch {

// Longest state text read: three full tables of 32 × 1023 harmonics take about 0.5 MiB.
inline constexpr size_t kMaxStateText = size_t(4) << 20;

struct State {
  std::optional<std::string> preset;
  std::vector<std::optional<recipes::UserTable>> user;

  bool operator==(const State&) const = default;

  // The object form or the array form [preset, user]; missing keys take their defaults,
  // unknown keys are skipped. No text, a text longer than kMaxStateText, malformed JSON, a
  // wrong type, a bad table record or a repeated key anywhere give the empty state.
  static State parse(std::optional<std::string_view> text);
  // None when there is no preset and no table; else the compact object.
  std::optional<std::string> encode() const;
};

inline auto json_fields(const State*) {
  return json::fields<State>("State", json::field("preset", &State::preset), json::field("user", &State::user));
}

// The text's user list cut or padded to exactly three slots.
std::array<std::optional<recipes::UserTable>, 3> user_tables(std::optional<std::string_view> text);

}  // namespace dsp::ondril::patch
