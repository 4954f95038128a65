#pragma once
// A setting value as the drum commands take it: a number, a boolean, or a text such as "3",
// "+2 dB" or "-1.5" (a leading sign makes it relative to the present value).
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/util/result.h"

namespace commands::tamblo {

// true and false give 1 and 0; a number itself. A text is trimmed, trailing letters and blanks
// (a unit) are cut, leading "+" signs skipped and the rest read as a decimal number (the same
// in every process locale), added to `present` when the text began with "+" or "-". An
// unreadable text fails with "{key}: '{text}' is not a number (use 3, "+2" or "-1.5")", any
// other JSON value with "{key}: give a number".
util::Result<double> value_of(const Json& value, std::string_view key, double present);

}  // namespace commands::tamblo
