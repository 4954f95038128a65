// The vocoder's filter bank as designed: band spacing, band width and makeup for the band counts
// and ranges a user picks, the tilt across the bank, bands a formant shift pushes out of range,
// and every band's analysis cascade peaking at 0 dB on its centre.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/biquad.h"
#include "engine/dsp/vocoder/bank.h"
#include "engine/dsp/vocoder/vocoder.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::vocoder::BankDesign;
using dsp::vocoder::BankSpec;

BankDesign designed(BankSpec spec, float rate = 48000.0f) {
  BankDesign d;
  dsp::vocoder::design_bank(d, spec, rate);
  return d;
}

double db(double x) { return 20.0 * std::log10(x); }

// The magnitude of a band's three sections at `hz`.
double cascade_gain(const dsp::vocoder::Section& s, double hz, double rate) {
  dsp::Biquad b;
  b.b0 = s.b0;
  b.b1 = 0.0f;
  b.b2 = -s.b0;
  b.a1 = s.a1;
  b.a2 = s.a2;
  const double m = b.magnitude(hz, rate);
  return m * m * m;
}

TEST(VocoderBank, TheDefaultsSpanNinetyHertzToNineKilohertz) {
  const BankDesign d = designed({});
  EXPECT_EQ(d.n, 20u);
  EXPECT_NEAR(d.top, 9000.0, 1e-9);
  EXPECT_NEAR(d.g, 1.25893, 1e-5);
  EXPECT_NEAR(d.q, 2.2093, 1e-4);
  EXPECT_NEAR(d.makeup, 0.870, 5e-4);
  EXPECT_NEAR(d.analysis_hz[0], 100.98, 0.01);
  EXPECT_NEAR(d.analysis_hz[19], 8021.3, 0.1);
}

TEST(VocoderBank, BandCountsRangesAndRatesSetSpacingAndWidth) {
  const struct {
    const char* what;
    BankSpec spec;
    float rate;
    double q, top;
  } cases[] = {
      {"8 bands", {.bands = 8}, 48000.0f, 0.8735, 9000.0},
      {"32 bands", {.bands = 32}, 48000.0f, 3.5396, 9000.0},
      // A range narrower than two octaves is widened to two.
      {"500 to 2000 Hz", {.low_hz = 500.0f, .high_hz = 2000.0f}, 48000.0f, -1.0, 2000.0},
      {"16 kHz at 32 kHz", {.high_hz = 16000.0f}, 32000.0f, -1.0, 14400.0},
  };
  for (const auto& c : cases) {
    const BankDesign d = designed(c.spec, c.rate);
    if (c.q > 0) EXPECT_NEAR(d.q, c.q, 1e-4) << c.what;
    EXPECT_NEAR(d.top, c.top, 1e-6) << c.what;
  }
  const BankDesign two = designed({.low_hz = 500.0f, .high_hz = 2000.0f});
  EXPECT_NEAR(std::log2(two.ratio), 2.0, 1e-12);
}

TEST(VocoderBank, TiltRunsFromMinusToPlusAcrossTheBank) {
  const BankDesign d = designed({.tilt_db = 12.0f});
  EXPECT_NEAR(db(d.tilt[0]), -11.4, 0.05);
  EXPECT_NEAR(db(d.tilt[19]), 11.4, 0.05);
  const BankDesign flat = designed({});
  for (uint32_t b = 0; b < flat.n; ++b) EXPECT_NEAR(flat.tilt[b], 1.0f, 1e-6f) << b;
}

TEST(VocoderBank, BandsShiftedOutOfTheAudibleRangeFallSilent) {
  // Up an octave, the top bands land above 0.45 x rate; down an octave from 30 Hz, the lowest
  // band lands below 20 Hz.
  const BankDesign up = designed({.bands = 32, .high_hz = 16000.0f, .formant = 12.0f});
  EXPECT_EQ(up.tilt[31], 0.0f);
  EXPECT_GT(up.synthesis_hz[31], 0.45 * 48000.0);
  EXPECT_GT(up.tilt[0], 0.0f);
  const BankDesign down = designed({.bands = 32, .low_hz = 30.0f, .high_hz = 2000.0f, .formant = -12.0f});
  EXPECT_LE(down.synthesis_hz[0], 20.0);
  EXPECT_EQ(down.tilt[0], 0.0f);
  EXPECT_GT(down.tilt[31], 0.0f);
}

TEST(VocoderBank, ARateWithNoRoomAboveTheLowestBandSilencesTheBank) {
  for (const float rate : {1.0f, 20.0f, 100.0f, 199.0f}) {
    const BankDesign d = designed({}, rate);
    for (uint32_t b = 0; b < d.n; ++b) {
      EXPECT_EQ(d.tilt[b], 0.0f) << rate;
      EXPECT_TRUE(std::isfinite(d.analysis[b].b0) && std::isfinite(d.analysis[b].a1) && std::isfinite(d.analysis[b].a2))
          << rate;
    }
  }
  // Through the device: no crash and no sound.
  for (const float rate : {10.0f, 200.0f}) {
    dsp::vocoder::Vocoder v;
    v.prepare(512, rate);
    v.set_params(testing_support::defaults_with("vocoder", {{"notes", 1}}));
    std::vector<float> l = testing_support::noise(4096, 3, 0.5), r = l;
    testing_support::run_blocks(v, l, r, 512);
    for (size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], 0.0f) << rate;
  }
}

TEST(VocoderBank, EveryBandPeaksAtZeroDecibelsOnItsCentre) {
  for (const uint32_t bands : {8u, 20u, 32u}) {
    const BankDesign d = designed({.bands = bands});
    for (uint32_t b = 0; b < d.n; ++b) {
      EXPECT_NEAR(db(cascade_gain(d.analysis[b], d.analysis_hz[b], 48000.0)), 0.0, 0.01) << bands << " " << b;
      // Half a band away the three sections are well down, a band away further still.
      const double half = cascade_gain(d.analysis[b], d.analysis_hz[b] * std::sqrt(d.g), 48000.0);
      const double one = cascade_gain(d.analysis[b], d.analysis_hz[b] * d.g, 48000.0);
      EXPECT_LT(db(half), -2.0) << bands << " " << b;
      EXPECT_LT(db(one), db(half) - 3.0) << bands << " " << b;
    }
  }
}

TEST(VocoderBank, ASineAtABandCentreOpensThatBandMost) {
  const dsp::vocoder::Vocoder probe;
  const BankDesign& d = probe.bank();
  for (const uint32_t band : {3u, 10u, 17u}) {
    testing_support::Rig rig("vocoder", {{"notes", 1}});
    const auto x = testing_support::sine(d.analysis_hz[band], 48000, 24000, 0.5);
    rig.run(x, 512);
    const auto frames = testing_support::ring_values(*rig.dev->tap(), 0);
    ASSERT_GE(frames.size(), 32u);
    const float* last = frames.data() + frames.size() - 32;
    uint32_t loudest = 0;
    for (uint32_t b = 0; b < d.n; ++b)
      if (last[b] > last[loudest]) loudest = b;
    EXPECT_EQ(loudest, band);
    // The envelope of a sine of amplitude 0.5 at 0 dB sits between its mean and its peak.
    EXPECT_GT(last[band], 0.5f * 0.6f) << band;
    EXPECT_LT(last[band], 0.5f * 1.01f) << band;
    EXPECT_LT(last[band + 1], 0.6f * last[band]) << band;
    EXPECT_LT(last[band - 1], 0.6f * last[band]) << band;
  }
}

}  // namespace
