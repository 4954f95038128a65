// Value names of the choice rows and the reading of typed texts: names to indices (with the
// aliases people type for filter types, shapes, tempo divisions, sources, destinations and
// warps), switch words and decimal numbers.
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/names.h"
#include "engine/dsp/ondril/tables.h"
#include "engine/util/decimal.h"

namespace dsp::ondril {

namespace {

// The lookup compares the typed side with the finished key exactly, so an entry that is not
// already in key form cannot match. The other side is then searched among the row's names, so it
// must be the key of one of them.
struct Alias {
  std::string_view typed, becomes;  // both matching keys
};

constexpr Alias kFilterAliases[] = {
    {"lp", "lp12"},       {"lpf", "lp12"},      {"lowpass", "lp12"},   {"lowpass12", "lp12"}, {"lp4", "lp24"},
    {"lowpass24", "lp24"}, {"hp", "hp12"},      {"hpf", "hp12"},       {"highpass", "hp12"},  {"highpass12", "hp12"},
    {"highpass24", "hp24"}, {"bp12", "bp"},     {"bandpass", "bp"},    {"moog", "ladder"},    {"ladder24", "ladder"},
    {"vowel", "formant"},
};
// "saw", "ramp" and "rampup" are resolved by row (the sub oscillator's saw has one direction).
constexpr Alias kShapeAliases[] = {
    {"sh", "samplehold"},    {"random", "samplehold"}, {"samplehold", "samplehold"}, {"sampleandhold", "samplehold"},
    {"tri", "triangle"},     {"rampdown", "sawdown"},  {"step", "steps"},            {"drawn", "steps"},
    {"custom", "steps"},     {"pulse", "square"},      {"noise", "smoothrandom"},    {"smooth", "smoothrandom"},
};
constexpr Alias kSyncAliases[] = {
    {"none", "off"}, {"free", "off"}, {"0", "off"},  {"1bar", "11"},  {"bar", "11"},
    {"2bar", "21"},  {"2bars", "21"}, {"4bar", "41"}, {"4bars", "41"},
};
// "bend" means pitchbend here but bendplus in the warp table; the two can coexist because the
// row's name decides which table is read.
constexpr Alias kSourceAliases[] = {
    {"at", "aftertouch"}, {"pressure", "aftertouch"}, {"mw", "modwheel"},  {"mod", "modwheel"},
    {"wheel", "modwheel"}, {"pb", "pitchbend"},       {"bend", "pitchbend"}, {"vel", "velocity"},
    {"key", "keytrack"},  {"note", "keytrack"},       {"keytracking", "keytrack"}, {"rand", "random"},
    {"ampenv", "env1"},
};
constexpr Alias kDestAliases[] = {
    {"res", "filter1res"}, {"resonance", "filter1res"}, {"level", "leveldb"},
    {"volume", "leveldb"}, {"cutoff", "filter1cutoff"}, {"vibrato", "fine"},
};
constexpr Alias kWarpAliases[] = {{"phasedistortion", "phasedist"}, {"pd", "phasedist"}, {"bend", "bendplus"}, {"am", "ring"}};

bool is_tempo_row(std::string_view n) { return n.ends_with("_sync") || n == "fx_gate_rate" || n == "fx_pump_rate"; }

// The key after the alias of the row's group, if any.
std::string aliased(std::string_view row, std::string k) {
  // One exact pass: the result is not looked up again, so aliases do not chain, and a key without
  // an entry comes back unchanged.
  auto look = [&](std::span<const Alias> table) {
    for (const Alias& a : table)
      if (a.typed == k) return std::string(a.becomes);
    return k;
  };
  if (row.starts_with("filter") && row.ends_with("_type")) return look(kFilterAliases);
  if (row.ends_with("_shape")) {
    // Decided ahead of the table because the same word has two answers: "ramp" becomes "saw" on
    // sub_shape and "sawup" on the other shape rows.
    if (k == "saw" || k == "ramp" || k == "rampup") return row == "sub_shape" ? "saw" : "sawup";
    return look(kShapeAliases);
  }
  if (is_tempo_row(row)) return look(kSyncAliases);
  if (row.ends_with("_src") || row.ends_with("_via")) return look(kSourceAliases);
  if (row.ends_with("_dst")) return look(kDestAliases);
  if (row.ends_with("_warp")) return look(kWarpAliases);
  return k;
}

// Lists of this many names or more are answered with the close names only.
constexpr size_t kLongList = 41;

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  // A non-blank character exists by now, so the second search cannot fail: "  0.5 " gives b = 2
  // and a last index of 4, hence length 3.
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::optional<std::vector<std::string_view>> enum_names(uint32_t row) {
  // The range test has to stay first, because both kind(row) and PARAMS[row] rely on a valid row.
  if (row >= kRows || kind(row) != 3) return std::nullopt;
  const std::string_view n = PARAMS[row].name;
  if (n.ends_with("_table")) {
    const auto all = tables::names();
    return std::vector<std::string_view>(all.begin(), all.end());
  }
  if (n.starts_with("mod") && n.ends_with("_dst")) return dest_names();
  const auto own = value_names(row);
  if (own.empty()) return std::nullopt;
  return std::vector<std::string_view>(own.begin(), own.end());
}

std::optional<std::string_view> enum_text(uint32_t row, double value) {
  const auto names = enum_names(row);
  // NaN fails the comparison below and would otherwise come out as 0, answering with the first
  // name.
  if (!names || std::isnan(value)) return std::nullopt;
  // Negative values fall to the first name and halves round away from zero, so 2.5 picks index 3.
  // The upper end is not clamped but refused, and it is compared as a double so that a huge value
  // is not cast to size_t.
  const double i = value > 0.0 ? std::round(value) : 0.0;
  if (i >= double(names->size())) return std::nullopt;
  return (*names)[size_t(i)];
}

// Looks for an equal key first, so a name that is also part of a longer name stays reachable, and
// the first of equal keys wins. Only then does a fragment count, and only if it fits exactly one
// name.
util::Result<double> enum_value(uint32_t row, std::string_view text) {
  const std::string_view name = row < kRows ? PARAMS[row].name : std::string_view("?");
  const auto names = enum_names(row);
  if (!names) return util::err(fmt::format("'{}' is a number, not a named choice", name));
  const std::string k = aliased(name, key(text));
  for (size_t i = 0; i < names->size(); ++i)
    if (key((*names)[i]) == k) return double(i);
  const std::vector<uint32_t> close = partial_matches(*names, k);
  if (close.size() == 1) return double(close[0]);
  // Short lists are printed whole even when several names were close; from 41 names on, the close
  // ones are listed if there are at least two, and otherwise the message points to where the names
  // can be read.
  if (names->size() < kLongList)
    return util::err(fmt::format("'{}' is not a choice for {}. Use one of: {}", text, name, fmt::join(*names, ", ")));
  if (close.size() >= 2)
    return util::err(fmt::format("'{}' is not a choice for {}. Use one of: {}", text, name,
                                 fmt::join(names_of(*names, close), ", ")));
  return util::err(fmt::format("'{}' is not a choice for {}. See {}", text, name,
                               name.ends_with("_table") ? "synth_tables" : "fx_params with all=true"));
}

// The outer nullopt means that no row has this name; a known row with unusable text gives an inner
// error instead, so callers can tell the two apart.
std::optional<util::Result<double>> string_value(std::string_view name, std::string_view text) {
  const auto row = index(name);
  if (!row) return std::nullopt;
  switch (kind(*row)) {
    case 2: {
      const std::string k = key(text);
      if (k == "0" || k == "no" || k == "off" || k == "false") return util::Result<double>(0.0);
      if (k == "1" || k == "yes" || k == "on" || k == "true") return util::Result<double>(1.0);
      return util::Result<double>(util::err(fmt::format("{} is on/off", name)));
    }
    // Digits are not taken as an index here: they are matched as text like any other word, so "0"
    // on a tempo row means "off" through its alias.
    case 3: return enum_value(*row, text);
    default: {
      // std::from_chars underneath: the process locale never changes what "0.5" means.
      if (auto v = util::read_f64(trim(text))) return util::Result<double>(*v);
      return util::Result<double>(util::err(fmt::format("{} needs a number", name)));
    }
  }
}

}  // namespace dsp::ondril
