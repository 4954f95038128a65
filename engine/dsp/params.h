#pragma once
// Parameter rows and name-to-value maps shared by the engine, the host parameter table and panels.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace dsp {

// What a row is, decided once by the rules below where the row is made (a built-in table or a
// community description) and stored in the row: every reader (the host table, sanitising, the
// text conversions, the panels) asks these fields and never the unit or help texts.
enum class RowKind : uint8_t {
  Continuous,
  Stepped,  // whole values: the counted units "oct", "slot", "steps" and "voices", and counting rows
  Toggle,   // "bool": off or on
  Choice,   // "enum": one of a list, labelled from the help text
};
enum class RowScale : uint8_t { Linear, Log };
// How a row's value reads as text (engine/dsp/row_text.h): "" is a fraction shown in percent;
// "Hz", "dB", "ms", ":1", "Q" and "beats" have their own texts; every other unit is a plain
// number followed by the unit (`Other`, which with the empty unit is a plain number alone: the
// rows made by `count_row` and `number_row` below).
enum class RowUnit : uint8_t { Fraction, Hz, Db, Ms, Ratio, Q, Beats, Other };

// The choice labels of a row, in value order; an empty label means the value has none.
struct RowLabels {
  static constexpr size_t kMax = 32;
  std::array<std::string_view, kMax> items{};
  uint32_t count = 0;
  constexpr size_t size() const { return count; }
  constexpr bool empty() const { return count == 0; }
  constexpr std::string_view operator[](size_t i) const { return items[i]; }
  constexpr const std::string_view* begin() const { return items.data(); }
  constexpr const std::string_view* end() const { return items.data() + count; }
};

// A row is a switch for "bool", a choice for "enum", stepped for the counted units "oct", "slot",
// "steps" and "voices"; every other unit, "oct." and "octaves" included, is continuous.
constexpr RowKind row_kind(std::string_view unit) {
  if (unit == "bool") return RowKind::Toggle;
  if (unit == "enum") return RowKind::Choice;
  if (unit == "oct" || unit == "slot" || unit == "steps" || unit == "voices") return RowKind::Stepped;
  return RowKind::Continuous;
}

// The text kind of a unit; units compare as exact texts ("hz" and "Db" are other units).
constexpr RowUnit row_unit(std::string_view unit) {
  if (unit.empty()) return RowUnit::Fraction;
  if (unit == "Hz") return RowUnit::Hz;
  if (unit == "dB") return RowUnit::Db;
  if (unit == "ms") return RowUnit::Ms;
  if (unit == ":1") return RowUnit::Ratio;
  if (unit == "Q") return RowUnit::Q;
  if (unit == "beats") return RowUnit::Beats;
  return RowUnit::Other;
}

// Positive ranges of the units "Q", "Hz", "ms" and ":1" move on a logarithmic scale.
constexpr RowScale row_scale(std::string_view unit, double min) {
  const bool log_unit = unit == "Q" || unit == "Hz" || unit == "ms" || unit == ":1";
  return log_unit && min > 0 ? RowScale::Log : RowScale::Linear;
}

// Position of the first `sep` in `text` outside parentheses (from `from` on), or npos.
constexpr size_t find_unbracketed(std::string_view text, std::string_view sep, size_t from = 0) {
  int depth = 0;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')' && depth > 0) --depth;
    else if (depth == 0 && text.substr(i, sep.size()) == sep) return i;
  }
  return std::string_view::npos;
}

// The labels of a choice row from its help text: one per whole value of the range at most. The
// list is the text after its last ": " (a caption such as "polarity: 0 normal, ..."), split at
// ", "; each piece is cleaned (a leading whole number of at most 32 bits and its space go, the
// piece is cut at " (", at "; " and at ". " (a sentence after the list, such as "2 4x. Takes out
// the fizz", belongs to the whole list), the last part after " = " stays, leading "= " go). Separators
// inside parentheses belong to their remark, so "0 halftime (half speed, an octave down), 1
// stutter" gives two labels. Other rows have none.
constexpr RowLabels row_labels(RowKind kind, std::string_view help, double min, double max) {
  RowLabels out;
  if (kind != RowKind::Choice) return out;
  for (size_t p = find_unbracketed(help, ": "); p != std::string_view::npos; p = find_unbracketed(help, ": "))
    help.remove_prefix(p + 2);
  const double width = max - min;
  const size_t want = width >= 0 ? size_t(width) + 1 : 1;
  while (!help.empty() && out.count < want && out.count < RowLabels::kMax) {
    const size_t cut = find_unbracketed(help, ", ");
    std::string_view item = help.substr(0, cut);
    help = cut == std::string_view::npos ? std::string_view{} : help.substr(cut + 2);
    size_t i = 0;
    if (i < item.size() && item[i] == '+') ++i;
    // A leading number is an unsigned 32-bit value: a longer digit run is text and stays.
    size_t d = i;
    uint64_t number = 0;
    while (d < item.size() && item[d] >= '0' && item[d] <= '9' && number <= 0xFFFFFFFFu)
      number = number * 10 + uint64_t(item[d++] - '0');
    const bool fits = number <= 0xFFFFFFFFu && !(d < item.size() && item[d] >= '0' && item[d] <= '9');
    if (d > i && fits && d < item.size() && item[d] == ' ') item.remove_prefix(d + 1);
    if (auto p = item.find(" ("); p != std::string_view::npos) item = item.substr(0, p);
    if (auto p = item.find("; "); p != std::string_view::npos) item = item.substr(0, p);
    if (auto p = item.find(". "); p != std::string_view::npos) item = item.substr(0, p);
    if (auto p = item.rfind(" = "); p != std::string_view::npos) item = item.substr(p + 3);
    while (item.substr(0, 2) == "= ") item.remove_prefix(2);
    out.items[out.count++] = item;
  }
  return out;
}

// One parameter row of a device. The rows of a device are the single source of its parameters.
// The first six fields are written where the row is made; `snap_to` when values snap to a list;
// the rest is decided from them by the rules above, so a row is always made whole (aggregate
// initialisation), never filled in field by field.
struct ParamSpec {
  std::string_view name;
  // "" is a fraction shown as a percentage (unless the row is made a plain number, below); "enum"
  // a choice; "bool" a switch
  std::string_view unit;
  std::string_view help;
  double min = 0.0;
  double max = 1.0;
  double def = 0.0;
  // Legal values a value snaps to (nearest by logarithmic distance), ascending; empty for none.
  std::span<const float> snap_to = {};
  RowKind kind = row_kind(unit);
  RowScale scale = row_scale(unit, min);
  RowLabels labels = row_labels(kind, help, min, max);
  RowUnit shown_as = row_unit(unit);
};

// A row that counts or indexes (a velocity 0-127, a voice or octave count, a slice or band
// number): stepped and shown as a plain whole number followed by its unit, whatever the unit
// text alone would decide ("" would read as a fraction in percent).
constexpr ParamSpec count_row(std::string_view name, std::string_view unit, std::string_view help, double min,
                              double max, double def) {
  return {name, unit, help, min, max, def, {}, RowKind::Stepped, row_scale(unit, min), {}, RowUnit::Other};
}

// A row of the empty unit that is a plain continuous number (a count of octaves a filter
// travels, say) rather than a fraction shown in percent.
constexpr ParamSpec number_row(std::string_view name, std::string_view help, double min, double max, double def) {
  return {name, "", help, min, max, def, {}, RowKind::Continuous, RowScale::Linear, {}, RowUnit::Other};
}

// Name -> value, ordered by name (byte order); transparent comparison so that lookups by
// string_view on the audio thread do not allocate.
using ParamMap = std::map<std::string, double, std::less<>>;

// Value of `name` in `map`, or `fallback` when absent.
inline double param_or(const ParamMap& map, std::string_view name, double fallback) {
  auto it = map.find(name);
  return it == map.end() ? fallback : it->second;
}

// Copies `src` into `dst`: in place (no allocation) when both hold the same keys, else replaces
// `dst` with a copy.
void assign_params(ParamMap& dst, const ParamMap& src);

// A reusable map buffer filled from name/value pairs; in place when the names are the same.
struct ParamBuf {
  ParamMap map;
  static void fill(ParamBuf& buf, std::span<const std::pair<std::string_view, double>> pairs);
};

// Index of the row called `name` in `rows`, or -1.
int find_row(std::span<const ParamSpec> rows, std::string_view name);

// Default values of every row.
ParamMap defaults_of(std::span<const ParamSpec> rows);

}  // namespace dsp
