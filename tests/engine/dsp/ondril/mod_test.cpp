// The Ondril parameter table and its lookups: the table's shape, names, values, taper,
// modulation vocabulary and rack order, as the synth, its commands and its panel read them.
#include "engine/dsp/ondril/mod.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp/ondril/family.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace od = dsp::ondril;
using od::PARAMS;

// A name missing from the table records a failure but does not stop the test: the lookup falls
// back to row 0, level_db. Read the "has_value" failure first, since value mismatches after it may
// only come from that fallback.
uint32_t row(std::string_view name) {
  auto r = od::index(name);
  EXPECT_TRUE(r.has_value()) << name;
  return r.value_or(0);
}

TEST(OndrilTable, ShapeAndEveryRowIsValid) {
  // The size is asserted, not expected, because the code below reads fixed positions up to 500 and
  // would run past a shorter table.
  ASSERT_EQ(PARAMS.size(), 501u);
  std::set<std::string_view> names;
  int kinds[4] = {};
  for (uint32_t r = 0; r < od::kRows; ++r) {
    const dsp::ParamSpec& p = PARAMS[r];
    // insert reports false in second when the name is already in the set, so a repeated name fails
    // at its later row.
    EXPECT_TRUE(names.insert(p.name).second) << p.name << " twice";
    EXPECT_LE(p.min, p.max) << p.name;
    EXPECT_TRUE(p.min <= p.def && p.def <= p.max) << p.name << " default outside";
    EXPECT_FALSE(p.help.empty()) << p.name;
    // Looking up each row's own name must lead back to the same row number, which ties the
    // once-built index to the table's order.
    EXPECT_EQ(od::index(p.name), r) << p.name;
    ++kinds[od::kind(r)];
    if (od::kind(r) != 0) {
      EXPECT_EQ(p.min, std::round(p.min)) << p.name;  // stepped rows start on a whole value
    }
  }
  // The four counts add up to 295 + 30 + 37 + 139 = 501, the whole table. A new row has to raise
  // one of them as well as the size above.
  EXPECT_EQ(kinds[0], 295);
  EXPECT_EQ(kinds[1], 30);
  EXPECT_EQ(kinds[2], 37);
  EXPECT_EQ(kinds[3], 139);
  EXPECT_EQ(PARAMS[500].name, "fx_pump_trigger");

  // The instance layout: first and last rows of every group.
  const std::pair<uint32_t, std::string_view> layout[] = {
      {0, "level_db"},       {18, "soft_clip"},       {19, "osc1_on"},        {36, "osc1_route"},
      {37, "osc2_on"},       {55, "osc3_on"},         {72, "osc3_route"},     {73, "sub_on"},
      {78, "sub_route"},     {79, "noise_on"},        {85, "noise_route"},    {86, "filter1_on"},
      {94, "filter2_on"},    {101, "filter2_mix"},    {102, "env1_attack_ms"}, {110, "env2_attack_ms"},
      {133, "env4_release_curve"}, {134, "lfo1_shape"}, {158, "lfo1_s16"},     {159, "lfo2_shape"},
      {233, "lfo4_s16"},     {234, "mod1_src"},       {237, "mod1_via"},      {358, "mod32_src"},
      {361, "mod32_via"},    {362, "fx_dist_on"},     {417, "fx_comp_threshold_db"}, {436, "fx_reverb_size"},
  };
  // Other tests here use these row numbers as bare literals, such as 19, 88 and 499, so inserting
  // a row in the middle of the table shifts them all.
  for (const auto& [r, name] : layout) EXPECT_EQ(PARAMS[r].name, name) << r;

  // Each rack unit's block starts with its on switch and its chain position and ends where the
  // next unit's begins.
  ASSERT_EQ(od::FX_START.back(), 139u);
  // FX_START holds offsets from kFxRow and has one entry more than there are units. The extra
  // entry is the end mark: the rack begins at row 362, and 362 + 139 = 501 is the end of the
  // table.
  for (uint32_t u = 0; u < 17; ++u) {
    const std::string unit(od::FX_UNITS[u]);
    const uint32_t on = od::kFxRow + od::FX_START[u];
    // Strictly rising offsets mean that no unit has an empty block and no two blocks overlap.
    EXPECT_LT(od::FX_START[u], od::FX_START[u + 1]);
    EXPECT_EQ(PARAMS[on].name, "fx_" + unit + "_on");
    EXPECT_EQ(od::kind(on), 2);
    EXPECT_EQ(PARAMS[on].def, 0.0);
    EXPECT_EQ(PARAMS[on + 1].name, "fx_" + unit + "_pos");
    EXPECT_EQ(PARAMS[on + 1].unit, "slot");
    EXPECT_EQ(PARAMS[on + 1].min, 1.0);
    EXPECT_EQ(PARAMS[on + 1].max, 17.0);
    // Unit u sits at position u + 1 by default, which is why an empty map gives the identity order
    // in the RackOrder test.
    EXPECT_EQ(PARAMS[on + 1].def, double(u + 1));
    // For the last unit, u = 16, the upper bound is the end mark, so the check runs through row
    // 500.
    for (uint32_t r = on; r < od::kFxRow + od::FX_START[u + 1]; ++r)
      EXPECT_TRUE(PARAMS[r].name.starts_with("fx_" + unit + "_")) << PARAMS[r].name;
  }
}

// With an empty map, value() has nothing stored to find and returns the row's default, so these
// expectations pin the defaults of the table itself.
TEST(OndrilTable, InstanceDefaultsAndKinds) {
  const dsp::ParamMap none;
  const std::pair<std::string_view, double> defaults[] = {
      {"level_db", -6},       {"voices", 12},         {"osc1_on", 1},         {"osc2_on", 0},
      {"osc3_on", 0},         {"osc1_warp_src", 1},   {"osc2_warp_src", 0},   {"env1_decay_ms", 300},
      {"env2_decay_ms", 400}, {"env1_sustain", 1},    {"env3_sustain", 0},    {"env1_release_ms", 120},
      {"env4_release_ms", 200}, {"sub_octave", -1},   {"sub_route", 3},       {"fx_gate_rate", 13},
      {"fx_pump_rate", 7},    {"fx_resonator_chord", 2}, {"fx_pump_pos", 17}, {"lfo3_steps", 8},
  };
  for (const auto& [name, def] : defaults) EXPECT_EQ(od::value(none, row(name)), def) << name;
  // The same fallback by plain row number: rows 0, 1, 19 and 37 are level_db, voices, osc1_on and
  // osc2_on, which ties the numbers to the names checked above.
  EXPECT_EQ(od::value(none, 0), -6);
  EXPECT_EQ(od::value(none, 1), 12);
  EXPECT_EQ(od::value(none, 19), 1);
  EXPECT_EQ(od::value(none, 37), 0);
  // A stored value is read as it is, even outside the row's range.
  EXPECT_EQ(od::value({{"voices", 99.5}}, 1), 99.5);

  // The envelopes share one block layout, eight rows apart here, but their help texts differ: the
  // first is described as the amp envelope, the second by its number.
  EXPECT_EQ(PARAMS[102].help, "amp envelope: attack");
  EXPECT_EQ(PARAMS[110].help, "modulation envelope 2: attack");

  // The kinds as the rows show them: 0 is a continuous value, 1 a whole number, 2 an on/off switch
  // and 3 a choice with names. The kind follows the row and not the group, so fx_dist_pos is 1
  // while fx_comp_ratio is 0.
  const std::pair<std::string_view, int> kinds[] = {
      {"voices", 1}, {"mode", 3}, {"osc1_on", 2}, {"glide_ms", 0}, {"osc1_octave", 1},
      {"fx_phaser_stages", 1}, {"fx_dist_pos", 1}, {"fx_comp_ratio", 0}, {"osc2_table", 3},
      {"fx_wah_range", 0},
  };
  for (const auto& [name, k] : kinds) EXPECT_EQ(od::kind(row(name)), k) << name;

  // Row 501 is one past the end. value() and kind() end the process there instead of returning a
  // default, so callers must check the row first. The empty pattern accepts whatever message is
  // printed.
  EXPECT_DEATH(od::value(none, 501), "");
  EXPECT_DEATH(od::kind(501), "");
}

TEST(OndrilTable, ChoiceRowsCarryTheirValueNames) {
  for (uint32_t r = 0; r < od::kRows; ++r) {
    const dsp::ParamSpec& p = PARAMS[r];
    const auto names = od::value_names(r);
    // Only choice rows may have names. A name list on a row of another kind is a mistake in the
    // table, so it fails here.
    if (od::kind(r) != 3) {
      EXPECT_TRUE(names.empty()) << p.name;
      continue;
    }
    if (p.name.ends_with("_table") || p.name.ends_with("_dst")) {
      EXPECT_TRUE(names.empty()) << p.name;  // the registry's and the destination list's names
      continue;
    }
    // The name list is indexed by the stored value from 0 up, whatever the row's minimum is, so it
    // needs max + 1 entries. The labels leave out the values below the minimum and are shorter by
    // that many.
    EXPECT_EQ(names.size(), size_t(p.max) + 1) << p.name;
    // The host's labels are the names from the row's minimum on.
    ASSERT_EQ(p.labels.size(), names.size() - size_t(p.min)) << p.name;
    for (size_t k = 0; k < p.labels.size(); ++k) EXPECT_EQ(p.labels[k], names[k + size_t(p.min)]) << p.name;
  }
  const std::tuple<std::string_view, size_t, std::string_view> cases[] = {
      {"mode", 2, "legato"},         {"osc1_warp", 9, "quantize"},     {"osc3_route", 3, "direct"},
      {"lfo2_shape", 7, "steps"},    {"lfo1_sync", 15, "1/32"},       {"fx_gate_rate", 0, "off"},
      {"mod7_src", 22, "note_slide"}, {"mod7_via", 12, "modwheel"},   {"fx_dist_type", 9, "asym"},
      {"fx_pump_shape", 6, "tremolo"}, {"fx_shimmer_pitch", 3, "octave_down"}, {"filter2_type", 9, "formant"},
  };
  for (const auto& [name, v, want] : cases) EXPECT_EQ(od::value_names(row(name))[v], want) << name;
  // fx_gate_rate starts at 1, so its name list still has "off" at index 0 while its labels begin
  // one entry later.
  EXPECT_EQ(PARAMS[row("fx_gate_rate")].labels[0], "4/1");  // value 1
  // Past the table this lookup answers with an empty list, unlike value() and kind(), which abort
  // on the same row.
  EXPECT_TRUE(od::value_names(501).empty());
}

// index() wants the exact spelling, including case and underscores. key() is the loose form for
// comparing typed text, and the suggestion functions build on such keys.
TEST(OndrilTable, IndexAndMatchingKey) {
  EXPECT_EQ(od::index("osc1_level"), 25u);
  EXPECT_EQ(od::index("OSC1_LEVEL"), std::nullopt);
  EXPECT_EQ(od::index("osc1level"), std::nullopt);
  EXPECT_EQ(od::index(""), std::nullopt);
  EXPECT_EQ(od::index("fx_pump_trigger"), 500u);
  const std::pair<std::string_view, std::string_view> keys[] = {
      {"OSC1_LEVEL", "osc1level"}, {"filter 1 cutoff", "filter1cutoff"}, {"Filter1_Cutoff", "filter1cutoff"},
      {"", ""},                    {"1/4t", "14t"},                      {"Caf\xc3\xa9 Pad!", "cafpad"},
  };
  // key() lowers ASCII letters, keeps digits and drops everything else. "1/4t" loses its slash and
  // becomes "14t"; the two UTF-8 bytes of the accented letter go along with the space and the
  // exclamation mark, leaving "cafpad".
  for (const auto& [text, want] : keys) EXPECT_EQ(od::key(text), want) << text;
}

TEST(OndrilTable, ControlRateRows) {
  std::vector<uint32_t> rows;
  // The loop runs to 520 on purpose: control_rate() must answer false for rows past the table and
  // not abort or read beyond it.
  for (uint32_t r = 0; r < 520; ++r)
    if (od::control_rate(r)) rows.push_back(r);
  // One row in each oscillator block, always the one after its on switch (19, 37 and 55), then
  // five rows from fx_comp_threshold_db and five from fx_reverb_size. DestinationList checks that
  // none of them can be modulated.
  EXPECT_EQ(rows, (std::vector<uint32_t>{20, 38, 56, 417, 418, 419, 420, 421, 436, 437, 438, 439, 440}));
  // The rows just outside both rack runs, to catch a range that is one too wide at either end.
  for (uint32_t r : {416u, 422u, 435u, 441u, 501u}) EXPECT_FALSE(od::control_rate(r)) << r;
}

// to_norm maps a value to 0..1 along the row's taper. The curve depends on the row's unit and
// range: for the cutoff, 632.4555 / 20 is the square root of 20000 / 20, so its logarithm lies
// halfway and gives 0.5.
TEST(OndrilTable, NormalisedPosition) {
  const std::tuple<std::string_view, float, float, float> cases[] = {
      {"filter1_cutoff", 632.4555f, 0.5f, 1e-6f},  // geometric middle of 20..20000 Hz
      {"filter1_cutoff", 10.0f, 0.0f, 0.0f},       // below the minimum
      {"filter1_cutoff", 20000.0f, 1.0f, 1e-6f},
      {"filter1_cutoff", 40000.0f, 1.0f, 0.0f},
      {"env1_attack_ms", 1250.0f, 0.5f, 1e-6f},    // cubic: (1/8)^(1/3)
      {"env1_attack_ms", -5.0f, 0.0f, 0.0f},
      {"env1_decay_ms", 1.0f, 0.0f, 0.0f},
      {"mono_below", 250.0f, 0.5f, 1e-6f},         // "Hz" from 0: linear
      {"fx_shifter_hz", 0.0f, 0.5f, 1e-6f},
      {"fx_shimmer_decay_s", 6.0f, 0.61227f, 1e-5f},  // "s": logarithmic
      {"level_db", -12.0f, 0.4f, 1e-6f},
      {"osc1_pan", 0.0f, 0.5f, 0.0f},
      {"fx_comp_ratio", 10.5f, 0.5f, 1e-6f},       // ":1" is linear here
      {"fx_eq_mid_q", 4.1f, 0.5f, 1e-6f},          // so is "Q"
  };
  // Values outside the range are clamped, so 10 Hz gives exactly 0 and 40000 Hz exactly 1. Those
  // cases therefore allow no tolerance.
  for (const auto& [name, v, want, tol] : cases) EXPECT_NEAR(od::to_norm(row(name), v), want, tol) << name << " " << v;
  // NaN compares false with both ends of a range, so it needs a defined answer of its own, and
  // that answer is 0.
  EXPECT_EQ(od::to_norm(row("osc1_level"), std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// A modulation slot stores a destination as a position in this list, counted from 1, with 0
// meaning none. The order is therefore part of what a saved map means: moving an entry redirects
// the slots that point at it or past it.
TEST(OndrilTable, DestinationList) {
  const auto d = od::dests();
  ASSERT_EQ(d.size(), 146u);
  const std::pair<uint32_t, std::string_view> entries[] = {
      {1, "osc1_pos"},          {9, "osc1_warp_amt"},     {10, "osc2_pos"},         {27, "osc3_warp_amt"},
      {28, "sub_level"},        {32, "noise_color"},      {33, "filter1_cutoff"},   {38, "filter2_cutoff"},
      {43, "filter_balance"},   {44, "pitch"},            {45, "fine"},             {46, "level_db"},
      {47, "glide_ms"},         {48, "env1_attack_ms"},   {67, "env4_release_ms"},  {68, "lfo1_rate"},
      {71, "lfo4_rate"},        {72, "fx_dist_drive_db"}, {80, "fx_dist_high_db"},  {81, "fx_filter_cutoff"},
      {84, "fx_chorus_rate_hz"}, {89, "fx_phaser_rate_hz"}, {94, "fx_flanger_rate_hz"}, {99, "fx_eq_low_hz"},
      {105, "fx_eq_high_db"},   {106, "fx_comp_amount"},  {107, "fx_comp_mix"},     {108, "fx_delay_time_ms"},
      {114, "fx_delay_duck"},   {115, "fx_reverb_mix"},   {116, "fx_shimmer_decay_s"}, {121, "fx_shimmer_predelay_ms"},
      {122, "fx_shimmer_mix"},  {123, "fx_dimension_amount"}, {126, "fx_shifter_hz"}, {130, "fx_resonator_tune"},
      {134, "fx_gate_depth"},   {137, "fx_tape_stop"},    {138, "fx_wah_low_hz"},   {143, "fx_wah_mix"},
      {144, "fx_pump_depth"},   {146, "fx_pump_mix"},
  };
  // Positions count from 1 and the span from 0, hence the minus one.
  for (const auto& [pos, name] : entries) EXPECT_EQ(PARAMS[d[pos - 1]].name, name) << pos;
  // Position 33 is row 88, filter1_cutoff. The slot cases in ActiveModulationSlots use this pair
  // throughout.
  EXPECT_EQ(d[32], 88u);
  std::set<uint32_t> seen;
  for (uint32_t r : d) {
    // A destination has to be continuous, listed once and not control-rate. A row that changes
    // kind or joins the control-rate set must leave the list, which renumbers the positions after
    // it.
    EXPECT_EQ(od::kind(r), 0) << PARAMS[r].name;
    EXPECT_TRUE(seen.insert(r).second) << PARAMS[r].name;
    EXPECT_FALSE(od::control_rate(r)) << PARAMS[r].name;
  }
  // dest_id() is the inverse of the list: it takes a table row and returns the position from 1, so
  // row 21 gives 1 and row 499 gives 146.
  EXPECT_EQ(od::dest_id(21), 1u);
  EXPECT_EQ(od::dest_id(499), 146u);
  // Being in the table is not enough to be a destination: rows 20 and 418 are control-rate and
  // have no position. Row 600 lies past the table and also gives nothing instead of aborting.
  EXPECT_EQ(od::dest_id(row("fx_comp_ratio")), std::nullopt);
  EXPECT_EQ(od::dest_id(418), std::nullopt);
  EXPECT_EQ(od::dest_id(row("fx_reverb_size")), std::nullopt);
  EXPECT_EQ(od::dest_id(20), std::nullopt);
  EXPECT_EQ(od::dest_id(row("fx_shimmer_low_cut")), std::nullopt);
  EXPECT_EQ(od::dest_id(600), std::nullopt);
}

// mod_rows() turns the stored slot values into the list of slots that do something. A slot is
// dropped when its amount is 0, its source is outside 1..22 or its destination is outside 1..146,
// while a bad via is only pulled into 0..22 and the slot stays.
TEST(OndrilTable, ActiveModulationSlots) {
  using M = dsp::ParamMap;
  struct Case {
    const char* what;
    M map;
    // The fields are the slot counted from 0, the source, the destination as a table row, the
    // amount and the via. Destination 33 therefore shows up as row 88, and 44, the pitch, as row
    // 6.
    std::vector<od::ModRow> want;
  };
  // Numbers are rounded before the range check, halves upwards: 4.5 becomes 5 and 32.5 becomes 33,
  // where rounding halves to even would give 4 and 32. So 22.4 is still source 22, while 22.6
  // becomes 23 and the slot is dropped.
  const Case cases[] = {
      {"empty map", {}, {}},
      {"amount 0 is free", {{"mod1_src", 5}, {"mod1_dst", 33}}, {}},
      {"amount -0.3", {{"mod1_src", 5}, {"mod1_dst", 33}, {"mod1_amt", -0.3}}, {{0, 5, 88, -0.3, 0}}},
      {"destination 200", {{"mod1_src", 5}, {"mod1_dst", 200}, {"mod1_amt", 0.5}}, {}},
      {"destination 147", {{"mod1_src", 5}, {"mod1_dst", 147}, {"mod1_amt", 0.5}}, {}},
      {"destination 0", {{"mod1_src", 5}, {"mod1_dst", 0}, {"mod1_amt", 0.5}}, {}},
      {"destination 146", {{"mod1_src", 5}, {"mod1_dst", 146}, {"mod1_amt", 0.5}}, {{0, 5, 499, 0.5, 0}}},
      {"source 23", {{"mod1_src", 23}, {"mod1_dst", 33}, {"mod1_amt", 0.5}}, {}},
      {"source 0", {{"mod1_dst", 33}, {"mod1_amt", 0.5}}, {}},
      {"source -1", {{"mod1_src", -1}, {"mod1_dst", 33}, {"mod1_amt", 0.5}}, {}},
      {"source 4.5 is 5", {{"mod1_src", 4.5}, {"mod1_dst", 33}, {"mod1_amt", 0.5}}, {{0, 5, 88, 0.5, 0}}},
      {"source 22.4 is 22", {{"mod1_src", 22.4}, {"mod1_dst", 33}, {"mod1_amt", 0.5}}, {{0, 22, 88, 0.5, 0}}},
      {"source 22.6 is 23", {{"mod1_src", 22.6}, {"mod1_dst", 33}, {"mod1_amt", 0.5}}, {}},
      {"destination 32.5 is 33", {{"mod1_src", 1}, {"mod1_dst", 32.5}, {"mod1_amt", 1}}, {{0, 1, 88, 1.0, 0}}},
      {"not a number", {{"mod1_src", std::nan("")}, {"mod1_dst", std::nan("")}, {"mod1_amt", 1}}, {}},
      {"via 12", {{"mod3_src", 5}, {"mod3_dst", 44}, {"mod3_amt", 0.1}, {"mod3_via", 12}}, {{2, 5, 6, 0.1, 12}}},
      {"via 30 reads as 22",
       {{"mod3_src", 5}, {"mod3_dst", 44}, {"mod3_amt", 0.1}, {"mod3_via", 30}},
       {{2, 5, 6, 0.1, 22}}},
      {"via -3 reads as none", {{"mod3_src", 5}, {"mod3_dst", 44}, {"mod3_amt", 0.1}, {"mod3_via", -3}}, {{2, 5, 6, 0.1, 0}}},
      {"slot order",
       {{"mod32_src", 1}, {"mod32_dst", 1}, {"mod32_amt", 1}, {"mod2_src", 2}, {"mod2_dst", 2}, {"mod2_amt", -1}},
       {{1, 2, 23, -1.0, 0}, {31, 1, 21, 1.0, 0}}},
  };
  for (const Case& c : cases) {
    // The result is copied into a vector only to compare it. mod_rows() itself must not allocate,
    // as LookupsAllocateNothing checks.
    const od::ModRows got = od::mod_rows(c.map);
    EXPECT_EQ(std::vector<od::ModRow>(got.begin(), got.end()), c.want) << c.what;
  }
  // All 32 slots in use at once, the fullest result there can be. The source wraps with s % 22, so
  // slot 23 starts again at source 1 and every slot stays valid.
  dsp::ParamMap all;
  for (uint32_t s = 0; s < 32; ++s) {
    const std::string p = "mod" + std::to_string(s + 1) + "_";
    all[p + "src"] = 1 + s % 22;
    all[p + "dst"] = 1 + s;
    all[p + "amt"] = 0.5;
  }
  EXPECT_EQ(od::mod_rows(all).size(), 32u);
}

// fx_order() returns unit numbers in the order they are processed, sorted by stored position.
// Equal positions keep unit order: with the delay (unit 7) moved to 1, dist (unit 0) is also at 1
// and stays ahead, giving 0, 7, 1 and so on.
TEST(OndrilTable, RackOrder) {
  using Order = std::array<uint32_t, 17>;
  const Order identity = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  struct Case {
    const char* what;
    dsp::ParamMap map;
    Order want;
  };
  // Positions are compared as stored. Dist at 20 ends up behind the pump at 17; had 20 been cut to
  // 17, the two would tie and dist, the lower unit, would come first. A NaN compares false both
  // ways, so the pump at 1 moves ahead of units 8 to 15 and stops behind the delay.
  const Case cases[] = {
      {"defaults", {}, identity},
      {"delay first shares position 1 with dist", {{"fx_delay_pos", 1}}, {0, 7, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"reverb and dist at 1", {{"fx_reverb_pos", 1}, {"fx_dist_pos", 1}}, {0, 8, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"dist last", {{"fx_dist_pos", 20}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0}},
      {"reversed",
       [] {
         // Unit 0 gets position 17 and unit 16 gets 1, so no two positions are equal and the order
         // is a full reversal.
         dsp::ParamMap m;
         for (uint32_t u = 0; u < 17; ++u) m["fx_" + std::string(od::FX_UNITS[u]) + "_pos"] = 17 - u;
         return m;
       }(),
       {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"on switches do not count", {{"fx_pump_on", 1}, {"fx_eq_on", 1}}, identity},
      {"a NaN position keeps unit order", {{"fx_delay_pos", std::nan("")}}, identity},
      {"a NaN position moves no unit past it",
       {{"fx_delay_pos", std::nan("")}, {"fx_pump_pos", 1}},
       {0, 1, 2, 3, 4, 5, 6, 7, 16, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) EXPECT_EQ(od::fx_order(c.map), c.want) << c.what;
  // The getter form reads live values by row, as the panel does.
  const Order by_getter = od::fx_order([](uint32_t r) { return r == od::kFxRow + od::FX_START[16] + 1 ? 0.0 : 5.0; });
  // The getter is asked for each unit's position row, the one after its on switch. Only the pump,
  // unit 16, reads 0, so it comes first; the others all read 5 and tie, so unit 0 follows.
  EXPECT_EQ(by_getter[0], 16u);
  EXPECT_EQ(by_getter[1], 0u);
}

// These lookups must be free of allocation so that they can be used while audio is running. The
// map is built before the counter starts, since filling it allocates.
TEST(OndrilTable, LookupsAllocateNothing) {
  const dsp::ParamMap map = {{"mod1_src", 5}, {"mod1_dst", 33}, {"mod1_amt", 0.5}, {"fx_delay_pos", 1}};
  (void)od::index("warm");  // the once-built tables exist before the count starts
  (void)od::dests();
  testing_support::AllocCounter count;
  // Every result goes into the sum, and the sum is checked at the end, so the compiler cannot drop
  // the calls being measured.
  float sum = 0;
  for (uint32_t r = 0; r < od::kRows; ++r) {
    sum += float(od::index(PARAMS[r].name).value_or(0));
    sum += float(od::value(map, r));
    sum += od::to_norm(r, float(PARAMS[r].def));
    sum += float(od::kind(r)) + float(od::control_rate(r));
  }
  // A failed lookup is counted too, since a miss takes a different path from a hit.
  sum += float(od::index("no_such_row").has_value());
  sum += float(od::mod_rows(map).size()) + float(od::fx_order(map)[1]) + float(od::dest_id(499).value_or(0));
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

// Several threads asking at once build the index and the destination list once and all see
// the same data.
TEST(OndrilTable, OnceBuiltTablesAreSharedAcrossThreads) {
  constexpr int kThreads = 4;
  // The barrier holds each thread until all four have arrived, so their first calls overlap as
  // closely as possible.
  std::barrier start(kThreads);
  // Both vectors get their full size before the threads start, and each thread writes only its own
  // element, so no lock is needed.
  std::vector<const uint32_t*> lists(kThreads);
  std::vector<std::optional<uint32_t>> found(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Odd threads ask for the index first and even ones for the destination list, so both tables
      // face simultaneous first requests.
      if (t % 2) {
        found[t] = od::index("lfo4_s16");
        lists[t] = od::dests().data();
      } else {
        lists[t] = od::dests().data();
        found[t] = od::index("lfo4_s16");
      }
    });
  // Joining first makes the threads' writes visible here before they are compared.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    // The addresses are compared and not the contents: a second build would hold equal data at
    // another address.
    EXPECT_EQ(lists[t], lists[0]);
    EXPECT_EQ(found[t], 233u);
  }
  EXPECT_EQ(od::dests().size(), 146u);
}

TEST(OndrilTable, DeviceRecordHoldsTheRows) {
  const dsp::BuiltinInfo& d = od::ondril_device();
  EXPECT_EQ(d.id, "ondril");
  EXPECT_EQ(d.name, "Ondril");
  EXPECT_TRUE(d.instrument);
  // The same address as PARAMS shows that the record refers to the table itself and holds no copy
  // that could drift from it.
  EXPECT_EQ(d.params.data(), PARAMS.data());
  EXPECT_EQ(d.params.size(), 501u);
}

}  // namespace
