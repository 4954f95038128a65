// Value texts of the Ondril parameter table: display rounding, value and depth texts, macro
// labels, envelope summaries and short labels.
#include "engine/dsp/ondril/patch_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/dsp/ondril/mod.h"

namespace dsp::ondril::patch {

namespace {

const ParamSpec& spec_of(uint32_t row) {
  if (row >= kRows) std::abort();  // callers pass rows of the table or of the destination list
  return PARAMS[row];
}

// The text of a value rounded half away from zero to a whole number; -0.4 gives "0".
std::string whole(double v) { return number(std::round(v) + 0.0); }

// Strips every trailing copy of `tail`.
void strip_all(std::string_view& s, std::string_view tail) {
  while (s.ends_with(tail)) s.remove_suffix(tail.size());
}

// The name without its trailing unit words, in the order ms, dB, Hz.
std::string_view without_units(std::string_view s) {
  strip_all(s, "_ms");
  strip_all(s, "_db");
  strip_all(s, "_hz");
  return s;
}

std::string blanks_for_underscores(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

// The piece a macro's destination adds to its label: the name's first word, or what follows
// it, in plain words.
std::string label_piece(std::string_view name) {
  if (name.starts_with("fx_")) name.remove_prefix(3);
  const size_t cut = name.find('_');
  const std::string_view head = name.substr(0, cut);
  const std::string_view rest = cut == std::string_view::npos ? std::string_view{} : without_units(name.substr(cut + 1));
  if (rest.empty()) return std::string(head);
  const std::string tail = blanks_for_underscores(rest);
  if (tail == "mix" || tail == "level") return std::string(head);
  if (tail == "pos") return "wave";
  if (tail == "res") return "resonance";
  if (tail == "warp amt") return "warp";
  return tail;
}

}  // namespace

double round_display(double x) noexcept {
  const double m = std::fabs(x);
  const double scale = m >= 100.0 ? 1.0 : m >= 10.0 ? 10.0 : m >= 1.0 ? 100.0 : 1000.0;
  return std::round(x * scale) / scale;
}

std::string number(double x) {
  // Fixed notation of the largest double has 309 digits before the point.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string rounded(double x) { return number(round_display(x)); }

std::string text(uint32_t row, double value) {
  const ParamSpec& spec = spec_of(row);
  switch (spec.kind) {
    case RowKind::Toggle: return value > 0.5 ? "on" : "off";
    case RowKind::Choice: {
      const auto name = enum_text(row, value);
      return name ? std::string(*name) : "?";
    }
    case RowKind::Stepped: return whole(value);
    case RowKind::Continuous: break;
  }
  const std::string_view unit = spec.unit;
  if (unit == "Hz") return value >= 1000.0 ? rounded(value / 1000.0) + " kHz" : rounded(value) + " Hz";
  if (unit == "ms") return value >= 1000.0 ? rounded(value / 1000.0) + " s" : rounded(value) + " ms";
  if (unit == "dB") return rounded(value) + " dB";
  if (unit == "st") return rounded(value) + " st";
  if (unit == "cents") return rounded(value) + " ct";
  return rounded(value);
}

std::string depth_text(uint32_t row, double amount) {
  const ParamSpec& spec = spec_of(row);
  const std::string sign = amount >= 0.0 ? "+" : "-";
  const double a = std::fabs(amount);
  const double span = spec.max - spec.min;
  const std::string_view unit = spec.unit;
  if (unit == "Hz" && spec.min > 0.0) return sign + rounded(a * std::log2(spec.max / spec.min)) + " oct";
  // Frequency rows that reach 0 or below (the frequency shifter) move in Hz.
  if (unit == "Hz") return sign + rounded(a * span) + " Hz";
  // Times move on a cubic taper, so a share of the range says more than milliseconds; the
  // percentage rounds half to even (nearbyint under the default rounding mode).
  if (unit == "ms") return sign + whole(std::nearbyint(a * 100.0)) + "% of range";
  if (unit == "dB") return sign + rounded(a * span) + " dB";
  if (unit == "st") return sign + rounded(a * span) + " st";
  if (unit == "cents") return sign + rounded(a * span) + " ct";
  return sign + rounded(a * span);
}

std::string macro_label(const ParamMap& map, uint32_t macro) {
  if (macro > 3) std::abort();
  const uint32_t source = 15 + macro;  // macro1 .. macro4 in the source order
  std::vector<std::string> pieces;
  for (const ModRow& m : mod_rows(map)) {
    if (m.source != source) continue;
    std::string piece = label_piece(PARAMS[m.dest].name);
    bool seen = false;
    for (const std::string& p : pieces) seen = seen || p == piece;
    if (!seen) pieces.push_back(std::move(piece));
    if (pieces.size() == 2) break;
  }
  std::string out;
  for (const std::string& p : pieces) out += (out.empty() ? "" : " + ") + p;
  return out;
}

std::string env_text(const ParamMap& map, uint32_t env) {
  if (env > 3) std::abort();
  const uint32_t base = kEnvRow + kEnvRows * env;  // attack, hold, decay, sustain, release
  auto row_text = [&](uint32_t r) { return text(r, value(map, r)); };
  std::string out = "A " + row_text(base) + " D " + row_text(base + 2) + " S " + rounded(value(map, base + 3)) +
                    " R " + row_text(base + 4);
  if (value(map, base + 1) > 0.0) out += " hold " + row_text(base + 1);
  return out;
}

std::string short_label(std::string_view name) { return blanks_for_underscores(without_units(name)); }

}  // namespace dsp::ondril::patch
