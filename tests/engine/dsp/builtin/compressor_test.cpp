/*
 * Feeds the compressor signals whose gain reduction can be worked out by hand, then compares the
 * output samples and the tap, the meter words the device writes while processing. Word 0 is the
 * reduction in dB as a positive number, and word 1 is 1 when a side-chain key was used. Tests
 * build a prepared device with made(), stream a signal through run() in blocks and read the tap
 * afterwards, so the words describe the end of the signal. Many set a 0.1 ms attack so that the
 * detector has settled by then.
 */
#include "engine/dsp/builtin/compressor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::both;
using testing_support::params;
using testing_support::run;
namespace ts = testing_support;

auto made(const dsp::ParamMap& m, float rate = 48000.0f) { return ts::prepared<dsp::builtin::Compressor>(m, rate); }

TEST(Compressor, SquareAtMinusSixSettlesAtTheHardKneeReduction) {
  // 0.5 is -6.0206 dB: 13.979 dB over a -20 dB threshold, three quarters of it taken away.
  auto c = made(params({{"threshold_db", -20}, {"ratio", 4}, {"knee_db", 0}, {"attack_ms", 0.1}, {"release_ms", 10}}));
  const auto out = run(*c, both(ts::square(100, 48000, 24000, 0.5)), 512);
  EXPECT_NEAR(c->tap()->load(0), 10.485, 0.001);
  // -6.0206 - 10.485 = -16.506 dB, which is 0.1495. The peak is taken from sample 20000 on, so the
  // louder start before the attack has acted does not count.
  EXPECT_NEAR(ts::peak(out.l, 20000), 0.1495, 0.0001);
  EXPECT_NEAR(ts::peak(out.r, 20000), 0.1495, 0.0001);
}

TEST(Compressor, SoftKneeCurveAroundAMinusEighteenThreshold) {
  struct Case { double level_db, reduction_db; };
  // The share of the overshoot taken away at a ratio of 3, which the parameters below leave at its
  // default.
  const double slope = 1.0 - 1.0 / 3.0;
  // The 6 dB knee spans -21 to -15. Inside it the overshoot is (level - lower edge)^2 / (2 * 6):
  // 3^2 / 12 = 0.75 at -18, and 6^2 / 12 = 3 at -15, where it meets the straight line.
  for (const Case k : {Case{-21, 0.0}, Case{-24, 0.0}, Case{-18, slope * 0.75}, Case{-15, slope * 3}, Case{-9, slope * 9}}) {
    auto c = made(params({{"threshold_db", -18}, {"knee_db", 6}, {"attack_ms", 0.1}}));
    run(*c, both(std::vector<float>(4800, float(std::pow(10.0, k.level_db / 20.0)))), 480);
    EXPECT_NEAR(c->tap()->load(0), k.reduction_db, 1e-3) << k.level_db << " dB";
  }
}

TEST(Compressor, RatioOneOnlyAppliesTheMakeUpGain) {
  auto c = made(params({{"threshold_db", -60}, {"ratio", 1}, {"makeup_db", 6}, {"attack_ms", 0.1}}));
  const auto in = both(ts::sine(440, 48000, 9600, 0.9));
  const auto out = run(*c, in, 512);
  // The signal is some 59 dB over the threshold, but 1 - 1/1 leaves a slope of zero.
  EXPECT_EQ(c->tap()->load(0), 0.0f);
  const float g = std::pow(10.0f, 6.0f / 20.0f);
  for (size_t i = 0; i < in.size(); i += 97) EXPECT_NEAR(out.l[i], in.l[i] * g, 1e-5) << i;
}

TEST(Compressor, RangeCapsTheDuckingDepth) {
  auto c = made(params({{"threshold_db", -60}, {"ratio", 20}, {"range_db", 6}, {"attack_ms", 0.1}}));
  // At 0 dB the key is 60 dB over the threshold, and a ratio of 20 would take 57 dB away; the
  // range stops it at 6.
  const auto key = both(ts::square(50, 48000, 48000, 1.0));
  const auto out = run(*c, both(ts::sine(1000, 48000, 48000, 0.1)), 256, &key);
  float most = 0.0f;
  // Looks through the recorded history too, so an overshoot on the way to the limit would show.
  for (float v : testing_support::ring_values(*c->tap(), 2)) most = std::max(most, v);
  EXPECT_LE(most, 6.0f);
  EXPECT_NEAR(c->tap()->load(0), 6.0, 1e-3);
  EXPECT_EQ(c->tap()->load(1), 1.0f);  // the key was used
  EXPECT_NEAR(ts::to_db(ts::peak(out.l, 40000)), -20.0 - 6.0, 0.05);
}

TEST(Compressor, MixZeroReturnsTheInputUntouched) {
  // The mix must cancel the make-up gain as well as the reduction, and the comparison is exact,
  // sample for sample.
  auto c = made(params({{"threshold_db", -60}, {"ratio", 20}, {"makeup_db", 12}, {"mix", 0}}));
  const auto in = testing_support::Stereo{ts::noise(9600, 3), ts::noise(9600, 4)};
  const auto out = run(*c, in, 333);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
  EXPECT_GT(c->tap()->load(0), 10.0f);  // it did compute a reduction
}

TEST(Compressor, KeyListenWithoutKeyOrFilterPlaysTheInput) {
  // 20.5 still counts as filter off; the next test shows that 20.6 switches it on.
  auto c = made(params({{"threshold_db", -60}, {"ratio", 20}, {"key_listen", 1}, {"key_hpf_hz", 20.5}}));
  const auto in = testing_support::Stereo{ts::noise(4800, 5), ts::noise(4800, 6)};
  const auto out = run(*c, in, 256);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
}

TEST(Compressor, KeyFilterSwitchesOnAboveTwentyPointFive) {
  // Listening to the detector: a 30 Hz tone passes with the filter off and loses most of its
  // level through a 1 kHz high-pass.
  const auto tone = both(ts::sine(30, 48000, 48000, 0.5));
  auto off = made(params({{"key_listen", 1}, {"key_hpf_hz", 20}}));
  auto on = made(params({{"key_listen", 1}, {"key_hpf_hz", 1000}}));
  auto barely = made(params({{"key_listen", 1}, {"key_hpf_hz", 20.6}}));
  EXPECT_EQ(run(*off, tone, 512).l, tone.l);
  // The tone itself peaks at -6 dB, so the filter has to remove at least 54 dB. The first half is
  // skipped to let its start-up transient die away.
  EXPECT_LT(ts::to_db(ts::peak(run(*on, tone, 512).l, 24000)), -60.0);
  EXPECT_NE(run(*barely, tone, 512).l, tone.l);
}

TEST(Compressor, SidechainShorterThanTheBlockIsIgnored) {
  const auto quiet = both(ts::sine(1000, 48000, 4800, 0.01));
  const auto loud = both(ts::square(50, 48000, 4800, 1.0));
  auto keyed_short = made(params({{"threshold_db", -30}, {"attack_ms", 0.1}}));
  auto alone = made(params({{"threshold_db", -30}, {"attack_ms", 0.1}}));
  const auto a = run(*keyed_short, quiet, 480, &loud, 1);
  const auto b = run(*alone, quiet, 480);
  // A key that is too short must leave no trace in the sound, in the key word or in the key
  // history.
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(keyed_short->tap()->load(1), 0.0f);
  for (float v : testing_support::ring_values(*keyed_short->tap(), 3)) EXPECT_EQ(v, 0.0f);
  // The same key at full length ducks the quiet signal.
  auto keyed = made(params({{"threshold_db", -30}, {"attack_ms", 0.1}}));
  run(*keyed, quiet, 480, &loud);
  EXPECT_EQ(keyed->tap()->load(1), 1.0f);
  EXPECT_GT(keyed->tap()->load(0), 10.0f);
}

TEST(Compressor, EmptyMapRestoresEveryDefault) {
  const auto in = both(ts::sine(200, 48000, 9600, 0.8));
  auto a = made(params({{"threshold_db", -50}, {"ratio", 10}, {"makeup_db", 6}, {"mix", 0.2}, {"key_listen", 1}}));
  // Parameters missing from the map go back to their defaults; they do not keep their last values.
  a->set_params({});
  auto b = made(dsp::defaults_of(dsp::builtin::kCompressorParams));
  // Clears the running state, so both devices start the comparison from the same point.
  a->reset();
  EXPECT_EQ(run(*a, in, 256).l, run(*b, in, 256).l);
}

TEST(Compressor, EmptyBlockStillWritesItsMeterWords) {
  auto c = made(params({{"attack_ms", 0.1}}));
  run(*c, both(std::vector<float>(480, 1.0f)), 480);
  const float env = c->envelope_db();
  // Marker values the device would not produce here: finding them replaced proves that a call with
  // zero frames still wrote both words.
  c->tap()->store(0, -99.0f);
  c->tap()->store(1, -99.0f);
  float l = 0, r = 0;
  c->process(&l, &r, 0, {});
  EXPECT_EQ(c->tap()->load(0), env);
  EXPECT_EQ(c->tap()->load(1), 0.0f);
}

TEST(Compressor, KeyFilterStaysDefinedAtATinySampleRate) {
  // 10 Hz .. 0.49 x rate is empty below about 20.4 Hz; the design must still be a valid section.
  auto c = made(params({{"key_hpf_hz", 1000}, {"key_listen", 1}}), 10.0f);
  // At a rate of 10 Hz the upper limit is 4.9 Hz, below the lower limit of 10 Hz, so the requested
  // 1000 Hz fits no valid range.
  const auto out = run(*c, both(ts::noise(64, 9)), 16);
  EXPECT_TRUE(ts::all_clean(out.l));
}

}  // namespace
