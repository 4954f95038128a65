/*
 * Converts the slicer state to and from JSON through the field lists in state.h; a failed read
 * gives defaults.
 */
#include "engine/dsp/pelkin/state.h"

#include "engine/json/writer.h"

namespace dsp::pelkin {

State State::parse(std::optional<std::string_view> text) {
  if (!text) return {};
  auto r = json::read<State>(*text);
  if (!r) return {};
  return std::move(r).value();
}

std::optional<std::string> State::encode(const State& state) { return json::write(state); }

}  // namespace dsp::pelkin
