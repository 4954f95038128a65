#pragma once
// The crate-digging state: the slicer state's four keys at its own top level, then five keys
// about the record the cut was dug from. Nothing here interprets the record keys; they are
// carried unchanged through every slicer edit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/pelkin/state.h"

namespace dsp::halvo {

struct State {
  pelkin::State slicer;    // written flat: source, from, how, slices
  std::string record;      // the record of the crate
  std::string title;       // its title
  std::string record_key;  // its musical key
  double record_bpm = 0.0;
  uint64_t from_beat = 0;  // beat of the record at which the cut begins

  bool operator==(const State&) const = default;

  // As the slicer reader: no text or an unreadable one gives the default.
  static State parse(std::optional<std::string_view> text);
  static std::optional<std::string> encode(const State& state);
};

}  // namespace dsp::halvo
