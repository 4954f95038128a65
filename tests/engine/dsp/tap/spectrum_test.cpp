#include "engine/dsp/tap/frequency_levels.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/signals.h"

namespace {

using dsp::tap::Spectrum;
using dsp::tap::TapRing;

TEST(Spectrum, SizeIsRoundedUpAndLevelsStartAtMinus140) {
  Spectrum s(1000);
  EXPECT_EQ(s.size(), 1024u);
  ASSERT_EQ(s.levels().size(), 512u);
  for (float v : s.levels()) EXPECT_EQ(v, -140.0f);
}

TEST(Spectrum, FullScaleSineReadsZeroDbAtItsBin) {
  // 3000 Hz at 48 kHz lands exactly on bin 64 of 1024.
  Spectrum s(1024);
  TapRing ring(8192);
  for (float v : testing_support::sine(3000.0, 48000.0, 3000)) ring.push(v);
  s.run(ring);
  EXPECT_NEAR(s.levels()[64], 0.0, 0.01);
  // The Hann window's neighbours read -6 dB; far bins are deep down.
  EXPECT_NEAR(s.levels()[63], -6.02, 0.05);
  EXPECT_LT(s.levels()[200], -100.0f);
  // Without a ring the analyser sees silence.
  s.run(nullptr);
  for (float v : s.levels()) EXPECT_EQ(v, -140.0f);
}

TEST(Spectrum, SilenceReadsMinus140Everywhere) {
  Spectrum s(256);
  TapRing ring(256);
  for (int i = 0; i < 1000; ++i) ring.push(0.0f);
  s.run(ring);
  for (float v : s.levels()) EXPECT_EQ(v, -140.0f);
}

TEST(Spectrum, ARingShorterThanTheWindowIsPaddedWithZerosInFront) {
  // Only a quarter of the window holds the sine: its amplitude at the bin falls with the
  // window's weight over the newest quarter, which is well below full scale.
  Spectrum s(1024);
  TapRing small(256);
  for (float v : testing_support::sine(3000.0, 48000.0, 3000)) small.push(v);
  s.run(small);
  EXPECT_LT(s.levels()[64], -10.0f);
  EXPECT_GT(s.levels()[64], -40.0f);
}

}  // namespace
