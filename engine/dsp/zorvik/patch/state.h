#pragma once
// The Zorvik device state: the name of the preset the sound came from, kept as the compact
// text {"preset":"Rubber Funk"}; a state without a preset has no text at all.
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/reader.h"

namespace dsp::zorvik::patch {

struct State {
  std::optional<std::string> preset;

  bool operator==(const State&) const = default;

  // No text, or a text that is not one JSON object ("preset" a text, null or missing; other
  // keys skipped; nothing but white space around it; no key twice) gives no preset.
  static State parse(std::optional<std::string_view> text);
  // {"preset":name}, or none without a preset.
  std::optional<std::string> encode() const;
};

inline auto json_fields(const State*) { return json::fields<State>("State", json::field("preset", &State::preset)); }

}  // namespace dsp::zorvik::patch
