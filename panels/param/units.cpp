#include "panels/param/units.h"

namespace param {

std::optional<kit::Fmt> show_kind(std::string_view unit) {
  if (unit.empty()) return kit::Fmt::Pct;
  if (unit == "Hz") return kit::Fmt::Hz;
  if (unit == "dB") return kit::Fmt::Db;
  if (unit == "ms") return kit::Fmt::Ms;
  if (unit == ":1") return kit::Fmt::Ratio;
  if (unit == "Q") return kit::Fmt::Num;
  return std::nullopt;
}

kit::Fmt quant_kind(std::string_view unit) { return show_kind(unit).value_or(kit::Fmt::Num); }

std::string unit_text(std::string_view unit, double value) {
  if (auto k = show_kind(unit)) return kit::Fmt::show(*k, value);
  return kit::fmt_param(unit, value);
}

}  // namespace param
