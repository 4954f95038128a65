#pragma once
// What a parameter row's unit decides for the parameter-bound widgets: the rounding kind while
// dragging and the value text of a knob without a formatter. Units compare as exact texts.
#include <optional>
#include <string>
#include <string_view>

#include "panels/kit/fmt.h"

namespace param {

// The `Fmt::quant` kind of a drag on a row of this unit: "" Pct, "Hz", "dB", "ms", ":1" their
// kinds, "Q" and every other unit Num.
kit::Fmt quant_kind(std::string_view unit);
// The display kind of a knob of this unit, or none when the text comes from `kit::fmt_param`.
std::optional<kit::Fmt> show_kind(std::string_view unit);
// The value text of a knob without a formatter.
std::string unit_text(std::string_view unit, double value);

}  // namespace param
