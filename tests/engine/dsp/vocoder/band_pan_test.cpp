// The vocoder's width across its bands: neighbouring bands lean to opposite sides, the first
// (and every even-numbered) band to the left, by 0.75 x width at full spread, with bands below
// 150 Hz centred and the spread growing linearly to full at 500 Hz; a formant shift moves the
// centres and the spread with them. A mirrored image fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/dsp/vocoder/bank.h"

namespace {

using dsp::vocoder::BankDesign;
using dsp::vocoder::BankSpec;

TEST(VocoderWidth, NeighbouringBandsLeanToOppositeSides) {
  const struct {
    float width, formant;
    uint32_t bands;
  } cases[] = {{0.35f, 0.0f, 20}, {1.0f, 0.0f, 12}, {0.6f, 7.0f, 16}, {0.0f, 0.0f, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " formant " << c.formant << " bands " << c.bands);
    BankSpec bank;
    bank.width = c.width;
    bank.formant = c.formant;
    bank.bands = c.bands;
    BankDesign d;
    dsp::vocoder::design_bank(d, bank, 48000.0f);
    int leaning = 0;
    for (uint32_t i = 0; i < c.bands; ++i) {
      SCOPED_TRACE(i);
      const double fs = d.synthesis_hz[i];
      const double spread = std::clamp((fs - 150.0) / 350.0, 0.0, 1.0);
      const double p = (i % 2 == 0 ? -1.0 : 1.0) * 0.75 * c.width * spread;
      EXPECT_NEAR(d.pan_left[i], 1.0 - p, 1e-6);
      EXPECT_NEAR(d.pan_right[i], 1.0 + p, 1e-6);
      if (fs < 150.0) EXPECT_EQ(d.pan_left[i], d.pan_right[i]);
      if (c.width > 0 && fs >= 500.0) {
        EXPECT_EQ(d.pan_left[i] > d.pan_right[i], i % 2 == 0);  // even bands to the left
        ++leaning;
      }
    }
    if (c.width > 0) EXPECT_GT(leaning, 4);
  }
}

}  // namespace
