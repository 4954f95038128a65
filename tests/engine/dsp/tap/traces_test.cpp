/*
 * Checks that prepare derives a period from the sample rate and that pushed samples then reduce to
 * one stored value per period.
 */
#include "engine/dsp/tap/traces.h"

#include <gtest/gtest.h>

namespace {

TEST(Traces, DecimatesAtAHundredAndTwentyPerSecond) {
  struct Case { float rate; uint32_t period; };
  // 44100 / 120 is 367.5, expected as 368; 50 / 120 is below one sample, so the period stays at 1.
  for (const Case c : {Case{48000, 400}, Case{44100, 368}, Case{50, 1}}) {
    dsp::tap::Traces t(1, 0);
    t.prepare(c.rate);
    EXPECT_EQ(t.entry(0).period, c.period) << c.rate;
    EXPECT_FLOAT_EQ(t.tap()->hist_rate(), c.rate / float(c.period));
  }
}

TEST(Traces, MaximumTraceAndSignedTraceReportTheirPeriods) {
  dsp::tap::Traces t(2, 1);
  t.set_signed(1);
  t.prepare(48000);
  for (int i = 0; i < 400; ++i) {
    const float v = i == 10 ? 0.9f : 0.1f;
    t.push(0, v);
    // Sample 399 completes the period, so -0.5 must win over the earlier 0.9.
    t.push(1, i == 399 ? -0.5f : v);
  }
  ASSERT_EQ(t.tap()->rings.size(), 3u);
  EXPECT_EQ(t.tap()->rings[0]->written(), 1u);
  EXPECT_FLOAT_EQ(t.tap()->rings[0]->at(0), 0.9f);  // the largest of the period
  EXPECT_FLOAT_EQ(t.tap()->rings[1]->at(0), -0.5f);  // the last of the period
  EXPECT_EQ(t.tap()->rings[2]->capacity(), 8192u);
}

}  // namespace
