#pragma once
// The "sampled" device state document: which instrument folder the player loads, the library id
// that finds it again when the folder has moved, and the articulation it starts on. Read
// leniently (anything that is not exactly one valid document is the empty state) and written as
// compact JSON of the present fields only.
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/reader.h"

namespace dsp::sampled::state {

struct State {
  std::optional<std::string> instrument;    // the instrument's folder, as text
  std::optional<std::string> id;            // the instrument's library id
  std::optional<std::string> articulation;  // id or name, letter case ignored

  bool operator==(const State&) const = default;

  // All three texts absent.
  bool is_empty() const { return !instrument && !id && !articulation; }

  // An object whose three keys may each be missing, a string or null (other keys skipped,
  // a key given twice refused), or an array of up to three strings or nulls in field order,
  // with only white space around it. No text, or any other text, gives the empty state.
  static State parse(std::optional<std::string_view> text);

  // None for the empty state; otherwise a compact object of the present fields in the order
  // "instrument", "id", "articulation".
  static std::optional<std::string> encode(const State& state);
};

namespace detail {
inline bool absent(const std::optional<std::string>& v) { return !v; }
}  // namespace detail

inline auto json_fields(const State*) {
  return json::fields<State>("State", json::field("instrument", &State::instrument).omit_if(detail::absent),
                             json::field("id", &State::id).omit_if(detail::absent),
                             json::field("articulation", &State::articulation).omit_if(detail::absent));
}

}  // namespace dsp::sampled::state
