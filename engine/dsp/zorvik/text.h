#pragma once
// Reading a typed value for a Zorvik row: "Yes" for a switch, "24dB" for the slope, "1200 Hz"
// for the cutoff.
#include <optional>
#include <string_view>

#include "engine/util/result.h"

namespace dsp::zorvik {

// None when `name` is no row; otherwise the value the text gives for the row's kind, or an error
// text. Numbers are decimal (no hexadecimal, no "inf" or "nan" spellings, no locale comma) after
// trailing unit letters and blanks are cut; a number too large for a double reads as infinity,
// which the merge refuses. No clamping happens here.
std::optional<util::Result<double>> string_value(std::string_view name, std::string_view text);

}  // namespace dsp::zorvik
