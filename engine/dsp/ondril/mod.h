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
#include <vector>

#include "engine/dsp/params.h"
#include "engine/util/result.h"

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

// ---- Value names, typed values and the parameter merge ----
// Main-thread operations: they build lists, keys and messages. Texts are compared through
// `key`; failures are short texts that quote the user's text unchanged.

// The value names of a choice row (a new list each call): the 163 wavetable slot names for the
// `_table` rows, "none" and the destination names for the `modN_dst` rows, the row's own list
// otherwise; none for a row that is not a choice row (or past the table).
std::optional<std::vector<std::string_view>> enum_names(uint32_t row);

// The value name at the value's index (rounded half away from zero, negative as 0), or none
// when the row has no names or the index is past the end.
std::optional<std::string_view> enum_text(uint32_t row, double value);

// The index of the value name the text names: the matching key of the text, an alias of the
// row's group, then an exact key match, then the one name whose key contains it.
util::Result<double> enum_value(uint32_t row, std::string_view text);

// A text typed for the named parameter: the on/off words for a switch, a value name for a
// choice, else a decimal number read locale-independently ("inf" and "nan" read; `merge`
// refuses them). None when no row has the name.
std::optional<util::Result<double>> string_value(std::string_view name, std::string_view text);

// Merges `edits` into the sparse device map in name order: each value clamped to its row,
// rounded for stepped, switch and choice rows, choices kept within their names, and a value
// equal to the default removing the name. Stops at the first failing entry and answers its
// text; the entries before it stay written, so a caller that must not keep a half-applied map
// works on a copy.
std::optional<std::string> merge(ParamMap& map, const ParamMap& edits);

// At most 24 row names, in table order, that look like a name no row has: those whose key
// contains its key, else (for a first word of 3 bytes or more) those with the same first word
// except the LFO step rows 1 and 10..16.
std::vector<std::string_view> similar(std::string_view unknown);
// "Ondril has no parameter '…'. Close: …" with the suggestions, or the Sections text when
// there are none.
std::string no_parameter(std::string_view unknown);

}  // namespace dsp::ondril
