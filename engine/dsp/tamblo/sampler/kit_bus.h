#pragma once
// The drum machine's kit-level settings and the processors of its kit bus that they steer: the
// 16 effective kit values, the glue compressor and the room reverb with the settings maps last
// given to them, the parallel compressor with its fixed settings, and the output gain.
// `apply_params` runs on the audio thread when the host hands over its parameters, so the two
// maps are made with all their keys at construction and afterwards only overwritten.
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "engine/dsp/builtin/compressor.h"
#include "engine/dsp/classic/bus_comp.h"
#include "engine/dsp/params.h"
#include "engine/dsp/space/reverb.h"
#include "engine/dsp/tamblo/base.h"
#include "engine/dsp/tamblo/params.h"

namespace dsp::tamblo::sampler {

// Kit values by index (the order of KIT_PARAMS).
namespace kit_row {
inline constexpr size_t level_db = 0, glue = 1, room = 2, room_size = 3, room_decay_s = 4, humanize_ms = 5,
                        humanize_vel = 6, layer_xfade = 7, polyphony = 8, rr_mode = 9, bus_low_db = 10,
                        bus_mid_db = 11, bus_presence_db = 12, bus_air_db = 13, parallel = 14, bus_drive = 15;
}

struct KitBus {
  std::array<float, kKitRows> kit_values{};
  classic::BusComp glue;
  space::Reverb room;
  builtin::Compressor parallel;
  ParamMap glue_map;
  ParamMap room_map;
  float level_gain = 1.0f;
  bool started = false;  // the block routine has run once

  KitBus();

  // Reads the 16 kit rows through the base, gives the glue and the room their settings and,
  // until a block has been processed, sets the output gain at once (afterwards the block routine
  // ramps it toward the level).
  void apply_params(const Base& base, const ParamMap& params);

  // The parallel compressor's settings, which no kit value changes.
  static const ParamMap& parallel_settings();
};

// Writes `values` into `map`: in place when the map holds exactly these keys, else the map is
// made anew (which allocates).
void write_settings(ParamMap& map, std::span<const std::pair<std::string_view, double>> values);

}  // namespace dsp::tamblo::sampler
