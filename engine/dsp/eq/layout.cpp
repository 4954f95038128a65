/*
 * Edits an EQ parameter map by name, by free band, or by converting it from the older layout.
 * `merge` and `add_band` first bring a map that needs it through `migrate`, then write values with
 * `put` at zero-based band and field indices. Older names that still arrive go through
 * `merge_older`, which asks `legacy_band` for the band to write. A band is free while its on value
 * is below 0.5, and picking it may overwrite its other settings. No state is kept between calls
 * beyond the map itself.
 */
#include "engine/dsp/eq/layout.h"

#include <cmath>

namespace dsp::eq {

const std::string_view kAllBandsInUse = "all 24 EQ bands are in use — turn one off first (bN_on = 0)";

namespace {

// The older bell names such as b1_gain are not listed because the 24-band layout uses them too; a
// map holding only those is recognised by its missing `b1_on`.
constexpr std::string_view kOlderNames[] = {"hp_on", "hp_freq", "ls_gain", "ls_freq",
                                            "hs_gain", "hs_freq", "lp_on", "lp_freq"};

// The four older bands that are not bells, with the band they move to.
struct OlderBand {
  std::string_view prefix;
  BandType type;
  int target;
  double freq;
  bool cut;  // an on switch and no gain
};
// Targets are zero-based: 3 to 6 are b4 to b7, right after the three bells at 0 to 2.
constexpr OlderBand kOlderBands[] = {
    {"hp", BandType::low_cut, 3, 80.0, true},
    {"ls", BandType::low_shelf, 4, 120.0, false},
    {"hs", BandType::high_shelf, 5, 8000.0, false},
    {"lp", BandType::high_cut, 6, 18000.0, true},
};
constexpr double kOlderBellFreq[3] = {300.0, 1000.0, 3500.0};

std::string older(std::string_view prefix, std::string_view what) {
  std::string s(prefix);
  s += '_';
  s += what;
  return s;
}

// A parameter missing from the map reads as its row's default, and an index outside the table
// reads as 0.
double value_of(const ParamMap& map, int band, int f) {
  const ParamSpec* row = band_row(band, f);
  return row ? param_or(map, row->name, row->def) : 0.0;
}
bool is_on(const ParamMap& map, int band) { return value_of(map, band, field::on) > 0.5; }
bool is_off(const ParamMap& map, int band) { return value_of(map, band, field::on) < 0.5; }
BandType type_of(const ParamMap& map, int band) { return BandType::from_f(value_of(map, band, field::type)); }

// "b", an unsigned decimal band number 1 .. 24 (leading zeros or one '+' allowed), "_" and a
// field name. Answers (band index, field index), or none when the name is not of that form.
std::optional<std::pair<int, int>> parse_band_name(std::string_view name) {
  // Must stay in the order of `kFieldRows` in rows.cpp, since the position found here is used as
  // the field index.
  static constexpr std::string_view kFieldNames[kFields] = {"on",    "type",  "freq",       "gain",      "q",
                                                             "slope", "place", "dyn_thresh", "dyn_range", "bypass"};
  if (name.size() < 2 || name[0] != 'b') return std::nullopt;
  // Only the first underscore splits the name, so fields with their own underscore stay whole:
  // "b12_dyn_range" gives band index 11 and field index 8.
  const size_t us = name.find('_');
  if (us == std::string_view::npos) return std::nullopt;
  std::string_view num = name.substr(1, us - 1);
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  if (num.empty()) return std::nullopt;
  unsigned n = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + unsigned(c - '0');
    if (n > 1000) n = 1000;  // far outside 1 .. 24 already; keeps the sum from wrapping
  }
  if (n < 1 || n > unsigned(kBands)) return std::nullopt;
  const std::string_view rest = name.substr(us + 1);
  for (int f = 0; f < kFields; ++f)
    if (kFieldNames[f] == rest) return std::pair{int(n) - 1, f};
  return std::nullopt;
}

const OlderBand* older_band(std::string_view prefix) {
  for (const OlderBand& ob : kOlderBands)
    if (ob.prefix == prefix) return &ob;
  return nullptr;
}

// One older name ("hp_freq", "ls_gain", "lp_on", ...). Answers false when the EQ has no such
// name, or sets `err` when no band is free.
bool merge_older(ParamMap& map, std::string_view name, double value, std::string& err) {
  // The first underscore has to be the third character, which leaves exactly a two-letter prefix
  // for `older_band`.
  if (name.size() < 3 || name[2] != '_' || name.find('_') != 2) return false;
  const OlderBand* ob = older_band(name.substr(0, 2));
  if (!ob) return false;
  const std::string_view rest = name.substr(3);
  auto band = [&]() { return legacy_band(map, ob->type, ob->target, ob->freq); };
  if (rest == "freq") {
    Pick p = band();
    if (!p.ok()) { err = p.error; return true; }
    put(map, p.value, field::freq, value);
    return true;
  }
  if (rest == "gain" && !ob->cut) {
    Pick p = band();
    if (!p.ok()) { err = p.error; return true; }
    put(map, p.value, field::gain, value);
    // A gain within 0.01 dB of zero is stored but does not switch the band on, and it does not
    // switch an active one off either.
    if (std::abs(value) > 0.01) put(map, p.value, field::on, 1.0);
    return true;
  }
  if (rest == "on" && ob->cut) {
    if (value > 0.5) {
      Pick p = band();
      if (!p.ok()) { err = p.error; return true; }
      put(map, p.value, field::on, 1.0);
    } else {
      // Switching off never claims a band: it clears the first active one of this type, and with
      // none active the name is still accepted and nothing changes.
      for (int b = 0; b < kBands; ++b)
        if (is_on(map, b) && type_of(map, b) == ob->type) {
          put(map, b, field::on, 0.0);
          break;
        }
    }
    return true;
  }
  return false;
}

}  // namespace

bool needs_migration(const ParamMap& map) {
  if (map.empty() || map.find(std::string_view("b1_on")) == map.end()) return true;
  for (std::string_view n : kOlderNames)
    if (map.find(n) != map.end()) return true;
  return false;
}

// `map` stays unchanged until the last line, so older values can still be read after `fresh` has
// been overwritten. Values whose names are not among the defaults are dropped.
void migrate(ParamMap& map) {
  ParamMap fresh = defaults();
  for (const auto& [name, value] : map)
    if (auto it = fresh.find(name); it != fresh.end()) it->second = value;

  auto old = [&](std::string_view prefix, std::string_view what, double fallback) {
    return param_or(map, older(prefix, what), fallback);
  };
  // Without `b1_on`, b1 to b3 are older bells that had no switch, so the switch is derived from
  // the gain: 2 dB turns the band on, 0 dB or a missing gain leaves it off. An empty map takes
  // this path too.
  if (map.find(std::string_view("b1_on")) == map.end()) {
    static constexpr std::string_view kBells[3] = {"b1", "b2", "b3"};
    for (int b = 0; b < 3; ++b) {
      const double gain = old(kBells[b], "gain", 0.0);
      const double freq = old(kBells[b], "freq", kOlderBellFreq[b]);
      init_band(fresh, b, BandType::bell, freq);
      put(fresh, b, field::gain, gain);
      put(fresh, b, field::q, old(kBells[b], "q", 1.0));
      put(fresh, b, field::on, std::abs(gain) > 0.01 ? 1.0 : 0.0);
    }
  }
  // One name of a pair is enough. With only hs_gain = 3, band index 5 becomes a high shelf at 8000
  // Hz, 3 dB, switched on. In a map that also has 24-band values, these replace what b4 to b7
  // held.
  for (const OlderBand& ob : kOlderBands) {
    bool present = false;
    for (std::string_view n : kOlderNames)
      if (n.substr(0, 2) == ob.prefix && map.find(n) != map.end()) present = true;
    if (!present) continue;
    init_band(fresh, ob.target, ob.type, old(ob.prefix, "freq", ob.freq));
    if (ob.cut) {
      put(fresh, ob.target, field::on, old(ob.prefix, "on", 0.0));
    } else {
      const double gain = old(ob.prefix, "gain", 0.0);
      put(fresh, ob.target, field::gain, gain);
      put(fresh, ob.target, field::on, std::abs(gain) > 0.01 ? 1.0 : 0.0);
    }
  }
  map = std::move(fresh);
}

std::optional<std::string> merge(ParamMap& map, const ParamMap& incoming) {
  // Work on a copy and keep it only when every name was taken, so that a refused set of values
  // (an unknown name half-way, a full EQ) leaves the device model exactly as it was.
  ParamMap work = map;
  if (needs_migration(work)) migrate(work);
  // Kept apart because an explicit switch must win whatever order the names come in: b5_gain = 3
  // alone turns band 5 on, while b5_gain = 3 with b5_on = 0 leaves it off.
  bool touched[kBands] = {};
  bool on_given[kBands] = {};
  const std::span<const ParamSpec> all = rows();

  for (const auto& [name, value] : incoming) {
    if (auto bf = parse_band_name(name)) {
      const auto [band, f] = *bf;
      put(work, band, f, value);
      (f == field::on ? on_given : touched)[band] = true;
      continue;
    }
    bool global = false;
    for (int i = 0; i < kGlobalRows; ++i) {
      const ParamSpec& row = all[size_t(i)];
      if (row.name != name) continue;
      double v = value;
      // Rounding comes before the clamp: a solo_band of 2.6 becomes 3, and 30 becomes 24.
      if (row.kind != RowKind::Continuous) v = std::round(v);  // the switch and the band number
      v = v < row.min ? row.min : (v > row.max ? row.max : v);
      work.insert_or_assign(std::string(row.name), v);
      global = true;
      break;
    }
    if (global) continue;
    std::string err;
    // A true answer only means the name was recognised; `err` must still be checked, and returning
    // it discards `work`. Older names set neither flag array, as `merge_older` handles the switch
    // itself.
    if (merge_older(work, name, value, err)) {
      if (!err.empty()) return err;
      continue;
    }
    return unknown(name);
  }
  for (int b = 0; b < kBands; ++b)
    if (touched[b] && !on_given[b]) put(work, b, field::on, 1.0);
  map = std::move(work);
  return std::nullopt;
}

Pick legacy_band(ParamMap& map, BandType type, int preferred, double freq) {
  // Active bands come first so that an older name keeps steering the band already sounding, even
  // if it is not the preferred one.
  for (int b = 0; b < kBands; ++b)
    if (is_on(map, b) && type_of(map, b) == type) return {b, {}};
  if (is_off(map, preferred)) {
    // A free preferred band that already has the type is not prepared again, so a frequency set by
    // hp_freq survives a following hp_on.
    if (type_of(map, preferred) != type) init_band(map, preferred, type, freq);
    return {preferred, {}};
  }
  for (int b = 0; b < kBands; ++b)
    if (is_off(map, b)) {
      init_band(map, b, type, freq);
      return {b, {}};
    }
  return {-1, std::string(kAllBandsInUse)};
}

Pick add_band(ParamMap& map, const BandCfg& cfg) {
  if (needs_migration(map)) migrate(map);
  int chosen = -1;
  for (int b = 0; b < kBands && chosen < 0; ++b)
    if (value_of(map, b, field::on) < 0.5) chosen = b;
  if (chosen < 0) return {-1, std::string(kAllBandsInUse)};
  // Every field is written, so nothing remains of the settings the free band had before.
  put(map, chosen, field::type, cfg.type.index());
  put(map, chosen, field::freq, cfg.freq);
  put(map, chosen, field::gain, cfg.gain);
  put(map, chosen, field::q, cfg.q);
  put(map, chosen, field::slope, cfg.slope);
  put(map, chosen, field::place, cfg.place.index());
  put(map, chosen, field::dyn_thresh, cfg.dyn_thresh);
  put(map, chosen, field::dyn_range, cfg.dyn_range);
  put(map, chosen, field::bypass, cfg.bypass ? 1.0 : 0.0);
  put(map, chosen, field::on, 1.0);
  // This `Pick` carries the band number, one above the index; `legacy_band` answers the index.
  return {chosen + 1, {}};
}

// Global names come from the table, but the band fields are spelled out in the text and must be
// kept in step with `kFieldRows`.
std::string unknown(std::string_view name) {
  std::string valid;
  const std::span<const ParamSpec> all = rows();
  for (int i = 0; i < kGlobalRows; ++i) {
    if (i) valid += ", ";
    valid += all[size_t(i)].name;
  }
  return "'eq' has no parameter '" + std::string(name) + "'. Valid: " + valid +
         ", and for each band b1…b24: bN_on, bN_type, bN_freq, bN_gain, bN_q, bN_slope, bN_place, "
         "bN_dyn_thresh, bN_dyn_range, bN_bypass (see fx_params)";
}

}  // namespace dsp::eq
