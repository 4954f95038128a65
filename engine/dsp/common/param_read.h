#pragma once
// Reading a device parameter from the whole map by its row: a missing name takes the row default.
#include <span>

#include "engine/dsp/params.h"

namespace dsp::common {

// The value of `row` in `map` (or its default when absent), as the 32-bit float devices use.
inline float read_param(const ParamMap& map, const ParamSpec& row) {
  return static_cast<float>(param_or(map, row.name, row.def));
}

// A switch counts as on when its value, as a 32-bit float, is above 0.5.
inline bool read_switch(const ParamMap& map, const ParamSpec& row) { return read_param(map, row) > 0.5f; }

}  // namespace dsp::common
