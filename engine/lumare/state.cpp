/*
 * Reads and writes the state as JSON, and supplies the default set for playing.
 */
#include "engine/lumare/state.h"

namespace lumare {

State State::parse(std::optional<std::string_view> text) {
  if (!text) return {};
  auto read = json::read<State>(*text);
  if (!read) return {};
  return std::move(*read);
}

std::string State::encode() const { return json::write(*this); }

std::string default_state() { return State{"deep-house", "A", {}}.encode(); }

namespace proc {

State state_of(std::optional<std::string_view> text) {
  State s = State::parse(text);
  // A readable text that lacks only the set keeps its tonic and custom chords.
  if (!s.set) s.set = "deep-house";
  return s;
}

}  // namespace proc

}  // namespace lumare
