#include "engine/dsp/builtin/gate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/common/level.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::both;
using testing_support::params;
using testing_support::run;
namespace ts = testing_support;

auto made(const dsp::ParamMap& m) { return ts::prepared<dsp::builtin::Gate>(m); }

// Loud for `loud` samples, then a steady level well below the -45 dB threshold.
testing_support::Stereo loud_then_quiet(size_t loud, size_t quiet) {
  std::vector<float> x(loud, 0.5f);
  x.resize(loud + quiet, 0.001f);
  return both(x);
}

TEST(Gate, SixtyMillisecondsHoldForExactly2880Samples) {
  auto g = made({});
  EXPECT_EQ(g->hold_length(), 2880u);
  const auto in = loud_then_quiet(1000, 10000);
  const auto out = run(*g, in, 256);
  // The gain is exactly 1 while the target is 1: the last loud sample is 999, then 2880 held.
  for (size_t i = 0; i < 1000 + 2880; ++i) ASSERT_EQ(out.l[i], in.l[i]) << i;
  EXPECT_LT(out.l[1000 + 2880], in.l[1000 + 2880]);
}

TEST(Gate, NoHoldClosesOnTheFirstSampleBelow) {
  auto g = made(params({{"hold_ms", 0}}));
  const auto in = loud_then_quiet(100, 100);
  const auto out = run(*g, in, 64);
  EXPECT_EQ(out.l[99], in.l[99]);
  EXPECT_LT(out.l[100], in.l[100]);
}

TEST(Gate, ALevelExactlyAtTheThresholdOpens) {
  // The level the gate itself computed from -20 dB (the same formula folded at build time may
  // round its last bit differently).
  const float at = made(params({{"threshold_db", -20}}))->threshold();
  EXPECT_NEAR(at, 0.1f, 1e-6f);
  for (const auto& [level, opens] : {std::pair{at, true}, std::pair{std::nextafter(at, 0.0f), false}}) {
    auto g = made(params({{"threshold_db", -20}, {"hold_ms", 0}, {"release_ms", 5}, {"attack_ms", 0.1}}));
    run(*g, both(std::vector<float>(4800, 0.0f)), 480);  // closes to the floor
    ASSERT_NEAR(g->gain(), 0.01f, 1e-4);
    run(*g, both(std::vector<float>(4800, level)), 480);
    EXPECT_EQ(g->gain() > 0.99f, opens) << level;
  }
}

TEST(Gate, RangeZeroNeverAttenuates) {
  auto g = made(params({{"range_db", 0}}));
  const auto in = both(ts::noise(9600, 2, 0.001));
  EXPECT_EQ(run(*g, in, 300).l, in.l);
}

TEST(Gate, DeepestRangeClosesToMinusEightyNotSilence) {
  auto g = made(params({{"range_db", -80}, {"hold_ms", 0}, {"release_ms", 5}}));
  const auto out = run(*g, both(std::vector<float>(48000, 0.001f)), 512);
  EXPECT_NEAR(out.l.back(), 0.001f * 0.0001f, 1e-10);
  EXPECT_NEAR(g->tap()->load(0), 80.0f, 1e-3);  // attenuation in dB
}

TEST(Gate, SidechainOpensItUnlessShorterThanTheBlock) {
  const auto quiet = both(ts::sine(1000, 48000, 48000, 0.001));
  const auto key = both(ts::square(50, 48000, 48000, 0.5));
  auto short_key = made({});
  run(*short_key, quiet, 480, &key, 1);
  EXPECT_EQ(short_key->tap()->load(1), 0.0f);
  EXPECT_NEAR(short_key->tap()->load(0), 40.0f, 0.5f);  // closed on its own quiet input
  for (float v : testing_support::ring_values(*short_key->tap(), 2)) EXPECT_EQ(v, 0.0f);
  auto keyed = made({});
  const auto out = run(*keyed, quiet, 480, &key);
  EXPECT_EQ(keyed->tap()->load(1), 1.0f);
  EXPECT_EQ(out.l, quiet.l);  // held open by the key all along
}

TEST(Gate, OpenGateReadsZeroAttenuationAfterAnEmptyBlock) {
  auto g = made({});
  g->tap()->store(0, 5.0f);
  g->tap()->store(1, 5.0f);
  float l = 0, r = 0;
  g->process(&l, &r, 0, {});
  EXPECT_EQ(std::bit_cast<uint32_t>(g->tap()->load(0)), 0u);
  EXPECT_EQ(g->tap()->load(1), 0.0f);
}

}  // namespace
