#pragma once
// SFZ note values: a number, or a note name such as "c4" (= 60), "C#4", "db4", "f♯-1".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dsp::sampled::sfz {

// A signed 32-bit integer ("+" or "-", digits only), when the text is one.
std::optional<int32_t> parse_i32(std::string_view text);

// The note number of the text: an integer as it is, or a letter a-g (c = 12 ... b = 23) with an
// optional "#", "♯", "b" or "♭" and a required signed octave: base + accidental + 12 × octave,
// saturated to the i32 range. None for anything else.
std::optional<int32_t> note(std::string_view text);

// The name of a MIDI note: pitch class (C, C#, D ... B) and octave, 60 being "C4", 0 "C-1".
std::string note_name(int note);

}  // namespace dsp::sampled::sfz
