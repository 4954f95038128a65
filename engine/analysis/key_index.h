#pragma once
// Key names: a pitch class from a note name such as "C", "f#" or "Bb".
#include <optional>
#include <string_view>

namespace analysis {

// Trims white space and ignores letter case. One letter C D E F G A B, or C# D# F# G# A# or
// Db Eb Gb Ab Bb; anything else (Cb, E#, Fb, B#, H, ...) gives nothing. C = 0 up to B = 11.
std::optional<int> key_index(std::string_view text);

}  // namespace analysis
