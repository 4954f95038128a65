/*
 * Converts the device state to and from JSON; a failed read is dropped, so callers cannot tell it
 * from absent text.
 */
#include "engine/dsp/sampled/state.h"

#include "engine/json/writer.h"

namespace dsp::sampled::state {

State State::parse(std::optional<std::string_view> text) {
  if (!text) return {};
  auto r = json::read<State>(*text);
  if (!r) return {};
  return std::move(r).value();
}

std::optional<std::string> State::encode(const State& state) {
  if (state.is_empty()) return std::nullopt;
  return json::write(state);
}

}  // namespace dsp::sampled::state
