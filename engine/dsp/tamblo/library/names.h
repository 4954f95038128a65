#pragma once
// Names made from ids and slugs made from names: the display name of a kit or pack known only
// by its id, and the folder slug of user kit saving and of kit searches.
#include <string>
#include <string_view>

namespace dsp::tamblo::library {

// The id split at every "-" and "_", empty pieces dropped, each piece's first character in full
// Unicode upper case (which may be several characters), joined by single blanks:
// "boom-room" -> "Boom Room", "808__kit" -> "808 Kit", "-_" -> "".
std::string name_from_id(std::string_view id);

// The text split at every character of `separators`, empty pieces dropped, each piece's first
// character in full Unicode upper case and the rest kept, joined by single blanks.
std::string capitalised_words(std::string_view text, std::string_view separators);

// The text without surrounding white space, ASCII letters lower-cased and kept with ASCII
// digits, every run of anything else (blanks, punctuation, other letters) one "-", none at
// either end: " My Kit #2 " -> "my-kit-2", "Crème" -> "cr-me", "***" -> "".
std::string slugify(std::string_view text);

}  // namespace dsp::tamblo::library
