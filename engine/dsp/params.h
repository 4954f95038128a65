#pragma once
// Parameter rows and name-to-value maps shared by the engine, the host parameter table and panels.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace dsp {

// One parameter row of a device. The rows of a device are the single source of its parameters.
struct ParamSpec {
  std::string_view name;
  std::string_view unit;  // "" is a fraction shown as a percentage; "enum" a choice; "bool" a switch
  std::string_view help;
  double min = 0.0;
  double max = 1.0;
  double def = 0.0;
};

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
