#pragma once
// The note-name reader of typed text: "A4" is 69, "c#-1" is 1, "Db4" is 61; a plain number
// reads as itself.
#include <optional>
#include <string_view>

namespace analysis {

// Trims white space; a text that reads as a decimal number gives that number. Otherwise the
// text is split before its first '-' or digit into a note name (C D E F G A B, alone or with
// '#' on C D F G A or 'b' on D E G A B; any letter case) and a signed decimal octave. The note
// is 12 × octave + pitch class + 12 (C4 = 60, C-1 = 0), not clamped to the MIDI range.
std::optional<float> parse_note(std::string_view text);

}  // namespace analysis
