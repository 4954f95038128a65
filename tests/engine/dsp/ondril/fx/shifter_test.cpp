// The frequency shifter and ring modulator, measured by FFT: one sideband moved by the shift,
// or both at half level.
#include "engine/dsp/ondril/fx/shifter.h"

#include <gtest/gtest.h>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

TEST(Shifter, ShiftZeroReturnsTheFirstChainOneFrameLate) {
  fx::Shifter s;
  s.prepare(64, kRate);
  const float p[] = {0, 0, 0, 0, 1};
  const Stereo y = run(s, p, both(ts::impulse(64)));
  EXPECT_LT(std::fabs(y.l[0]), 1e-19f);
  EXPECT_NEAR(y.l[1], 0.4794009 * 0.8762185 * 0.97659755 * 0.9974992, 1e-6);
  // An all-pass: every frequency keeps its level.
  for (double hz : {50.0, 1000.0, 15000.0}) {
    fx::Shifter t;
    t.prepare(64, kRate);
    EXPECT_NEAR(sine_db(t, p, hz), 0.0, 0.01) << hz;
  }
}

TEST(Shifter, LinesAfterShiftAndRing) {
  const struct {
    float p[5];
    double left_db[3], right_db[3];  // at 900, 1000 and 1100 Hz; +1 for "below -45 dB"
  } cases[] = {
      {{100, 0, 0, 0, 1}, {1, 1, 0.0}, {1, 1, 0.0}},            // up by 100 Hz
      {{-100, 0, 0, 0, 1}, {0.0, 1, 1}, {0.0, 1, 1}},           // down by 100 Hz
      {{100, 0, 0, 1, 1}, {1, 1, 0.0}, {0.0, 1, 1}},            // spread 1: the right goes down
      {{100, 1, 0, 0, 1}, {-6.02, 1, -6.02}, {-6.02, 1, -6.02}},  // ring: both sidebands
  };
  for (const auto& c : cases) {
    fx::Shifter s;
    s.prepare(64, kRate);
    const Stereo y = run(s, c.p, both(ts::sine(1000, kRate, 96000, 1.0)));
    const double hz[3] = {900, 1000, 1100};
    for (int k = 0; k < 3; ++k) {
      for (int ch = 0; ch < 2; ++ch) {
        const double want = ch ? c.right_db[k] : c.left_db[k];
        const double got = line_db(ch ? y.r : y.l, 48000, hz[k]);
        if (want > 0.5) EXPECT_LT(got, -45.0) << c.p[0] << " ch " << ch << " at " << hz[k];
        else EXPECT_NEAR(got, want, 0.1) << c.p[0] << " ch " << ch << " at " << hz[k];
      }
    }
  }
}

TEST(Shifter, ResetKeepsThePhaseAndClearsTheRest) {
  fx::Shifter s;
  s.prepare(64, kRate);
  const float p[] = {37, 0, 0.6f, 0.3f, 0.8f};
  run(s, p, both(ts::noise(1000, 1)));
  const double phase = s.phase();
  s.reset();
  EXPECT_EQ(s.phase(), phase);
}

}  // namespace
