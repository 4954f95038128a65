/*
 * Checks the two-way crossover by itself, then the three-band compressor built on it. Frequency
 * responses come from rendering an impulse and summing it against a rotating phasor in
 * `response_db`; the compressor's gain behaviour is read from its tap, with reductions in words 0
 * to 2 and detector levels in words 3 to 5, both in low, mid, high order. Filters and followers
 * carry state from call to call, so each measurement starts from a fresh object.
 */
#include "engine/dsp/more/multiband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "engine/dsp/more/xover.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::more::Multiband;
using dsp::more::Xover;
using testing_support::run_blocks;

dsp::ParamMap unity() {
  // Ratio 1 gives a slope of 1 - 1/1 = 0, so no level causes reduction. The low thresholds put the
  // test signal above them, so that flatness rests on the ratio and not on a quiet input.
  return {{"low_ratio", 1.0}, {"mid_ratio", 1.0}, {"high_ratio", 1.0}, {"low_threshold_db", -60.0},
          {"mid_threshold_db", -60.0}, {"high_threshold_db", -60.0}};
}

// |H(f)| in dB of an impulse response, by direct summation.
double response_db(const std::vector<float>& h, double f, double rate) {
  std::complex<double> acc = 0.0;
  const double w = -2.0 * M_PI * f / rate;
  // The sum stops at the end of `h`, so the render must be long enough for the response to have
  // died away.
  for (size_t n = 0; n < h.size(); ++n) acc += double(h[n]) * std::polar(1.0, w * double(n));
  return 20.0 * std::log10(std::abs(acc));
}

TEST(Xover, LowAndHighBandsSumToAFlatAllPass) {
  Xover x;
  x.set(48000, 1000);
  std::vector<float> h(16384);
  for (size_t n = 0; n < h.size(); ++n) h[n] = x.allpass(n == 0 ? 1.0f : 0.0f);
  for (double f : {20.0, 300.0, 1000.0, 5000.0, 18000.0}) EXPECT_NEAR(response_db(h, f, 48000), 0.0, 0.01) << f;
  // Each band alone is 6 dB down at the crossover point (Linkwitz-Riley).
  Xover y;
  y.set(48000, 1000);
  std::vector<float> low(16384), high(16384);
  for (size_t n = 0; n < low.size(); ++n) y.split(n == 0 ? 1.0f : 0.0f, low[n], high[n]);
  EXPECT_NEAR(response_db(low, 1000, 48000), -6.02, 0.05);
  EXPECT_NEAR(response_db(high, 1000, 48000), -6.02, 0.05);
  EXPECT_LT(response_db(low, 8000, 48000), -60.0);
}

TEST(Xover, DesignIsHeldBelowHalfTheRate) {
  Xover a, b;
  // 10000 Hz lies above half of 16000, so the design is held at 0.49 x 16000 = 7840 Hz and must
  // match `b` exactly.
  a.set(16000, 10000);
  b.set(16000, 7840);
  EXPECT_EQ(a.lp1.b0, b.lp1.b0);
  EXPECT_EQ(a.hp2.a1, b.hp2.a1);
}

TEST(Multiband, AtUnityTheImpulseResponseIsFlat) {
  for (float rate : {44100.0f, 48000.0f}) {
    Multiband mb;
    mb.prepare(512, rate);
    mb.set_params(unity());
    std::vector<float> l = testing_support::impulse(32768), r = l;
    run_blocks(mb, l, r, 512);
    for (double f : {20.0, 60.0, 150.0, 400.0, 1000.0, 3000.0, 6000.0, 15000.0, 20000.0})
      EXPECT_NEAR(response_db(l, f, rate), 0.0, 0.01) << rate << " Hz " << f;
    EXPECT_EQ(l, r);
  }
}

TEST(Multiband, AKeyInTheLowBandCompressesOnlyTheLowBand) {
  Multiband mb;
  mb.prepare(512, 48000);
  mb.set_params({});
  // Quiet programme (below every threshold), a loud 60 Hz key.
  std::vector<float> l = testing_support::noise(48000, 1, 0.01), r = testing_support::noise(48000, 2, 0.01);
  const auto kl = testing_support::sine(60.0, 48000, 48000, 1.0), kr = kl;
  run_blocks(mb, l, r, 512, &kl, &kr);
  const auto& t = *mb.tap();
  // A 0 dB key over a -20 dB threshold at ratio 2 asks for at most 20 x 1/2 = 10 dB. The detector
  // follows the rectified sine, which keeps dipping to zero, so the reduction settles below that.
  EXPECT_GT(t.load(0), 5.0f) << "low band reduction";
  EXPECT_LT(t.load(0), 10.0f);
  EXPECT_LT(t.load(1), 0.5f) << "mid";
  EXPECT_LT(t.load(2), 0.1f) << "high";
  EXPECT_NEAR(t.load(3), 0.0f, 0.5f) << "the low band of the key peaks near 0 dB";
}

TEST(Multiband, AShortKeyIsIgnoredForThatBlock) {
  const auto xl = testing_support::noise(4096, 3, 0.5), xr = testing_support::noise(4096, 4, 0.5);
  Multiband keyed, plain;
  for (Multiband* m : {&keyed, &plain}) {
    m->prepare(512, 48000);
    m->set_params({});
  }
  auto l1 = xl, r1 = xr, l2 = xl, r2 = xr;
  const std::vector<float> key(100, 1.0f);
  for (size_t at = 0; at < xl.size(); at += 512) {
    dsp::ProcessCtx ctx;
    // 100 key samples cannot cover a 512-frame block, so the detector must fall back to the
    // programme itself. A full-scale key that was used even in part would change the gains and
    // break the exact match.
    ctx.sidechain = dsp::Sidechain{key, key};
    keyed.process(l1.data() + at, r1.data() + at, 512, ctx);
    plain.process(l2.data() + at, r2.data() + at, 512, dsp::ProcessCtx{});
  }
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(r1, r2);
}

TEST(Multiband, AToneAboveThresholdSettlesAtTheRatio) {
  // A 1 kHz tone at -6 dBFS peak in the mid band, threshold -30, ratio 4: (24) x 3/4 = 18 dB.
  Multiband mb;
  mb.prepare(512, 48000);
  // The fast attack and slow release hold the reduction near its peak value while the detector
  // falls to zero twice in each cycle of the tone.
  mb.set_params({{"mid_threshold_db", -30.0}, {"mid_ratio", 4.0}, {"attack_ms", 0.5}, {"release_ms", 1000.0}});
  std::vector<float> l = testing_support::sine(1000.0, 48000, 48000, 0.5), r = l;
  run_blocks(mb, l, r, 512);
  EXPECT_NEAR(mb.tap()->load(1), 18.0f, 0.6f);
  // The instantaneous detector lets the reduction ripple a little around the tone's zero crossings.
  EXPECT_NEAR(testing_support::to_db(testing_support::peak(l, 40000)), -6.0 - 18.0, 1.0);
}

TEST(Multiband, SilenceAndAnEmptyBlockReadMinus180) {
  Multiband mb;
  mb.prepare(512, 48000);
  mb.set_params({});
  std::vector<float> l(512, 0.0f), r(512, 0.0f);
  run_blocks(mb, l, r);
  for (int w = 3; w < 6; ++w) EXPECT_NEAR(mb.tap()->load(w), -180.0f, 1e-3f);
  EXPECT_EQ(mb.tap()->load(0), 0.0f);
  // With no frames to measure, the levels are set to exactly -180, while the silent block above is
  // only required to come within 1e-3 of it.
  mb.process(l.data(), r.data(), 0, dsp::ProcessCtx{});
  for (int w = 3; w < 6; ++w) EXPECT_EQ(mb.tap()->load(w), -180.0f);
}

}  // namespace
