#pragma once
// The texts of parameter values, made from the typed fields of a row: the host's text of a row
// ("6 dB", "50 %", "on", a choice label) and its reader, the panels' texts of a row ("+6.0 dB",
// "50%"), and the display kinds and number helpers both are made of. Host and panel texts differ
// on purpose; they come from this one module so that a row reads the same way everywhere.
// Pure functions, never on the audio thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/dsp/params.h"

namespace dsp {

// The display kinds of a value, each with its text, its reader of typed text and its step.
enum class TextKind : uint8_t { Hz, Db, Num, Pct, Ms, Ratio, Cents, Semis, Note };

// `value` in fixed-point notation with `decimals` decimals, rounded to nearest from the exact
// binary value with ties to even; negative values (negative zero included) lead with "-",
// `sign` puts "+" before the others. Not-finite values are "NaN", "inf", "-inf" ("+inf" signed).
std::string fixed_text(double value, int decimals, bool sign = false);
// The frequency text: "20.0 Hz", "440 Hz", "1.00 kHz", "12.5 kHz".
std::string hz_text(double hz);

// `value` rounded to 9 significant digits, then in the shortest form that reads back as that:
// a product such as 0.29 × 100 (28.999999999999996 in binary) reads "29", 0.125 × 100 "12.5".
// Not-finite values keep their own texts ("inf", "nan").
std::string rounded_text(double value);
// A MIDI note number as a note name with octave: 60 is "C4"; not clamped (255 is "D#20").
std::string note_text(uint8_t note);

// The display text of `value` in `kind`.
std::string kind_text(TextKind kind, double value);
// The value of typed `text` in `kind`, or none when it does not read as one. Neither rounds nor
// limits: the caller clamps.
std::optional<double> kind_value(TextKind kind, std::string_view text);
// `value` rounded to the display step of `kind` (half away from zero).
double kind_quant(TextKind kind, double value);

// A number of a host text: a whole value in full when `whole`, any other at 6 significant digits
// at most in the shortest form ("4065.2", "5.16", "1.23457e+06"); never "-0".
std::string host_number(double value, bool whole);
// The host's text of a (sanitised) value of `row`: "on"/"off" for a switch, the value name of a
// choice, a fraction in percent ("50 %"), else the number (whole on a stepped row, at most 6
// significant digits on a continuous one) and the unit ("6 dB", "127"). `names`, when given,
// are the value names of a choice row from its first step on, replacing the row's own labels
// (a device's list, however long).
std::string host_text(const ParamSpec& row, double value, std::span<const std::string> names = {});
// The value of host text for `row` (what `host_text` writes, with or without its unit), or none.
// Not sanitised: the caller passes the value through the row's one rule.
std::optional<double> host_value(const ParamSpec& row, std::string_view text, std::span<const std::string> names = {});

// The panels' value text of a row of unit `unit` read as `shown_as` ("50%", "Q 0.71", "+6.0 dB").
std::string unit_value_text(RowUnit shown_as, std::string_view unit, double value);
// The same for `row`.
std::string value_text(const ParamSpec& row, double value);
// The text under a knob of `row` that has no formatter of its own ("50 %", "+6.0 dB").
std::string knob_text(const ParamSpec& row, double value);
// The display kind a drag on `row` rounds to: Pct, Hz, Db, Ms, Ratio for their units, else Num.
TextKind drag_kind(const ParamSpec& row);

}  // namespace dsp
