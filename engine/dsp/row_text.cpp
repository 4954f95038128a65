#include "engine/dsp/row_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "engine/analysis/parse_note.h"
#include "engine/util/decimal.h"
#include "engine/util/utf8.h"
#include "engine/util/pitch_classes.h"

namespace dsp {

namespace {


std::string note_of(int note) { return fmt::format("{}{}", util::pitch::kSharpNames[note % 12], note / 12 - 1); }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Removes `suffix` from the end as often as it repeats there ("10hzhz" loses both).
std::string_view strip_all(std::string_view s, std::string_view suffix) {
  while (ends_with(s, suffix)) s.remove_suffix(suffix.size());
  return s;
}

double step_of(TextKind k, double v) {
  switch (k) {
    case TextKind::Hz: return v >= 10000 ? 100 : v >= 1000 ? 10 : v >= 100 ? 1 : 0.1;
    case TextKind::Db: return 0.1;
    case TextKind::Num: return 0.01;
    case TextKind::Pct: return 0.01;
    case TextKind::Ms: return v >= 100 ? 1 : 0.1;
    case TextKind::Ratio: return 0.1;
    case TextKind::Cents: return 1;
    case TextKind::Semis: return 0.1;
    case TextKind::Note: return 1;
  }
  return 1;
}

// The shortest text that reads back as exactly `v`.
std::string shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string rounded_text(double value) {
  if (!std::isfinite(value)) return shortest(value);
  char buf[64];
  // to_chars rounds to nearest from the exact binary value and, unlike printf, ignores the locale.
  const auto nine = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 9);
  double rounded = 0.0;
  std::from_chars(buf, nine.ptr, rounded);
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  return shortest(rounded);
}

namespace {

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The display kind of a knob's text, or none when the text is the row's value text.
std::optional<TextKind> knob_kind(RowUnit u) {
  switch (u) {
    case RowUnit::Fraction: return TextKind::Pct;
    case RowUnit::Hz: return TextKind::Hz;
    case RowUnit::Db: return TextKind::Db;
    case RowUnit::Ms: return TextKind::Ms;
    case RowUnit::Ratio: return TextKind::Ratio;
    case RowUnit::Q: return TextKind::Num;
    case RowUnit::Beats:
    case RowUnit::Other: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string fixed_text(double value, int decimals, bool sign) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : sign ? "+inf" : "inf";
  // std::to_chars with a precision writes the exact binary value rounded to nearest, ties to
  // even, and keeps the sign of negative zero.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (sign && !std::signbit(value)) out.insert(out.begin(), '+');
  return out;
}

std::string hz_text(double hz) {
  if (hz >= 10000) return fixed_text(hz / 1000, 1) + " kHz";
  if (hz >= 1000) return fixed_text(hz / 1000, 2) + " kHz";
  if (hz >= 100) return fixed_text(hz, 0) + " Hz";
  return fixed_text(hz, 1) + " Hz";
}

std::string note_text(uint8_t note) { return note_of(note); }

std::string kind_text(TextKind k, double v) {
  switch (k) {
    case TextKind::Hz: return hz_text(v);
    case TextKind::Db: return std::fabs(v) < 0.05 ? "0.0 dB" : fixed_text(v, 1, true) + " dB";
    case TextKind::Num: return fixed_text(v, 2);
    case TextKind::Pct: return fixed_text(v * 100, 0) + " %";
    case TextKind::Ms: return v >= 100 ? fixed_text(v, 0) + " ms" : fixed_text(v, 1) + " ms";
    case TextKind::Ratio: return fixed_text(v, 1) + ":1";
    case TextKind::Cents: return std::fabs(v) < 0.5 ? "0 ct" : fixed_text(v, 0, true) + " ct";
    case TextKind::Semis: return std::fabs(v) < 0.05 ? "0.0 st" : fixed_text(v, 1, true) + " st";
    case TextKind::Note: {
      double r = std::isnan(v) ? 0 : std::round(v);
      int n = r < 0 ? 0 : r > 127 ? 127 : int(r);
      return note_of(n);
    }
  }
  return {};
}

std::optional<double> kind_value(TextKind k, std::string_view text) {
  std::string low = utf8::lower(utf8::trim(text));
  std::string_view s = low;
  switch (k) {
    case TextKind::Hz: s = strip_all(s, "hz"); break;
    case TextKind::Db: s = strip_all(s, "db"); break;
    case TextKind::Pct: s = strip_all(s, "%"); break;
    case TextKind::Ms: s = strip_all(s, "ms"); break;
    case TextKind::Ratio: s = s.substr(0, s.find(':')); break;
    case TextKind::Cents: s = strip_all(strip_all(strip_all(s, "cents"), "ct"), "c"); break;
    case TextKind::Semis: s = strip_all(s, "st"); break;
    case TextKind::Num:
    case TextKind::Note: break;
  }
  s = utf8::trim(s);
  while (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double scale = 1;
  if (k == TextKind::Hz && ends_with(s, "k")) {
    s.remove_suffix(1);
    s = utf8::trim(s);
    scale = 1000;
  }
  // The number itself, strictly (every leading "+" is gone, so only an optional "-" is left).
  if (std::optional<double> v = util::read_f64(s)) {
    if (k == TextKind::Pct) return *v / 100;
    return *v * scale;
  }
  if (k == TextKind::Note) {
    if (auto n = analysis::parse_note(utf8::trim(text))) return double(*n);
  }
  return std::nullopt;
}

double kind_quant(TextKind k, double v) {
  double s = step_of(k, v);
  if (s == 1) return std::round(v);
  return std::round(v / s) * s;
}

namespace {

// The value name of step `k` of a choice row: from the device's list when it gives one, else
// from the row's own labels; empty when the step has none.
std::string_view name_of(const ParamSpec& row, std::span<const std::string> names, size_t k) {
  if (!names.empty()) return k < names.size() ? std::string_view(names[k]) : std::string_view{};
  return k < row.labels.size() ? row.labels[k] : std::string_view{};
}

}  // namespace

std::string host_number(double value, bool whole) {
  if (!std::isfinite(value)) return shortest(value);
  if (value == 0.0) return "0";  // no "-0"
  // Room for every whole double in full: 309 digits and a sign.
  char buf[320];
  // Whole values of a stepped row in full; any other at 6 significant digits at most, so that a
  // value a host computed shows no binary noise, in exponent form from a million on, so that the
  // text keeps saying how exact it is. to_chars ignores the locale.
  const auto r = whole ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0)
                       : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  std::string out(buf, r.ptr);
  if (out == "-0") return "0";
  return out;
}

std::string host_text(const ParamSpec& row, double value, std::span<const std::string> names) {
  if (row.kind == RowKind::Toggle) return value >= 0.5 ? "on" : "off";
  const bool whole = row.kind != RowKind::Continuous;
  if (row.kind == RowKind::Choice && std::isfinite(value) && value >= row.min) {
    const std::string_view name = name_of(row, names, size_t(std::llround(value - row.min)));
    if (!name.empty()) return std::string(name);
  }
  if (row.shown_as == RowUnit::Fraction) return host_number(value * 100.0, false) + " %";
  if (row.kind == RowKind::Choice || row.unit.empty()) return host_number(value, whole);
  return host_number(value, whole) + " " + std::string(row.unit);
}

std::optional<double> host_value(const ParamSpec& row, std::string_view text, std::span<const std::string> names) {
  text = trim_spaces(text);
  if (row.kind == RowKind::Toggle) {
    if (text == "on") return 1.0;
    if (text == "off") return 0.0;
  }
  if (row.kind == RowKind::Choice) {
    const size_t count = names.empty() ? row.labels.size() : names.size();
    for (size_t k = 0; k < count; ++k) {
      const std::string_view name = name_of(row, names, k);
      if (!name.empty() && name == text) return row.min + double(k);
    }
  }
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc()) return std::nullopt;
  std::string_view rest = trim_spaces(std::string_view(r.ptr, text.data() + text.size() - r.ptr));
  if (row.shown_as == RowUnit::Fraction) {
    if (rest != "%" && !rest.empty()) return std::nullopt;
    v /= 100.0;
  } else if (!rest.empty() && rest != row.unit) {
    return std::nullopt;
  }
  return v;
}

std::string unit_value_text(RowUnit shown_as, std::string_view unit, double v) {
  switch (shown_as) {
    case RowUnit::Fraction: return fixed_text(v * 100, 0) + "%";
    case RowUnit::Q: return "Q " + fixed_text(v, 2);
    case RowUnit::Hz:
      if (v >= 10000) return fixed_text(v / 1000, 1) + " kHz";
      if (v >= 1000) return fixed_text(v / 1000, 2) + " kHz";
      return fixed_text(v, 0) + " Hz";
    case RowUnit::Db: return fixed_text(v, 1, true) + " dB";
    case RowUnit::Ms: return v >= 100 ? fixed_text(v, 0) + " ms" : fixed_text(v, 1) + " ms";
    case RowUnit::Ratio: return fixed_text(v, 1) + ":1";
    case RowUnit::Beats: return v <= 0 ? "free" : fixed_text(v, 2) + " bt";
    case RowUnit::Other: break;
  }
  if (unit.empty()) return fixed_text(v, 2);
  return fixed_text(v, 2) + " " + std::string(unit);
}

std::string value_text(const ParamSpec& row, double value) { return unit_value_text(row.shown_as, row.unit, value); }

std::string knob_text(const ParamSpec& row, double value) {
  if (auto k = knob_kind(row.shown_as)) return kind_text(*k, value);
  return value_text(row, value);
}

TextKind drag_kind(const ParamSpec& row) { return knob_kind(row.shown_as).value_or(TextKind::Num); }

}  // namespace dsp
