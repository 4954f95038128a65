#pragma once
// What a parameter row decides for the parameter-bound widgets: the rounding kind while dragging
// and the value text of a knob without a formatter, both from the row's typed fields through the
// engine's text module (engine/dsp/row_text.h).
#include <string>

#include "engine/dsp/params.h"
#include "panels/kit/fmt.h"

namespace param {

// The `Fmt::quant` kind of a drag on `row`: a fraction Pct, "Hz", "dB", "ms", ":1" their kinds,
// "Q" and every other unit Num.
kit::Fmt quant_kind(const dsp::ParamSpec& row);
// The value text of a knob of `row` without a formatter.
std::string unit_text(const dsp::ParamSpec& row, double value);

}  // namespace param
