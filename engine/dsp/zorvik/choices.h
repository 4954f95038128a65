#pragma once
// The value names of the Zorvik choice rows and the reading of a typed choice: "24dB", "4-pole"
// and "24" all name the 24 dB slope, "S&H" the sample-and-hold LFO, "ramp" a saw.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "engine/util/result.h"

namespace dsp::zorvik {

// The value names of a row, index = position; none for a row that is not a choice.
std::optional<std::span<const std::string_view>> enum_names(size_t row);

// The name at index max(round(value), 0) (a NaN reads as index 0); none when the row has no
// names or the index is past the list.
std::optional<std::string_view> enum_text(size_t row, double value);

// The index of the choice that `text` names, through the key, the aliases and the two
// comparison rules; an error text naming the choices otherwise.
util::Result<double> enum_value(size_t row, std::string_view text);

}  // namespace dsp::zorvik
