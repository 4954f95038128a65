#pragma once
// Position functions of a parameter row: a value to its position 0..1 along the row's range and
// back, on the scale decided where the row was made (logarithmic for positive ranges of the units
// "Q", "Hz", "ms" and ":1", linear otherwise).
#include "engine/dsp/params.h"

namespace param {

// True when the row moves on a logarithmic scale.
bool log_scale(const dsp::ParamSpec& row);

// The value clamped to the row's range, as a position. A row whose minimum lies above its
// maximum is a broken program invariant and stops the program.
double norm_of(const dsp::ParamSpec& row, double value);
// The position clamped to 0..1, as a value of the row.
double denorm_of(const dsp::ParamSpec& row, double position);

}  // namespace param
