/*
 * Finds the device's record and its parameter row by name, then applies that row's snapping rule;
 * an unknown device or name returns the value untouched.
 */
#include "engine/dsp/classic/snap.h"

#include "engine/dsp/registry.h"
#include "engine/dsp/sanitize.h"

namespace dsp::classic {

uint32_t nearest(std::span<const float> candidates, float value) { return nearest_candidate(candidates, value); }

double snap(std::string_view device, std::string_view name, double value) {
  const BuiltinInfo* info = builtin_info(device);
  if (!info || info->id != device) return value;
  const int i = find_row(info->params, name);
  if (i < 0) return value;
  const ParamSpec& row = info->params[size_t(i)];
  // Candidates are tested before the row kind, so a list overrides the toggle rule.
  if (!row.snap_to.empty()) return snap_to_candidates(row.snap_to, value);
  if (row.kind == RowKind::Toggle) return value >= 0.5 ? 1.0 : 0.0;
  return value;
}

}  // namespace dsp::classic
