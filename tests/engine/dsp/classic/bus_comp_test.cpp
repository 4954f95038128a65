/*
 * Drives the bus compressor with synthetic signals and judges it by its output samples or by the
 * words of its meter tap. Devices come prepared from a sparse parameter map through `made`, and
 * whole buffers then run through them in fixed blocks, so a tap reading describes the state at the
 * last block. `recover` chains two runs on one device because the release depends on what played
 * before. Comparisons use two separate devices, so no envelope state is shared.
 */
#include "engine/dsp/classic/bus_comp.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::both;
using testing_support::params;
using testing_support::run;
namespace ts = testing_support;

auto made(const dsp::ParamMap& m) { return ts::prepared<dsp::classic::BusComp>(m); }

// Reduction left after `seconds` of silence, relative to the reduction at the end of a burst of
// `burst_s` seconds of a -6 dB square; the 48-frame blocks give a meter reading every 1 ms.
struct Recovery {
  float at_end, after;
};
Recovery recover(double burst_s, double seconds) {
  auto c = made(params({{"threshold_db", -20}}));
  run(*c, both(ts::square(100, 48000, size_t(burst_s * 48000), 0.5)), 48);
  const float at_end = c->tap()->load(0);
  run(*c, both(std::vector<float>(size_t(seconds * 48000), 0.0f)), 48);
  return {at_end, c->tap()->load(0)};
}

TEST(BusComp, AutoReleaseLetsASingleHitGoFast) {
  const auto r = recover(0.010, 0.1);
  ASSERT_GT(r.at_end, 3.0f);
  // One time constant of silence leaves exp(-1), about 37 %, of the reduction, so the ratio
  // identifies the constant whatever depth the burst reached.
  EXPECT_NEAR(r.after / r.at_end, std::exp(-1.0), 0.03);  // the 0.1 s constant
}

TEST(BusComp, AutoReleaseHoldsALongPassageWithTheSlowConstant) {
  const auto r = recover(5.0, 1.2);
  EXPECT_NEAR(r.at_end, 10.5f, 0.1f);  // 0.75 x 14 dB over
  EXPECT_NEAR(r.after / r.at_end, std::exp(-1.0), 0.03);  // the 1.2 s constant
}

TEST(BusComp, SlowEnvelopeIsMeteredOnlyWithAutoRelease) {
  auto a = made(params({{"threshold_db", -20}}));
  run(*a, both(ts::square(100, 48000, 48000, 0.5)), 480);
  EXPECT_GT(a->tap()->load(2), 5.0f);
  auto m = made(params({{"threshold_db", -20}, {"auto_release", 0}}));
  run(*m, both(ts::square(100, 48000, 48000, 0.5)), 480);
  EXPECT_EQ(m->tap()->load(2), 0.0f);
}

TEST(BusComp, UnsnappedValuesBehaveAsTheirSnappedOnes) {
  const auto in = both(ts::sine(80, 48000, 24000, 0.9));
  struct Case { const char* name; double raw, snapped; };
  for (const Case c : {Case{"ratio", 3, 4}, Case{"attack_ms", 2, 3}, Case{"release_s", 0.45, 0.6}}) {
    auto a = made(params({{"threshold_db", -30}, {"auto_release", 0}, {c.name, c.raw}}));
    auto b = made(params({{"threshold_db", -30}, {"auto_release", 0}, {c.name, c.snapped}}));
    // The vectors are compared without a tolerance: a raw value must give the same samples as its
    // snapped one, not merely close ones.
    EXPECT_EQ(run(*a, in, 256).l, run(*b, in, 256).l) << c.name;
  }
}

TEST(BusComp, APartialMapLeavesTheRestAtDefaults) {
  const auto in = both(ts::sine(80, 48000, 24000, 0.9));
  auto a = made(params({{"threshold_db", -25}}));
  auto full = dsp::defaults_of(dsp::classic::kBusCompParams);
  full["threshold_db"] = -25;
  auto b = made(full);
  EXPECT_EQ(run(*a, in, 256).l, run(*b, in, 256).l);
}

TEST(BusComp, MixZeroReturnsTheInputUntouched) {
  auto c = made(params({{"threshold_db", -40}, {"ratio", 10}, {"makeup_db", 12}, {"mix", 0}}));
  // The channels carry different noise, so swapping or summing them would fail the comparison as
  // surely as a trace of the wet signal.
  const testing_support::Stereo in{ts::noise(9600, 11), ts::noise(9600, 12)};
  const auto out = run(*c, in, 400);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
}

TEST(BusComp, SidechainShorterThanTheBlockIsIgnored) {
  // At 0.01 the programme peaks at -40 dB, 10 dB under the threshold, so any large reduction below
  // can come only from the full-scale key.
  const auto quiet = both(ts::sine(1000, 48000, 4800, 0.01));
  const auto loud = both(ts::square(50, 48000, 4800, 1.0));
  auto short_key = made(params({{"threshold_db", -30}}));
  auto alone = made(params({{"threshold_db", -30}}));
  EXPECT_EQ(run(*short_key, quiet, 480, &loud, 1).l, run(*alone, quiet, 480).l);
  EXPECT_EQ(short_key->tap()->load(1), 0.0f);
  auto keyed = made(params({{"threshold_db", -30}}));
  run(*keyed, quiet, 480, &loud);
  EXPECT_EQ(keyed->tap()->load(1), 1.0f);
  EXPECT_GT(keyed->tap()->load(0), 5.0f);
}

TEST(BusComp, DetectorHighPassStopsABassLineFromPumpingIt) {
  // The 0.9 peak is about 19 dB over the threshold, and 40 Hz lies some 3.6 octaves below the 500
  // Hz corner of the filtered device.
  const auto bass = both(ts::sine(40, 48000, 48000, 0.9));
  auto plain = made(params({{"threshold_db", -20}}));
  auto filtered = made(params({{"threshold_db", -20}, {"sc_hpf_hz", 500}}));
  run(*plain, bass, 512);
  run(*filtered, bass, 512);
  EXPECT_GT(plain->tap()->load(0), 8.0f);
  EXPECT_LT(filtered->tap()->load(0), 0.5f);
}

}  // namespace
