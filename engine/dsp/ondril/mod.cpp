// Lookups over the Ondril parameter table: the name index, sparse-map values, kinds, the taper,
// the modulation destinations and slots, and the rack order.
#include "engine/dsp/ondril/mod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace dsp::ondril {

namespace {

// Built once, under the initialisation guard of a function-local static: the first caller
// builds, others asking at the same time wait for it.
const std::unordered_map<std::string_view, uint32_t>& name_index() {
  static const std::unordered_map<std::string_view, uint32_t> map = [] {
    std::unordered_map<std::string_view, uint32_t> m;
    m.reserve(kRows);
    for (uint32_t r = 0; r < kRows; ++r) m.emplace(PARAMS[r].name, r);
    return m;
  }();
  return map;
}

const ParamSpec& row_spec(uint32_t row) noexcept {
  if (row >= kRows) std::abort();  // callers pass only rows of the table's fixed layout
  return PARAMS[row];
}

uint32_t row_of(std::string_view name) {
  auto r = index(name);
  if (!r) std::abort();
  return *r;
}

std::vector<uint32_t> build_dests() {
  std::vector<uint32_t> d;
  d.reserve(146);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t o : {2, 4, 5, 6, 7, 11, 12, 13, 15}) d.push_back(kOscRow + kOscRows * k + o);
  for (std::string_view n : {"sub_level", "sub_pan", "noise_level", "noise_pan", "noise_color"}) d.push_back(row_of(n));
  for (uint32_t k = 0; k < 2; ++k)
    for (uint32_t o : {2, 3, 4, 6, 7}) d.push_back(kFilterRow + kFilterRows * k + o);
  for (std::string_view n : {"filter_balance", "pitch", "fine", "level_db", "glide_ms"}) d.push_back(row_of(n));
  for (uint32_t k = 0; k < 4; ++k)
    for (uint32_t o = 0; o < 5; ++o) d.push_back(kEnvRow + kEnvRows * k + o);
  for (uint32_t k = 0; k < 4; ++k) d.push_back(kLfoRow + kLfoRows * k + 1);
  // The rack: each unit's continuous rows after its on and position rows, except the rows the
  // synth reads only from a whole map (the compressor's detector and gain, the reverb's room)
  // and the shimmer's low cut.
  const uint32_t comp = kFxRow + FX_START[6], reverb = kFxRow + FX_START[8];
  const uint32_t reverb_mix = row_of("fx_reverb_mix"), shimmer_low_cut = row_of("fx_shimmer_low_cut");
  for (uint32_t u = 0; u < 17; ++u) {
    for (uint32_t r = kFxRow + FX_START[u] + 2; r < kFxRow + FX_START[u + 1]; ++r) {
      if (kind(r) != 0) continue;
      if (r >= comp + 4 && r <= comp + 8) continue;
      if (r >= reverb && r < kFxRow + FX_START[9] && r != reverb_mix) continue;
      if (r == shimmer_low_cut) continue;
      d.push_back(r);
    }
  }
  return d;
}

const std::vector<uint32_t>& dest_list() {
  static const std::vector<uint32_t> list = build_dests();
  return list;
}

// Rounded half away from zero; NaN and negative values give 0, huge ones a value past any range.
uint32_t round_unsigned(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 1e9) return 1000000000u;
  return uint32_t(std::round(v));
}
int64_t round_signed(double v) {
  if (v != v) return 0;
  return int64_t(std::round(std::clamp(v, -1e9, 1e9)));
}

}  // namespace

std::optional<uint32_t> index(std::string_view name) noexcept {
  const auto& m = name_index();
  auto it = m.find(name);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

double value(const ParamMap& map, uint32_t row) noexcept {
  const ParamSpec& spec = row_spec(row);
  auto it = map.find(spec.name);
  return it == map.end() ? spec.def : it->second;
}

int kind(uint32_t row) noexcept {
  switch (row_spec(row).kind) {
    case RowKind::Continuous: return 0;
    case RowKind::Stepped: return 1;
    case RowKind::Toggle: return 2;
    case RowKind::Choice: return 3;
  }
  return 0;
}

bool control_rate(uint32_t row) noexcept {
  if (row >= kRows) return false;
  if (PARAMS[row].name.ends_with("_table")) return true;
  return (row >= 417 && row <= 421) || (row >= 436 && row <= 440);
}

std::string key(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

float to_norm(uint32_t row, float value) noexcept {
  if (row >= kRows) return 0.0f;
  const ParamSpec& spec = PARAMS[row];
  const float lo = float(spec.min), hi = float(spec.max);
  float p;
  if ((spec.unit == "Hz" || spec.unit == "s") && lo > 0.0f) {
    p = std::log(std::max(value, lo) / lo) / std::log(hi / lo);
  } else if (spec.unit == "ms") {
    p = std::cbrt(std::clamp((value - lo) / (hi - lo), 0.0f, 1.0f));
  } else {
    p = (value - lo) / (hi - lo);
  }
  if (!(p > 0.0f)) return 0.0f;  // NaN included
  return p > 1.0f ? 1.0f : p;
}

std::span<const uint32_t> dests() noexcept { return dest_list(); }

std::optional<uint32_t> dest_id(uint32_t row) noexcept {
  const auto& d = dest_list();
  for (size_t p = 0; p < d.size(); ++p)
    if (d[p] == row) return uint32_t(p + 1);
  return std::nullopt;
}

ModRows mod_rows(const ParamMap& map) noexcept {
  const auto& d = dest_list();
  ModRows out;
  for (uint32_t s = 0; s < kModSlots; ++s) {
    const uint32_t base = kModRow + 4 * s;
    const uint32_t source = round_unsigned(value(map, base));
    const int64_t dest = round_signed(value(map, base + 1));
    const double amount = value(map, base + 2);
    if (dest < 1 || dest > int64_t(d.size()) || source < 1 || source > 22 || amount == 0.0) continue;
    // Readers index 23-entry source arrays with via, so it never names more than the last source.
    const uint32_t via = std::min(round_unsigned(value(map, base + 3)), 22u);
    out.rows[out.count++] = ModRow{s, source, d[size_t(dest - 1)], amount, via};
  }
  return out;
}

std::array<uint32_t, 17> fx_order(const ParamMap& map) {
  return fx_order([&](uint32_t row) { return value(map, row); });
}

}  // namespace dsp::ondril
