/*
 * Forwards the toolkit's text calls to the engine's text module, so both sides print, read and
 * round values alike. Nothing is kept between calls. A kind crosses over as its bare number, which
 * ties the order of Fmt::Kind to that of dsp::TextKind.
 */
#include "panels/kit/fmt.h"

#include <charconv>
#include <cmath>

#include "engine/dsp/row_text.h"

namespace kit {

// The toolkit's value formats are the engine's display kinds (engine/dsp/row_text.h), in order.
static_assert(Fmt::Hz == uint8_t(dsp::TextKind::Hz) && Fmt::Note == uint8_t(dsp::TextKind::Note));

namespace {
dsp::TextKind kind_of(Fmt f) { return dsp::TextKind(f.kind); }
}  // namespace

std::string fixed(double value, int decimals, bool sign) { return dsp::fixed_text(value, decimals, sign); }

// NaN and the infinities are answered here as "0" and do not reach the engine's rounding.
std::string shortest(double value) { return std::isfinite(value) ? dsp::rounded_text(value) : "0"; }

std::string fmt_hz(double hz) { return dsp::hz_text(hz); }

std::string Fmt::show(Fmt f, double v) { return dsp::kind_text(kind_of(f), v); }

std::optional<double> Fmt::parse(Fmt f, std::string_view text) { return dsp::kind_value(kind_of(f), text); }

double Fmt::quant(Fmt f, double v) { return dsp::kind_quant(kind_of(f), v); }

std::string fmt_param(std::string_view unit, double v) { return dsp::unit_value_text(dsp::row_unit(unit), unit, v); }

std::string fmt_param(const dsp::ParamSpec& row, double v) { return dsp::value_text(row, v); }

std::string note_name(uint8_t note) { return dsp::note_text(note); }

}  // namespace kit
