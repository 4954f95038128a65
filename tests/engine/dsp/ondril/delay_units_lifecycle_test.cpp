// The rack's delay-based units (chorus, flanger, phaser, delay, dimension) over their lifecycle:
// reset against a fresh unit, no allocation while running, and long silence after a burst.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/dsp/ondril/fx/delay.h"
#include "engine/dsp/ondril/fx/dimension.h"
#include "engine/dsp/ondril/fx/mod_delay.h"
#include "engine/dsp/ondril/fx/phaser.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/rack_unit_rig.h"
#include "tests/support/signals.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;

struct Case {
  const char* name;
  std::function<std::unique_ptr<fx::Unit>()> make;
  std::vector<float> params;
  // Puts a swept unit's phase back where a fresh unit starts (reset keeps it).
  std::function<void(fx::Unit&)> restore_phase = [](fx::Unit&) {};
  // The level the 1e-20 offsets written into feedback paths settle at after the tail has died.
  double floor = 1e-18;
};

std::vector<Case> cases() {
  const auto mod_phase = [](fx::Unit& u) { static_cast<fx::ModDelay&>(u).set_phase(0); };
  return {
      {"chorus", [] { return std::make_unique<fx::ModDelay>(2); }, {0.6f, 3, 12, 0.5f, 0.4f}, mod_phase},
      {"flanger", [] { return std::make_unique<fx::ModDelay>(1); }, {0.25f, 2, 1.5f, -0.9f, 0.5f}, mod_phase},
      {"phaser", [] { return std::make_unique<fx::Phaser>(); }, {0.4f, 0.7f, 900, 0.4f, 0.5f, 6}},
      // Eight stages at 0.9 feedback near 100 Hz: each stage passes its offset on with a gain of
      // about 1 / (1 + c), and the feedback loop multiplies that again.
      {"phaser_dense",
       [] { return std::make_unique<fx::Phaser>(); },
       {0.4f, 0.7f, 300, 0.9f, 1, 8},
       [](fx::Unit&) {},
       1e-15},
      {"delay", [] { return std::make_unique<fx::Delay>(); }, {120, 0, 0.5f, 1, 150, 7000, 0.5f, 1, 0.5f}},
      {"delay_synced", [] { return std::make_unique<fx::Delay>(); }, {350, 10, 0.4f, 0, 300, 3000, 0.3f, 0, 1}},
      {"dimension",
       [] { return std::make_unique<fx::Dimension>(); },
       {0.6f, 0.35f, 0.6f},
       [](fx::Unit& u) { static_cast<fx::Dimension&>(u).set_phase(0); }},
  };
}

TEST(RackDelayUnits, ResetGivesTheSameOutputAsAFreshUnit) {
  const auto dirt = ts::noise(20000, 1), dirt_r = ts::noise(20000, 2);
  const auto x = ts::noise(12000, 3, 0.5), x_r = ts::sine(440, 48000, 12000, 0.5);
  for (const Case& c : cases()) {
    auto used = c.make(), clean = c.make();
    used->prepare(64, 48000);
    clean->prepare(64, 48000);
    ts::run_unit(*used, c.params, dirt, dirt_r);
    used->reset();
    c.restore_phase(*used);
    const ts::Stereo a = ts::run_unit(*used, c.params, x, x_r), b = ts::run_unit(*clean, c.params, x, x_r);
    EXPECT_EQ(a.l, b.l) << c.name;
    EXPECT_EQ(a.r, b.r) << c.name;
    EXPECT_NE(a.l, a.r) << c.name;
  }
}

TEST(RackDelayUnits, RunAllocatesNothing) {
  for (const Case& c : cases()) {
    auto u = c.make();
    u->prepare(64, 48000);
    std::vector<float> l = ts::noise(64, 1), r = ts::noise(64, 2);
    const dsp::ProcessCtx block{};
    const fx::RunCtx ctx{block, 48000, 220};
    ts::AllocCounter count;
    for (int k = 0; k < 4; ++k) u->run(c.params, l, r, ctx);
    EXPECT_EQ(count.allocations(), 0u) << c.name;
  }
}

TEST(RackDelayUnits, SilenceAfterABurstStaysCleanAndNearZero) {
  const auto burst = ts::noise(48000, 4, 1.0), burst_r = ts::noise(48000, 5, 1.0);
  const std::vector<float> silence(48000, 0.0f);
  for (const Case& c : cases()) {
    auto u = c.make();
    u->prepare(64, 48000);
    ts::run_unit(*u, c.params, burst, burst_r, 64);
    ts::Stereo y;
    for (int s = 0; s < 20; ++s) {
      y = ts::run_unit(*u, c.params, silence, silence, 64);
      ASSERT_TRUE(ts::all_clean(y.l) && ts::all_clean(y.r)) << c.name << " second " << s;
    }
    EXPECT_LT(ts::peak(y.l), c.floor) << c.name;
    EXPECT_LT(ts::peak(y.r), c.floor) << c.name;
    if (auto* d = dynamic_cast<fx::Delay*>(u.get())) EXPECT_EQ(d->envelope(), 0.0f);
  }
}

}  // namespace
