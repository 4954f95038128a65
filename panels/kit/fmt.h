#pragma once
// Value formats: the nine display kinds of a parameter value, each with its display text, its
// reader of typed text and its display step, and the free text helpers beside them: the toolkit's
// names for the engine's one text module (engine/dsp/row_text.h). Pure functions, GUI thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/params.h"

namespace kit {

struct Fmt {
  enum Kind : uint8_t { Hz, Db, Num, Pct, Ms, Ratio, Cents, Semis, Note };
  Kind kind = Hz;

  constexpr Fmt(Kind k) : kind(k) {}  // NOLINT: Fmt::Db converts to a Fmt
  friend constexpr bool operator==(Fmt a, Fmt b) { return a.kind == b.kind; }

  // The display text of `value`.
  static std::string show(Fmt f, double value);
  // The value of typed `text`, or none when it does not read as a value of the kind. Neither
  // rounds nor limits: the caller clamps.
  static std::optional<double> parse(Fmt f, std::string_view text);
  // `value` rounded to the kind's display step (half away from zero).
  static double quant(Fmt f, double value);
};
static_assert(sizeof(Fmt) == 1);

// The frequency text: "20.0 Hz", "440 Hz", "1.00 kHz", "12.5 kHz".
std::string fmt_hz(double hz);
// The text of a value of a parameter row of this unit ("50%", "Q 0.71", "+6.0 dB", "free").
std::string fmt_param(std::string_view unit, double value);
// The same text for the typed row.
std::string fmt_param(const dsp::ParamSpec& row, double value);
// A MIDI note number as a note name with octave: 60 is "C4"; not clamped (255 is "D#20").
std::string note_name(uint8_t note);

// `value` in fixed-point notation with `decimals` decimals, rounded to nearest from the exact
// binary value with ties to even; negative values (negative zero included) lead with "-",
// `sign` puts "+" before the others. Not-finite values are "NaN", "inf", "-inf" ("+inf" signed).
std::string fixed(double value, int decimals, bool sign = false);

// `value` rounded to 9 significant digits, then in the shortest decimal form that reads back as
// that: a product such as 0.29 × 100 (28.999999999999996 in binary) reads "29", 0.125 × 100
// "12.5", 200 "200". Not-finite values read "0".
std::string shortest(double value);

}  // namespace kit
