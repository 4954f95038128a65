// The kit-level settings: what the glue and the room are given, and the output gain.
#include "engine/dsp/tamblo/sampler/kit_bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/support/alloc_counter.h"

namespace {

namespace tb = dsp::tamblo;
using tb::sampler::KitBus;

// Starts from the default of each kit row, so a test names only the values it is about.
dsp::ParamMap kit_map(std::initializer_list<std::pair<const char*, double>> values) {
  dsp::ParamMap m = dsp::defaults_of(tb::KIT_PARAMS);
  for (const auto& [name, v] : values) m[name] = v;
  return m;
}

TEST(TambloKitBus, GlueAndRoomSettings) {
  auto bus = std::make_unique<KitBus>();
  const tb::Base base;
  struct Glue {
    double glue, threshold, ratio, makeup;
  };
  // The threshold is -2 - 22 x glue and the make-up 5 x glue: at 0.7 that is -17.4 dB and 3.5 dB.
  // The ratio is a switch, not a slope: 2 up to and including 0.6, and 4 above it, which is why
  // 0.6 and 0.61 are both here.
  for (const Glue& c : {Glue{0.0, -2.0, 2.0, 0.0}, Glue{0.6, -15.2, 2.0, 3.0}, Glue{0.61, -15.42, 4.0, 3.05},
                        Glue{0.7, -17.4, 4.0, 3.5}, Glue{1.0, -24.0, 4.0, 5.0}}) {
    bus->apply_params(base, kit_map({{"glue", c.glue}}));
    const dsp::ParamMap& g = bus->glue_map;
    // The size check catches a setting added to the map that the lines below do not look at.
    ASSERT_EQ(g.size(), 7u);
    EXPECT_NEAR(g.at("threshold_db"), c.threshold, 1e-5) << c.glue;
    EXPECT_EQ(g.at("ratio"), c.ratio) << c.glue;
    EXPECT_NEAR(g.at("makeup_db"), c.makeup, 1e-5) << c.glue;
    EXPECT_EQ(g.at("attack_ms"), 10.0);
    EXPECT_EQ(g.at("auto_release"), 1.0);
    EXPECT_EQ(g.at("mix"), 1.0);
    EXPECT_EQ(g.at("sc_hpf_hz"), 60.0);
  }
  bus->apply_params(base, kit_map({{"room_size", 0.35}, {"room_decay_s", 2.5}}));
  const dsp::ParamMap& r = bus->room_map;
  ASSERT_EQ(r.size(), 11u);
  EXPECT_NEAR(r.at("predelay_ms"), 9.6, 1e-5);
  EXPECT_NEAR(r.at("size"), 0.35, 1e-6);
  EXPECT_NEAR(r.at("decay_s"), 2.5, 1e-6);
  const std::pair<const char*, double> fixed[] = {{"algo", 3},     {"low_cut", 180}, {"high_cut", 9000},
                                                  {"damping", 0.45}, {"mix", 1},     {"width", 1},
                                                  {"early", 0.55}, {"mod_depth", 0.15}};
  for (const auto& [name, v] : fixed) EXPECT_EQ(r.at(name), v) << name;
  // The algorithm must have reached the room itself, not only the map of its settings.
  EXPECT_EQ(bus->room.algo(), 3);
}

// These settings are static and take nothing from the kit's values: the `parallel` row only
// decides how much of the compressed copy is added. A mix of 1 makes that copy fully compressed,
// with no dry signal of its own.
TEST(TambloKitBus, FixedParallelSettings) {
  const dsp::ParamMap& p = KitBus::parallel_settings();
  const dsp::ParamMap expect = {{"threshold_db", -34}, {"ratio", 10},     {"attack_ms", 0.8}, {"release_ms", 90},
                                {"knee_db", 6},        {"makeup_db", 14}, {"mix", 1}};
  EXPECT_EQ(p, expect);
}

TEST(TambloKitBus, OutputGainIsSetAtOnceOnlyBeforeTheFirstBlock) {
  auto bus = std::make_unique<KitBus>();
  EXPECT_NEAR(bus->level_gain, 0.70795, 1e-5);  // -3 dB, the row default
  const tb::Base base;
  bus->apply_params(base, kit_map({{"level_db", -12}}));
  EXPECT_NEAR(bus->level_gain, std::pow(10.0, -12.0 / 20.0), 1e-6);
  // Set by hand in place of running a block. From then on `apply_params` must leave `level_gain`
  // alone, so that the bus can ramp from it without a click.
  bus->started = true;
  bus->apply_params(base, kit_map({{"level_db", 0}}));
  EXPECT_NEAR(bus->level_gain, std::pow(10.0, -12.0 / 20.0), 1e-6);
  // The new level is stored as the target even though the gain in use is still the one for -12 dB.
  EXPECT_EQ(bus->kit_values[tb::sampler::kit_row::level_db], 0.0f);
}

TEST(TambloKitBus, KitValuesComeThroughTheBase) {
  auto bus = std::make_unique<KitBus>();
  tb::Base base;
  base.bus["room"] = 0.4;  // a produced mix's bus value; the map's distance from the default adds
  bus->apply_params(base, kit_map({{"room", 0.25}, {"polyphony", 12}}));
  // The base's 0.4 plus the map's distance from the row default, 0.25 - 0, gives 0.65. Polyphony
  // has no entry in the base, so the map's 12 comes through as it is.
  EXPECT_FLOAT_EQ(bus->kit_values[tb::sampler::kit_row::room], 0.65f);
  EXPECT_FLOAT_EQ(bus->kit_values[tb::sampler::kit_row::polyphony], 12.0f);
  // In raw mode the base's values are left out, and the map's 0.25 stands alone.
  base.raw = true;
  bus->apply_params(base, kit_map({{"room", 0.25}}));
  EXPECT_FLOAT_EQ(bus->kit_values[tb::sampler::kit_row::room], 0.25f);
}

TEST(TambloKitBus, ApplyingTheSixteenKitNamesAllocatesNothing) {
  auto bus = std::make_unique<KitBus>();
  bus->room.prepare(1024, 48000.0f);
  bus->glue.prepare(1024, 48000.0f);
  const tb::Base base;
  dsp::ParamMap m = kit_map({});
  // The first call may allocate, since it fills the settings maps with their keys. It has to come
  // before the counter, which checks the calls that follow.
  bus->apply_params(base, m);
  const size_t lines = bus->room.line_length();
  testing_support::AllocCounter count;
  for (int i = 0; i < 40; ++i) {
    // Writes through `find`, so no key is added. The values sweep the room size from 0 to 1, the
    // glue across its change of ratio, and the decay from 0.2 to 4.1 seconds.
    m.find("room_size")->second = (i % 10) / 9.0;
    m.find("glue")->second = (i % 5) / 4.0;
    m.find("room_decay_s")->second = 0.2 + 0.1 * i;
    bus->apply_params(base, m);
  }
  EXPECT_EQ(count.allocations(), 0u);
  // A change of room size must not resize the delay lines, as that would allocate while audio is
  // running.
  EXPECT_EQ(bus->room.line_length(), lines);
}

TEST(TambloKitBus, SettingsMapsAreRebuiltOnlyWhenTheirKeysDiffer) {
  dsp::ParamMap m = {{"a", 1.0}, {"b", 2.0}};
  const std::pair<std::string_view, double> ab[] = {{"a", 5.0}, {"b", 6.0}};
  {
    testing_support::AllocCounter count;
    // The keys are the same, so the values are written over in place.
    tb::sampler::write_settings(m, ab);
    EXPECT_EQ(count.allocations(), 0u);
  }
  EXPECT_EQ(m, (dsp::ParamMap{{"a", 5.0}, {"b", 6.0}}));
  const std::pair<std::string_view, double> ac[] = {{"a", 1.0}, {"c", 3.0}};
  // Same number of keys but a different one: comparing sizes alone would leave `b` in the map and
  // miss `c`.
  tb::sampler::write_settings(m, ac);
  EXPECT_EQ(m, (dsp::ParamMap{{"a", 1.0}, {"c", 3.0}}));
  dsp::ParamMap extra = {{"a", 1.0}, {"b", 2.0}, {"z", 0.0}};
  // All the wanted keys are present here, so only the extra `z` gives the difference away. It must
  // go, or an old setting would stay in force.
  tb::sampler::write_settings(extra, ab);
  EXPECT_EQ(extra, (dsp::ParamMap{{"a", 5.0}, {"b", 6.0}}));
}

}  // namespace
