#pragma once
// The one rule that makes a parameter value legal for its row, shared by the host parameter
// table, the parameter merge and every other place a value enters from outside: a non-finite
// value becomes the row's default, then it is clamped to the row, rounded half away from zero
// when the row is stepped, and finally passed through the device's own snapping rule.
//
// Pure and allocation-free, so it may run on the audio thread.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/dsp/params.h"

namespace dsp {

// A row is stepped when its unit names whole values: the switches ("bool"), the choices
// ("enum") and the counted units "oct", "slot", "steps" and "voices". Every other unit,
// "oct." and "octaves" included, is continuous.
inline bool is_stepped(const ParamSpec& row) {
  const std::string_view u = row.unit;
  return u == "bool" || u == "enum" || u == "oct" || u == "slot" || u == "steps" || u == "voices";
}

// A device's snapping of a value already clamped (and rounded) for its row.
using SnapFn = double (*)(std::string_view device_id, std::string_view name, double value);

inline double sanitize(const ParamSpec& row, double value, std::string_view device_id = {},
                       SnapFn snap = nullptr) {
  if (!std::isfinite(value)) value = row.def;
  // max before min, so that the result stays defined whatever the row holds.
  value = std::min(std::max(value, row.min), row.max);
  if (is_stepped(row)) value = std::round(value);
  if (snap) value = snap(device_id, row.name, value);
  return value;
}

}  // namespace dsp
