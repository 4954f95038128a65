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

std::string shortest(double value) {
  if (!std::isfinite(value)) return "0";
  char buf[64];
  // to_chars rounds to nearest from the exact binary value and, unlike printf, ignores the locale.
  const auto nine = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 9);
  double rounded = 0.0;
  std::from_chars(buf, nine.ptr, rounded);
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  const auto r = std::to_chars(buf, buf + sizeof buf, rounded);
  return std::string(buf, r.ptr);
}

std::string fmt_hz(double hz) { return dsp::hz_text(hz); }

std::string Fmt::show(Fmt f, double v) { return dsp::kind_text(kind_of(f), v); }

std::optional<double> Fmt::parse(Fmt f, std::string_view text) { return dsp::kind_value(kind_of(f), text); }

double Fmt::quant(Fmt f, double v) { return dsp::kind_quant(kind_of(f), v); }

std::string fmt_param(std::string_view unit, double v) { return dsp::unit_value_text(dsp::row_unit(unit), unit, v); }

std::string fmt_param(const dsp::ParamSpec& row, double v) { return dsp::value_text(row, v); }

std::string note_name(uint8_t note) { return dsp::note_text(note); }

}  // namespace kit
