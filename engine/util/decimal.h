#pragma once
// A strict reader of decimal numbers as people type them: an optional sign, digits with an
// optional decimal point (".5" and "5." read), an optional exponent, or one of "inf",
// "infinity" and "nan" in any letter case; nothing else may be in the text (no white space, no
// thousands separators, no comma as decimal point, no hexadecimal). std::from_chars alone stops
// at the first character it cannot use ("1.5x" gives 1.5) and takes no sign rules of ours, so
// the grammar is checked here first and from_chars only converts. Numbers beyond the type's range read as infinity (or
// zero when they are too small), like a correctly rounded conversion.
#include <optional>
#include <string_view>

namespace util {

std::optional<double> read_f64(std::string_view text);
std::optional<float> read_f32(std::string_view text);

}  // namespace util
