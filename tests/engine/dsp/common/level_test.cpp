/*
 * Checks the helpers behind level metering and gain reduction: conversion between amplitude and
 * decibels, the knee curve, and traces that collect samples into rings. Conversions are held
 * against the standard library within a tolerance, and the traces by feeding two objects the same
 * signal in different ways.
 */
#include "engine/dsp/common/level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/common/peak.h"
#include "engine/dsp/tap/traces.h"

namespace {

TEST(LevelConversions, AgreeWithTheLibraryToAHundredThousandthOfADecibel) {
  double worst_db = 0.0, worst_gain = 0.0;
  for (double x = 1e-9; x < 100.0; x *= 1.0137) {
    // The reference takes the log of float(x), so rounding x to float is not counted as an error
    // of the conversion.
    worst_db = std::max(worst_db, std::fabs(dsp::common::amp_to_db(float(x)) - 20.0 * std::log10(float(x))));
  }
  for (double db = -180.0; db <= 60.0; db += 0.0731) {
    const double want = std::pow(10.0, db / 20.0);
    worst_gain = std::max(worst_gain, std::fabs(dsp::common::db_to_amp(float(db)) / want - 1.0));
  }
  EXPECT_LT(worst_db, 5e-5);  // two float steps of a -180 dB level
  EXPECT_LT(worst_gain, 5e-6);  // 4e-5 dB
  EXPECT_EQ(dsp::common::db_to_amp(0.0f), 1.0f);
  EXPECT_EQ(dsp::common::amp_to_db(1.0f), 0.0f);
  EXPECT_NEAR(dsp::common::amp_to_db(0.0f), -180.0f, 1e-3);  // silence is floored, finite
}

TEST(KneeCurve, HardAndSoftKneesAroundTheThreshold) {
  using dsp::common::knee_reduction_db;
  EXPECT_EQ(knee_reduction_db(-1.0f, 0.75f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(knee_reduction_db(4.0f, 0.75f, 0.0f), 3.0f);
  EXPECT_EQ(knee_reduction_db(-3.0f, 0.5f, 6.0f), 0.0f);
  // The numbers fit slope * (over + knee/2)^2 / (2 * knee) inside the knee: 0.5 * 9 / 12 = 0.375
  // at the threshold, and 0.5 * 36 / 12 = 1.5 at its upper end, equal to 0.5 * 3.
  EXPECT_FLOAT_EQ(knee_reduction_db(0.0f, 0.5f, 6.0f), 0.5f * 0.75f);
  EXPECT_FLOAT_EQ(knee_reduction_db(3.0f, 0.5f, 6.0f), 1.5f);  // meets the straight line
}

TEST(TracesRun, FeedingAStretchEqualsFeedingItsSamples) {
  dsp::tap::Traces one(2, 0), run(2, 0);
  one.set_signed(1);
  run.set_signed(1);
  one.prepare(48000);
  run.prepare(48000);
  float block[64];
  for (int b = 0; b < 40; ++b) {
    // The ramp wraps every 97 samples, out of step with the blocks of 64, so in some stretches the
    // peak is not the last sample.
    for (int i = 0; i < 64; ++i) block[i] = float((b * 64 + i) % 97) * 0.01f;
    for (uint32_t at = 0; at < 64;) {
      // A stretch must not cross the end of a period, or one pushed value would stand for samples
      // of two ring entries.
      const uint32_t n = std::min(64u - at, run.left_in_period(0));
      for (uint32_t i = 0; i < n; ++i) {
        one.push(0, block[at + i]);
        one.push(1, block[at + i]);
      }
      run.push_run(0, dsp::common::peak_of(block + at, n), n);
      // The signed trace gets the stretch's last sample, where the unsigned one gets its peak.
      run.push_run(1, block[at + n - 1], n);
      at += n;
    }
  }
  for (size_t k = 0; k < 2; ++k) {
    ASSERT_EQ(one.tap()->rings[k]->written(), run.tap()->rings[k]->written());
    for (uint64_t i = 0; i < one.tap()->rings[k]->written(); ++i)
      EXPECT_EQ(one.tap()->rings[k]->at(i), run.tap()->rings[k]->at(i));
  }
}

}  // namespace

namespace {

TEST(LevelConversions, ANanLevelReadsAsSilenceAndANanGainStaysFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NEAR(dsp::common::amp_to_db(nan), -180.0f, 1e-3);
  EXPECT_TRUE(std::isfinite(dsp::common::db_to_amp(nan)));
  // A true conversion would overflow to infinity, so the input has to be limited.
  EXPECT_TRUE(std::isfinite(dsp::common::db_to_amp(1e30f)));
  EXPECT_EQ(dsp::common::db_to_amp(-1e30f) < 1e-37f, true);
}

}  // namespace
