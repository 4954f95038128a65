/*
 * Checks the biquad's filter designs by their magnitude at one frequency each, then two edge
 * cases: a section that was never set and a corner above half the sample rate.
 */
#include "engine/dsp/biquad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double db(double x) { return 20.0 * std::log10(x); }

// Each kind reads the cookbook magnitude at its corner or centre.
TEST(Biquad, CookbookMagnitudes) {
  struct Case { dsp::FilterKind kind; float freq, q, gain; double expect_db; };
  // For the pass filters the magnitude at the corner equals q: 20 * log10(0.7071) = -3.01 dB.
  const Case cases[] = {
      {dsp::FilterKind::LowPass, 1000, 0.7071f, 0, -3.0103},
      {dsp::FilterKind::HighPass, 1000, 0.7071f, 0, -3.0103},
      {dsp::FilterKind::Peaking, 2000, 1.0f, 6, 6.0},
      {dsp::FilterKind::Peaking, 2000, 1.0f, -9, -9.0},
      {dsp::FilterKind::LowShelf, 300, 0.7071f, 6, 3.0},   // half the gain at the corner
      {dsp::FilterKind::HighShelf, 5000, 0.7071f, -6, -3.0},
      {dsp::FilterKind::BandPass, 1000, 2.0f, 0, 0.0},
  };
  for (const auto& c : cases) {
    dsp::Biquad b;
    b.set(c.kind, 48000, c.freq, c.q, c.gain);
    EXPECT_NEAR(db(b.magnitude(c.freq, 48000)), c.expect_db, 0.01) << int(c.kind);
  }
}

TEST(Biquad, NewSectionIsIdentityAndTinyRatesStayDefined) {
  dsp::Biquad id;
  EXPECT_EQ(id.tick(0.25f), 0.25f);
  dsp::Biquad b;
  // Half of this rate is 4 Hz, far below the 1000 Hz asked for.
  b.set(dsp::FilterKind::LowPass, 8.0f, 1000, 0.7f, 0);
  EXPECT_TRUE(std::isfinite(b.b0) && std::isfinite(b.a1) && std::isfinite(b.a2));
}

}  // namespace
