#pragma once
// The names an imported instrument gets from its file: the display name and the folder slug.
#include <string>
#include <string_view>

namespace dsp::sampled::sfz {

// A display name from a file stem: split at every " ", "-", "." and "_", empty pieces dropped,
// each piece's first character in full Unicode upper case, joined by single blanks:
// "my_grand-piano.take4" -> "My Grand Piano Take4".
std::string pretty(std::string_view text);

// The folder slug of an instrument, by the drum library's rule: "Upright Piano" ->
// "upright-piano", "***" -> "".
std::string slugify(std::string_view text);

}  // namespace dsp::sampled::sfz
