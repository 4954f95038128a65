#pragma once
// The Ondril synth's parameter table and the small read-only lookups over it.
//
// `PARAMS` is the single source of the synth's 501 parameters; inside the synth a parameter is
// its row number (0..500), outside it is its name. The device parameter map is sparse: an absent
// name stands for the row's default, so readers go through `value`. The name index and the
// modulation destination list are built once on first use (safe from several threads) and never
// change; everything here may then be called from any thread, the audio thread included.
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/dsp/params.h"

namespace dsp::ondril {

inline constexpr uint32_t kRows = 501;
extern const std::array<ParamSpec, kRows> PARAMS;

// Fixed layout of the table.
inline constexpr uint32_t kOscRow = 19;     // osc1_on; each oscillator has 18 rows
inline constexpr uint32_t kOscRows = 18;
inline constexpr uint32_t kSubRow = 73;     // sub_on
inline constexpr uint32_t kNoiseRow = 79;   // noise_on
inline constexpr uint32_t kFilterRow = 86;  // filter1_on; each filter has 8 rows
inline constexpr uint32_t kFilterRows = 8;
inline constexpr uint32_t kEnvRow = 102;    // env1_attack_ms; each envelope has 8 rows
inline constexpr uint32_t kEnvRows = 8;
inline constexpr uint32_t kLfoRow = 134;    // lfo1_shape; each LFO has 25 rows
inline constexpr uint32_t kLfoRows = 25;
inline constexpr uint32_t kModRow = 234;    // mod1_src; each slot has 4 rows
inline constexpr uint32_t kModSlots = 32;
inline constexpr uint32_t kFxRow = 362;     // fx_dist_on, the first rack row

// The modulation sources, in source order (the values of `modN_src` and `modN_via`).
inline constexpr std::array<std::string_view, 23> MOD_SOURCES = {
    "none",     "env1",       "env2",   "env3",      "env4",   "lfo1",   "lfo2",          "lfo3",
    "lfo4",     "velocity",   "keytrack", "aftertouch", "modwheel", "pitchbend", "random", "macro1",
    "macro2",   "macro3",     "macro4", "chaos",     "follower", "note_pressure", "note_slide"};

// The 17 rack units in rack-index order, and the offset of each unit's first row (its on
// switch) from `kFxRow`, with the end of the rack last. Row start + 1 is the unit's position.
inline constexpr std::array<std::string_view, 17> FX_UNITS = {
    "dist", "filter", "chorus", "phaser", "flanger", "eq",   "comp", "delay", "reverb",
    "shimmer", "dimension", "shifter", "resonator", "gate", "tape", "wah", "pump"};
inline constexpr std::array<uint32_t, 18> FX_START = {0,  14, 20, 27,  35,  42,  51,  61,  72,
                                                      80, 92, 97, 104, 111, 118, 121, 131, 139};

// The row called exactly `name`, or none. Allocates nothing.
std::optional<uint32_t> index(std::string_view name) noexcept;

// The map's value under the row's name, else the row's default; never checked against the range.
// A row above 500 stops the program.
double value(const ParamMap& map, uint32_t row) noexcept;

// 0 continuous, 1 whole steps, 2 switch, 3 choice, from the row's unit. A row above 500 stops
// the program.
int kind(uint32_t row) noexcept;

// True when a change of the row needs preparation on the main thread (the wavetable choices
// and the rack rows the synth only reads from a whole map); false above 500.
bool control_rate(uint32_t row) noexcept;

// The matching key of a text: lower-cased, with only the ASCII letters and digits kept.
std::string key(std::string_view text);

// The value's normalised position 0..1 on the row's taper: logarithmic for "Hz" and "s" rows
// with a positive minimum, cubic for "ms" rows, else linear.
float to_norm(uint32_t row, float value) noexcept;

// The value names of a choice row, value 0 first; empty for the wavetable rows (their names are
// the wavetable registry's) and the destination rows (theirs are "none" and the `dests` names).
std::span<const std::string_view> value_names(uint32_t row) noexcept;

// The modulation destination list: 146 rows; a slot's `modN_dst` value k (1..146) names entry
// k - 1, 0 names none.
std::span<const uint32_t> dests() noexcept;
// The row's 1-based position in the destination list, or none.
std::optional<uint32_t> dest_id(uint32_t row) noexcept;

// An active modulation slot.
struct ModRow {
  uint32_t slot = 0;    // 0..31
  uint32_t source = 0;  // 1..22, an index into MOD_SOURCES
  uint32_t dest = 0;    // a row of the destination list
  double amount = 0.0;  // never 0
  uint32_t via = 0;     // 0..22, 0 = none
  bool operator==(const ModRow&) const = default;
};

// The active slots of a map, in slot order; a fixed-size list, so that reading it every frame
// or every block allocates nothing.
struct ModRows {
  std::array<ModRow, kModSlots> rows{};
  uint32_t count = 0;
  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  const ModRow& operator[](uint32_t i) const { return rows[i]; }
  const ModRow* begin() const { return rows.data(); }
  const ModRow* end() const { return rows.data() + count; }
};
ModRows mod_rows(const ParamMap& map) noexcept;

// The 17 unit indices in chain order: sorted, stably, by each unit's position value as `get`
// answers it for the position row (ascending; equal or incomparable positions keep rack-index
// order). Whether a unit is on does not count.
template <class Get>
  requires std::invocable<Get&, uint32_t>
std::array<uint32_t, 17> fx_order(Get&& get) {
  std::array<uint32_t, 17> order{};
  std::array<double, 17> pos{};
  for (uint32_t u = 0; u < 17; ++u) {
    const double p = double(get(uint32_t(kFxRow + FX_START[u] + 1)));
    uint32_t i = u;
    // Insertion: move past only strictly larger positions, so that ties (and NaN) stay put.
    while (i > 0 && p < pos[i - 1]) {
      pos[i] = pos[i - 1];
      order[i] = order[i - 1];
      --i;
    }
    pos[i] = p;
    order[i] = u;
  }
  return order;
}
std::array<uint32_t, 17> fx_order(const ParamMap& map);

}  // namespace dsp::ondril
