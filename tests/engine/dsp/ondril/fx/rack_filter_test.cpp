// The rack's filter unit: its four types on the voice filter, measured against the filter's own
// magnitude curve.
#include "engine/dsp/ondril/fx/rack_filter.h"

#include <gtest/gtest.h>

#include "engine/dsp/ondril/filter/response.h"
#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace f = dsp::ondril::filter;
using namespace unit_rig;

// 1.9 has to give the high-pass, which truncation does and rounding would not. Values past the
// last type stay on the notch.
TEST(RackFilter, TypesAreTruncatedAndLimitedToNotch) {
  EXPECT_EQ(fx::RackFilter::mode_of(0.0f), f::lp12);
  EXPECT_EQ(fx::RackFilter::mode_of(1.9f), f::hp12);
  EXPECT_EQ(fx::RackFilter::mode_of(2.0f), f::bp);
  EXPECT_EQ(fx::RackFilter::mode_of(3.0f), f::notch);
  EXPECT_EQ(fx::RackFilter::mode_of(7.0f), f::notch);
  // Type 7 runs exactly what type 3 runs.
  const auto x = testing_support::noise(4096, 7, 0.5);
  // Two separate instances, because the filter carries state from one run into the next.
  fx::RackFilter a, b;
  a.prepare(64, kRate);
  b.prepare(64, kRate);
  const float p3[] = {3, 1000, 0.5f, 1}, p7[] = {7, 1000, 0.5f, 1};
  const Stereo ya = run(a, p3, both(x)), yb = run(b, p7, both(x));
  EXPECT_EQ(ya.l, yb.l);
  EXPECT_EQ(ya.r, yb.r);
}

TEST(RackFilter, LowPassMatchesTheVoiceFiltersCurve) {
  const float p[] = {0, 2000, 0.2f, 1};
  f::Settings s;
  s.mode = f::lp12;
  s.cutoff = 2000;
  s.res = 0.2f;
  // The points lie a decade below the cutoff, on it and two octaves above it. Each gets a fresh
  // filter, so that no ringing from the previous tone enters the measurement, and the expected
  // level comes from the response function rather than from fixed numbers.
  for (double hz : {200.0, 2000.0, 8000.0}) {
    fx::RackFilter flt;
    flt.prepare(64, kRate);
    EXPECT_NEAR(sine_db(flt, p, hz), f::response_db(s, kRate, float(hz)), 0.05) << hz;
  }
}

}  // namespace
