#pragma once
// Short human-readable texts for Ondril parameter values: a value with its unit, a modulation
// depth in the destination's own units, a macro knob's label, an envelope summary and a short
// label from a parameter name. The patch description and the synth's panel share them.
//
// Main-thread helpers: they allocate and format, and are never called on the audio thread.
// A row above 500 (or an envelope or macro index above 3) is a broken invariant of the caller
// and stops the program.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dsp/params.h"

namespace dsp::ondril::patch {

// Display rounding: about three significant figures. The scale is 1 from |x| ≥ 100, 10 from 10,
// 100 from 1 and 1000 below; halves round away from zero. Not-a-number stays as it is.
double round_display(double x) noexcept;

// A number in plain decimal notation in its shortest exact form: no exponent and no trailing
// zeros ("2", "0.25", "1234", "-0" for negative zero).
std::string number(double x);

// The display-rounded number as text: `number(round_display(x))`, so -0.0004 gives "-0".
std::string rounded(double x);

// The value of a row as text in the row's unit: "20 kHz", "440 Hz", "3.5 s", "2 ms", "-6 dB",
// "on"/"off", the value name of a choice ("?" past its list), whole numbers for the counted
// units and the display-rounded number alone for every other unit.
std::string text(uint32_t row, double value);

// A modulation amount (-1..1) on a destination row in that row's units, signed: "+2.49 oct",
// "+4.8 st", "+30% of range", "-6 dB", "-20 ct", "+400 Hz", "+0.5".
std::string depth_text(uint32_t row, double amount);

// The label of macro knob `macro` (0..3) from the destinations of the active slots it drives as
// their source ("cutoff + wave"); the empty text when it drives none.
std::string macro_label(const ParamMap& map, uint32_t macro);

// "A {} D {} S {} R {}" of envelope `env` (0..3), with " hold {}" when its hold is above 0.
std::string env_text(const ParamMap& map, uint32_t env);

// A parameter name without its trailing unit words ("_ms", then "_db", then "_hz") and with
// blanks for "_": "fx_dist_drive_db" gives "fx dist drive".
std::string short_label(std::string_view name);

}  // namespace dsp::ondril::patch
