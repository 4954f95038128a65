/*
 * Checks the reverb's delay lengths by reading them back, and its dry and wet paths by running
 * noise, tones and an impulse through it in place, in blocks of 64. Except where preparation is
 * itself left out, instances run at 48 kHz. The comb lengths asserted first also fix when an
 * impulse may emerge.
 */
#include "engine/dsp/builtin/reverb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::builtin::Reverb;
using testing_support::run_blocks;

Reverb make(float rate, const dsp::ParamMap& map) { return testing_support::prepared_value<Reverb>(map, rate, 64); }

// Returns the length for a silent signal, so a dead output fails the position checks.
size_t first_nonzero(const std::vector<float>& x) {
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != 0.0f) return i;
  return x.size();
}

TEST(Reverb, LinesAt48kHzAreTheTuningsScaled) {
  Reverb rv = make(48000, {});
  const uint32_t left_combs[] = {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760};
  // Each right line is 25 samples longer than its left partner, for example 1239 against 1214.
  const uint32_t right_combs[] = {1239, 1318, 1414, 1500, 1572, 1647, 1719, 1785};
  const uint32_t left_ap[] = {605, 480, 371, 244}, right_ap[] = {630, 505, 396, 269};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(rv.combs(0)[i].line.size(), left_combs[i]);
    EXPECT_EQ(rv.combs(1)[i].line.size(), right_combs[i]);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rv.allpasses(0)[i].line.size(), left_ap[i]);
    EXPECT_EQ(rv.allpasses(1)[i].line.size(), right_ap[i]);
  }
}

TEST(Reverb, MixZeroIsTheDryInputBitForBit) {
  Reverb rv = make(48000, {{"mix", 0.0}, {"size", 1.0}});
  const auto xl = testing_support::noise(20000, 1, 0.5), xr = testing_support::noise(20000, 2, 0.5);
  auto l = xl, r = xr;
  run_blocks(rv, l, r, 64);
  EXPECT_EQ(l, xl);
  EXPECT_EQ(r, xr);
}

TEST(Reverb, AnImpulseFirstShowsAfterPredelayPlusTheShortestComb) {
  // Fully wet, or the dry impulse would show at frame 0. 20 ms at 48 kHz is 960 samples, so left
  // first sounds at 2174 and right at 2199.
  Reverb rv = make(48000, {{"mix", 1.0}, {"predelay_ms", 20.0}});
  EXPECT_EQ(rv.predelay_samples(), 960u);
  std::vector<float> l = testing_support::impulse(6000), r = l;
  run_blocks(rv, l, r, 64);
  EXPECT_EQ(first_nonzero(l), 960u + 1214u);
  EXPECT_EQ(first_nonzero(r), 960u + 1239u);
}

TEST(Reverb, PredelayIsAtLeastOneSampleAndAtMostTheBuffer) {
  struct Case { double ms; uint32_t samples; };
  // 0.01 ms is 0.48 samples and is raised to 1; 1000 ms would be 48000 and is held at 11999.
  for (const Case c : {Case{0, 1}, Case{0.01, 1}, Case{100, 4800}, Case{1000, 11999}}) {
    Reverb rv = make(48000, {{"predelay_ms", c.ms}});
    EXPECT_EQ(rv.predelay_samples(), c.samples) << c.ms;
  }
}

TEST(Reverb, WidthZeroMakesBothWetChannelsEqual) {
  Reverb rv = make(48000, {{"mix", 1.0}, {"width", 0.0}});
  std::vector<float> l = testing_support::noise(8000, 4, 0.5), r = testing_support::noise(8000, 5, 0.5);
  run_blocks(rv, l, r, 64);
  // Two silent channels would also be equal, so sound is required first.
  EXPECT_GT(testing_support::peak(l), 1e-3);
  EXPECT_EQ(l, r);
}

TEST(Reverb, BeforePrepareTheAudioIsUnchanged) {
  Reverb rv;
  rv.set_params({{"mix", 1.0}});
  const auto x = testing_support::noise(512, 9, 0.5);
  auto l = x, r = x;
  run_blocks(rv, l, r, 64);
  EXPECT_EQ(l, x);
}

TEST(Reverb, LowCutRemovesTheWetLowEnd) {
  // The wet high-pass at 1 kHz: a 50 Hz tone leaves a much quieter tail than at 20 Hz.
  auto tail_rms = [](double low_cut) {
    Reverb rv = make(48000, {{"mix", 1.0}, {"low_cut", low_cut}});
    std::vector<float> l = testing_support::sine(50.0, 48000, 48000, 0.5), r = l;
    run_blocks(rv, l, r, 64);
    // Skips the first half second, so the build-up does not count.
    return testing_support::rms(l, 24000);
  };
  EXPECT_LT(testing_support::to_db(tail_rms(1000.0)) - testing_support::to_db(tail_rms(20.0)), -30.0);
}

}  // namespace
