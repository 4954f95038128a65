#pragma once
// The note-name reader of typed text: "A4" is 69, "c#-1" is 1, "Db4" is 61; a plain number
// reads as itself.
#include <optional>
#include <string_view>

namespace analysis {

// Trims white space; a text that reads as a decimal number (util::read_f32, which also takes
// "inf", "infinity" and "nan") gives that number: callers that send the value on keep it behind
// the host's sanitising. Otherwise the text is split before its first '-' or digit into a key
// name (analysis::key_index) and a signed decimal 32-bit octave. The note
// is 12 × octave + pitch class + 12 (C4 = 60, C-1 = 0), not clamped to the MIDI range.
std::optional<float> parse_note(std::string_view text);

}  // namespace analysis
