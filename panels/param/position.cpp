#include "panels/param/position.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace param {

namespace {
void check(const dsp::ParamSpec& row) {
  if (row.min > row.max) std::abort();
}
// Clamp that keeps a NaN a NaN.
double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

bool log_scale(const dsp::ParamSpec& row) { return row.scale == dsp::RowScale::Log; }

double norm_of(const dsp::ParamSpec& row, double value) {
  check(row);
  double v = clampd(value, row.min, row.max);
  // A log row of zero width would give 0 / 0; like a linear row of zero width it sits at 0.
  if (log_scale(row)) return row.max == row.min ? 0.0 : std::log(v / row.min) / std::log(row.max / row.min);
  return (v - row.min) / std::max(row.max - row.min, 1e-12);
}

double denorm_of(const dsp::ParamSpec& row, double position) {
  check(row);
  double p = clampd(position, 0, 1);
  if (log_scale(row)) return row.min * std::pow(row.max / row.min, p);
  return row.min + p * (row.max - row.min);
}

}  // namespace param
