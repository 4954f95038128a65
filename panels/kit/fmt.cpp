#include "panels/kit/fmt.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "engine/analysis/parse_note.h"
#include "engine/util/decimal.h"
#include "engine/util/utf8.h"

namespace kit {

namespace {

constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

std::string note_text(int note) { return fmt::format("{}{}", kNoteNames[note % 12], note / 12 - 1); }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Removes `suffix` from the end as often as it repeats there ("10hzhz" loses both).
std::string_view strip_all(std::string_view s, std::string_view suffix) {
  while (ends_with(s, suffix)) s.remove_suffix(suffix.size());
  return s;
}

double round_away(double v) { return std::round(v); }

double step_of(Fmt f, double v) {
  switch (f.kind) {
    case Fmt::Hz: return v >= 10000 ? 100 : v >= 1000 ? 10 : v >= 100 ? 1 : 0.1;
    case Fmt::Db: return 0.1;
    case Fmt::Num: return 0.01;
    case Fmt::Pct: return 0.01;
    case Fmt::Ms: return v >= 100 ? 1 : 0.1;
    case Fmt::Ratio: return 0.1;
    case Fmt::Cents: return 1;
    case Fmt::Semis: return 0.1;
    case Fmt::Note: return 1;
  }
  return 1;
}

}  // namespace

std::string fixed(double value, int decimals, bool sign) {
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

std::string fmt_hz(double hz) {
  if (hz >= 10000) return fixed(hz / 1000, 1) + " kHz";
  if (hz >= 1000) return fixed(hz / 1000, 2) + " kHz";
  if (hz >= 100) return fixed(hz, 0) + " Hz";
  return fixed(hz, 1) + " Hz";
}

std::string Fmt::show(Fmt f, double v) {
  switch (f.kind) {
    case Hz: return fmt_hz(v);
    case Db: return std::fabs(v) < 0.05 ? "0.0 dB" : fixed(v, 1, true) + " dB";
    case Num: return fixed(v, 2);
    case Pct: return fixed(v * 100, 0) + " %";
    case Ms: return v >= 100 ? fixed(v, 0) + " ms" : fixed(v, 1) + " ms";
    case Ratio: return fixed(v, 1) + ":1";
    case Cents: return std::fabs(v) < 0.5 ? "0 ct" : fixed(v, 0, true) + " ct";
    case Semis: return std::fabs(v) < 0.05 ? "0.0 st" : fixed(v, 1, true) + " st";
    case Note: {
      double r = std::isnan(v) ? 0 : std::round(v);
      int n = r < 0 ? 0 : r > 127 ? 127 : int(r);
      return note_text(n);
    }
  }
  return {};
}

std::optional<double> Fmt::parse(Fmt f, std::string_view text) {
  std::string low = utf8::lower(utf8::trim(text));
  std::string_view s = low;
  switch (f.kind) {
    case Hz: s = strip_all(s, "hz"); break;
    case Db: s = strip_all(s, "db"); break;
    case Pct: s = strip_all(s, "%"); break;
    case Ms: s = strip_all(s, "ms"); break;
    case Ratio: s = s.substr(0, s.find(':')); break;
    case Cents: s = strip_all(strip_all(strip_all(s, "cents"), "ct"), "c"); break;
    case Semis: s = strip_all(s, "st"); break;
    case Num:
    case Note: break;
  }
  s = utf8::trim(s);
  while (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double scale = 1;
  if (f.kind == Hz && ends_with(s, "k")) {
    s.remove_suffix(1);
    s = utf8::trim(s);
    scale = 1000;
  }
  // The number itself, strictly (every leading "+" is gone, so only an optional "-" is left).
  if (std::optional<double> v = util::read_f64(s)) {
    if (f.kind == Pct) return *v / 100;
    return *v * scale;
  }
  if (f.kind == Note) {
    if (auto n = analysis::parse_note(utf8::trim(text))) return double(*n);
  }
  return std::nullopt;
}

double Fmt::quant(Fmt f, double v) {
  double s = step_of(f, v);
  if (s == 1) return round_away(v);
  return round_away(v / s) * s;
}

std::string fmt_param(std::string_view unit, double v) {
  if (unit.empty()) return fixed(v * 100, 0) + "%";
  if (unit == "Q") return "Q " + fixed(v, 2);
  if (unit == "Hz") {
    if (v >= 10000) return fixed(v / 1000, 1) + " kHz";
    if (v >= 1000) return fixed(v / 1000, 2) + " kHz";
    return fixed(v, 0) + " Hz";
  }
  if (unit == "dB") return fixed(v, 1, true) + " dB";
  if (unit == "ms") return v >= 100 ? fixed(v, 0) + " ms" : fixed(v, 1) + " ms";
  if (unit == ":1") return fixed(v, 1) + ":1";
  if (unit == "beats") return v <= 0 ? "free" : fixed(v, 2) + " bt";
  return fixed(v, 2) + " " + std::string(unit);
}

std::string note_name(uint8_t note) { return note_text(note); }

}  // namespace kit
