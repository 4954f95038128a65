#pragma once
// The chord device's state text: which chord set it plays, how the tonic is spelled, and which
// slots carry the user's own chords. Read tolerantly: an unreadable text is the empty state.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/reader.h"
#include "engine/json/writer.h"

namespace lumare {

struct State {
  std::optional<std::string> set;    // a chord set name, found by library::find_set
  std::optional<std::string> tonic;  // "A", "F#": kept when it names the `key` parameter's pitch class
  // Per-slot overrides: 0..6 the main chords, 7..11 the colour chords; null keeps the set's
  // chord; entries from 12 on are ignored.
  std::vector<std::optional<std::string>> custom;

  // An object with any of the keys set, tonic, custom, or an array of up to three values in that
  // order. No text, a repeated key, a wrong type or trailing characters give the empty state.
  static State parse(std::optional<std::string_view> text);
  // Compact JSON: set always (null when absent), tonic when present, custom when not empty.
  std::string encode() const;

  bool operator==(const State&) const = default;
};

namespace detail {
inline bool no_tonic(const std::optional<std::string>& t) { return !t; }
inline bool no_custom(const std::vector<std::optional<std::string>>& c) { return c.empty(); }
}  // namespace detail

inline auto json_fields(const State*) {
  return json::fields<State>("State", json::field("set", &State::set),
                             json::field("tonic", &State::tonic).omit_if(detail::no_tonic),
                             json::field("custom", &State::custom).omit_if(detail::no_custom));
}

// {"set":"deep-house","tonic":"A"}
std::string default_state();

namespace proc {
// The state the processor and the prebuild step play: without a readable text, or without a
// set, the set "deep-house".
State state_of(std::optional<std::string_view> text);
}  // namespace proc

}  // namespace lumare
