#pragma once
// The one rule that makes a parameter value legal for its row, shared by the host parameter
// table, the parameter merge and every other place a value enters from outside: a non-finite
// value becomes the row's default, then it is clamped to the row, rounded half away from zero
// when the row is stepped (a count, a switch or a choice), brought to the nearest of the row's
// snapping candidates when it has them, and finally passed through the device's own snapping
// rule when it has one.
//
// Pure and allocation-free, so it may run on the audio thread.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/dsp/params.h"

namespace dsp {

// Whether the row takes whole values only (its kind is decided where the row is made).
inline bool is_stepped(const ParamSpec& row) { return row.kind != RowKind::Continuous; }

// Index of the candidate nearest to `value` by logarithmic distance |ln(x / c)|, with x raised to
// at least 0.000001 (a NaN counts as 0.000001); an exact tie keeps the earlier candidate; an
// empty list gives 0. Pure: no state, no allocation.
inline uint32_t nearest_candidate(std::span<const float> candidates, float value) {
  constexpr float kFloor = 0.000001f;
  const float x = value >= kFloor ? value : kFloor;  // NaN fails the test
  uint32_t best = 0;
  float best_dist = 0.0f;
  for (uint32_t i = 0; i < candidates.size(); ++i) {
    const float dist = std::fabs(std::log(x / candidates[i]));
    if (i == 0 || dist < best_dist) {
      best = i;
      best_dist = dist;
    }
  }
  return best;
}

// The candidate nearest to `value`, rounded to four decimals so that the decimal candidate comes
// back (0.1, not the float 0.10000000149...).
inline double snap_to_candidates(std::span<const float> candidates, double value) {
  const float chosen = candidates[nearest_candidate(candidates, static_cast<float>(value))];
  return std::round(double(chosen) * 10000.0) / 10000.0;
}

// A device's snapping of a value already clamped (and rounded) for its row.
using SnapFn = double (*)(std::string_view device_id, std::string_view name, double value);

inline double sanitize(const ParamSpec& row, double value, std::string_view device_id = {},
                       SnapFn snap = nullptr) {
  if (!std::isfinite(value)) value = row.def;
  // max before min, so that the result stays defined whatever the row holds.
  value = std::min(std::max(value, row.min), row.max);
  if (is_stepped(row)) value = std::round(value);
  if (!row.snap_to.empty()) value = snap_to_candidates(row.snap_to, value);
  if (snap) value = snap(device_id, row.name, value);
  return value;
}

}  // namespace dsp
