#pragma once
// The drum device's state document: which kit it plays, the selected produced mix or raw mode,
// and what the user changed on top of the kit (pad and mic settings as overrides relative to the
// kit's values, and sample assignments). A plain value; read from and written to compact JSON.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tamblo/kit/assign.h"
#include "engine/dsp/tamblo/params.h"

namespace dsp::tamblo::state {

// Row name -> value.
using Overrides = std::map<std::string, double>;

struct State {
  std::optional<std::string> kit;     // the kit folder as a path text
  std::optional<std::string> kit_id;  // the kit's id, to find it in the library
  std::map<uint8_t, Overrides> pads;  // note -> the user's pad settings
  std::map<std::string, Overrides> mics;
  std::vector<kit::Assign> samples;   // in the order they were made
  std::optional<std::string> mix;     // the selected mix (ASCII letter case ignored)
  bool raw = false;                   // no produced mix applied
  bool operator==(const State&) const = default;

  // The state of a text: an object of the seven keys, or an array of their values in order.
  // No text, and any fault anywhere, give the default state; nothing is reported.
  static State parse(std::optional<std::string_view> text);
  // Compact JSON ("kit", "kit_id", "pads", "mics", "samples", then "mix" when set and "raw" when
  // on); none for the default state.
  std::optional<std::string> encode() const;

  // `values` with this state's overrides for the note (exact row names only) applied as stored.
  PadValues pad_over(uint8_t note, PadValues values) const;
  // `values` with the overrides of exactly that mic ("level_db", "pan", "mute") applied.
  MicValues mic_over(std::string_view mic, MicValues values) const;

  // Stores one override: the value clamped to the row (whole rows rounded half away from zero),
  // removed instead when within 1e-9 of `base` (an emptied object goes too). A value that is not
  // a number changes nothing.
  void set_pad_on(uint8_t note, size_t row, double value, double base);
  void set_mic_on(const std::string& mic, size_t row, double value, double base);
};

}  // namespace dsp::tamblo::state
