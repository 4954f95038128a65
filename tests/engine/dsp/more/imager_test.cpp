/*
 * Checks a stereo widener through its mid (half the sum of the channels) and side (half their
 * difference). Inputs are built so that one of the two is zero or known, processed in place, and
 * read back from the samples or from the tap: correlation in word 0, side level in word 1, channel
 * peaks in words 2 and 3. Parameters are set after `prepare` and before any audio, and the checks
 * that start at the first sample rely on them applying at once, without a glide.
 */
#include "engine/dsp/more/imager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::more::Imager;
using testing_support::run_blocks;

Imager make(dsp::ParamMap map) {
  Imager im;
  im.prepare(512, 48000);
  im.set_params(map);
  return im;
}

TEST(Imager, OppositeChannelsReadCorrelationMinusOneAndCancelAtWidthZero) {
  const auto x = testing_support::noise(9600, 1, 0.5);
  std::vector<float> neg(x.size());
  for (size_t i = 0; i < x.size(); ++i) neg[i] = -x[i];

  Imager wide = make({});
  auto l = x, r = neg;
  run_blocks(wide, l, r);
  EXPECT_NEAR(wide.tap()->load(0), -1.0f, 1e-5f);

  Imager mono = make({{"width", 0.0}});
  // The first run overwrote both buffers, so they are filled again. With r = -l the mid is exactly
  // zero, and width 0 removes the side, which leaves exact silence.
  l = x, r = neg;
  run_blocks(mono, l, r);
  EXPECT_EQ(testing_support::peak(l), 0.0);
  EXPECT_EQ(testing_support::peak(r), 0.0);
  // A silent output has no correlation to show.
  EXPECT_EQ(mono.tap()->load(0), 0.0f);
}

TEST(Imager, MonoInputReadsCorrelationOne) {
  Imager im = make({});
  std::vector<float> l = testing_support::noise(9600, 2, 0.5), r = l;
  run_blocks(im, l, r);
  EXPECT_NEAR(im.tap()->load(0), 1.0f, 1e-5f);
  EXPECT_LT(im.tap()->load(1), -80.0f) << "no side";
}

TEST(Imager, UnityLeavesTheSignalUnchanged) {
  Imager im = make({});
  const auto xl = testing_support::noise(4800, 3, 0.5), xr = testing_support::noise(4800, 4, 0.5);
  auto l = xl, r = xr;
  run_blocks(im, l, r);
  for (size_t i = 0; i < l.size(); ++i) {
    ASSERT_NEAR(l[i], xl[i], 1e-7f);
    ASSERT_NEAR(r[i], xr[i], 1e-7f);
  }
}

TEST(Imager, WidthScalesTheSideSignal) {
  struct Case { double width; float side; };
  for (const Case c : {Case{0.0, 0.0f}, Case{0.5, 0.5f}, Case{2.0, 2.0f}}) {
    Imager im = make({{"width", c.width}});
    std::vector<float> l(256, 0.75f), r(256, 0.25f);  // mid 0.5, side 0.25
    run_blocks(im, l, r);
    // Width 2.0 doubles the side from 0.25 to 0.5, giving l = 1.0 and r = 0.0. The mid must stay
    // at 0.5 for every width.
    EXPECT_NEAR((l[100] - r[100]) * 0.5f, 0.25f * c.side, 1e-6f) << c.width;
    EXPECT_NEAR((l[100] + r[100]) * 0.5f, 0.5f, 1e-6f) << c.width;
  }
}

TEST(Imager, BassMonoCentresALeftOnlyLowTone) {
  Imager im = make({{"mono_below", 400.0}});
  std::vector<float> l = testing_support::sine(50.0, 48000, 48000, 0.8), r(l.size(), 0.0f);
  run_blocks(im, l, r);
  // A left-only 0.8 tone is mid 0.4 plus side 0.4. With the side removed, both channels carry the
  // mid alone. The first half second is left out so that the filter can settle.
  EXPECT_NEAR(testing_support::peak(l, 24000), 0.4, 0.01);
  EXPECT_NEAR(testing_support::peak(r, 24000), 0.4, 0.01);
}

TEST(Imager, BelowTwentyHertzBassMonoStaysOff) {
  // A value under 20 Hz must switch the filter off, not be raised to 20: even a high-pass there
  // would leave more than 1e-6 of the tone in the right channel.
  Imager im = make({{"mono_below", 19.0}});
  std::vector<float> l = testing_support::sine(50.0, 48000, 9600, 0.8), r(l.size(), 0.0f);
  run_blocks(im, l, r);
  EXPECT_NEAR(testing_support::peak(r), 0.0, 1e-6);
}

TEST(Imager, OutputTrimAndBlockPeaks) {
  Imager im = make({{"output_db", -6.0206}});
  std::vector<float> l(512, 0.8f), r(512, -0.4f);
  run_blocks(im, l, r, 512);
  EXPECT_NEAR(im.tap()->load(2), 0.4f, 1e-4f);
  EXPECT_NEAR(im.tap()->load(3), 0.2f, 1e-4f);
  // An empty block still writes the peaks, as zero, so the last block's values do not linger.
  im.process(l.data(), r.data(), 0, dsp::ProcessCtx{});
  EXPECT_EQ(im.tap()->load(2), 0.0f);
  EXPECT_EQ(im.tap()->load(3), 0.0f);
}

TEST(Imager, FreshSilenceReadsNoCorrelationAndNoSide) {
  Imager im = make({});
  std::vector<float> l(512, 0.0f), r(512, 0.0f);
  run_blocks(im, l, r);
  EXPECT_EQ(im.tap()->load(0), 0.0f);
  EXPECT_EQ(im.tap()->load(1), -120.0f);
}

}  // namespace

namespace {

TEST(Imager, BassMonoRemovesTheSideAt24dBPerOctave) {
  // A side-only tone below the bass-mono frequency: what is left of it is the side high-pass,
  // two cascaded Butterworth sections at that frequency (-6 dB there).
  struct Case { double freq, want_db, tol; };
  // With x = freq / 200, the two sections together pass x^4 / (1 + x^4). At 100 Hz that is 0.0625
  // / 1.0625 = 0.059, or -24.6 dB; at 50 Hz it is -48.2 dB.
  for (const Case c : {Case{800, 0.0, 0.1}, Case{200, -6.0, 0.3}, Case{100, -24.6, 1.0}, Case{50, -48.2, 1.5}}) {
    Imager im = make({{"mono_below", 200.0}});
    std::vector<float> l = testing_support::sine(c.freq, 48000, 96000, 0.5), r = l;
    for (auto& v : r) v = -v;
    run_blocks(im, l, r);
    // The mid is zero, so the left channel is the side itself. Dividing by the input tone's RMS
    // makes 0 dB mean untouched.
    const double side = testing_support::rms(l, 48000) / (0.5 / std::sqrt(2.0));
    EXPECT_NEAR(testing_support::to_db(side), c.want_db, c.tol) << c.freq << " Hz";
  }
}

}  // namespace
