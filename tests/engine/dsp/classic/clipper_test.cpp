// The clipper: its band-limiting prototype, its fixed latency, the ceiling it never crosses and
// the transparent path below the knee.
#include "engine/dsp/classic/clipper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/classic/clipper_fir.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::Rig;
using namespace testing_support;

TEST(ClipperFilter, ThePrototypeHasItsTellingTaps) {
  const auto raw = dsp::classic::clipper_prototype_raw();
  double sum = 0.0;
  for (double v : raw) sum += v;
  EXPECT_NEAR(sum, 0.99997569, 5e-9);

  const auto h = dsp::classic::clipper_prototype();
  // The raw centre tap of 0.25 divided by the raw sum 0.99997569 gives this 0.2500061.
  EXPECT_NEAR(h[64], 0.2500061, 5e-8);
  EXPECT_NEAR(h[63], 0.2248818, 5e-8);
  EXPECT_NEAR(h[65], 0.2248818, 5e-8);
  EXPECT_NEAR(h[62], 0.1585861, 5e-8);
  EXPECT_NEAR(h[61], 0.0744219, 5e-8);
  EXPECT_NEAR(h[1], -0.0000142, 5e-8);
  for (int i = 0; i <= 128; ++i) {
    // Exact symmetry makes the filter linear-phase, with a delay of 64 oversampled steps, or 16
    // samples, per pass.
    EXPECT_EQ(h[size_t(i)], h[size_t(128 - i)]) << i;
    // Every fourth tap from the centre falls on a zero of the sinc. The raw doubles are checked
    // against a tiny bound because the computed sine need not be exactly zero there.
    if (i != 64 && (i - 64) % 4 == 0) {
      EXPECT_LT(std::fabs(raw[size_t(i)]), 1e-17) << i;
    }
  }
  double total = 0.0;
  for (float v : h) total += v;
  EXPECT_NEAR(total, 1.0, 1e-6);
  // Each polyphase sub-filter, 4 h[4j + p], passes DC at unity.
  for (int p = 0; p < 4; ++p) {
    double s = 0.0;
    // Phase 0 sums 33 taps and the others 32. If their sums differed noticeably, a constant input
    // would come out of the oversampler as a ripple repeating every four steps.
    for (int j = 0; 4 * j + p <= 128; ++j) s += 4.0 * h[size_t(4 * j + p)];
    EXPECT_NEAR(s, 1.0, 0.00003) << p;
  }
}

TEST(ClipperFilter, TheBesselSeriesMatchesI0) {
  EXPECT_DOUBLE_EQ(dsp::classic::kaiser_i0(0.0), 1.0);
  EXPECT_NEAR(dsp::classic::kaiser_i0(1.0), 1.2660658777520082, 1e-15);
  EXPECT_NEAR(dsp::classic::kaiser_i0(7.9), std::cyl_bessel_i(0.0, 7.9), 1e-9);
}

TEST(Clipper, LatencyIs48AtEveryRate) {
  // The latency is a fixed count of samples, not a fixed time: about 1.09 ms at 44.1 kHz but 0.5
  // ms at 96 kHz.
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    Rig rig("clipper", {}, rate);
    EXPECT_EQ(rig.dev->latency(), 48u) << rate;
  }
}

TEST(Clipper, AClickComesOut48SamplesLater) {
  Rig rig("clipper", {{"shape", 1.0}});
  const std::vector<float> y = rig.run(impulse(400, 100, 0.3f));
  size_t at = 0;
  for (size_t i = 0; i < y.size(); ++i)
    if (std::fabs(y[i]) > std::fabs(y[at])) at = i;
  EXPECT_EQ(at, 148u);
  // Band-limited twice on the way: the click's peak spreads over its neighbours.
  EXPECT_GT(y[148], 0.25f);
  EXPECT_LT(std::fabs(y[147] - y[149]), 1e-6f);  // and stays centred on sample 148
}

TEST(Clipper, AQuietSineIsTheInputDelayed48Samples) {
  Rig rig("clipper");
  const std::vector<float> x = sine(1000.0, 48000.0, 9600, std::pow(10.0, -10.0 / 20.0));
  const std::vector<float> y = rig.run(x);
  double err = 0.0, ref = 0.0;
  // The start is skipped so that only the settled signal is measured, against the input moved by
  // the latency.
  for (size_t i = 2000; i < y.size(); ++i) {
    const double e = double(y[i]) - double(x[i - 48]);
    err += e * e;
    ref += double(x[i - 48]) * x[i - 48];
  }
  EXPECT_LT(10.0 * std::log10(err / ref), -60.0);
  EXPECT_LT(rig.meter(0), 0.01f);  // nothing clipped
}

TEST(Clipper, AHardClippedSquareNeverCrossesTheCeiling) {
  for (double ceiling_db : {-1.0, -6.0, 0.0}) {
    Rig rig("clipper", {{"shape", 0.0}, {"ceiling_db", ceiling_db}});
    // The limit is computed in float so that the comparison below can demand no overshoot at all,
    // without a tolerance.
    const float c = std::pow(10.0f, float(ceiling_db) / 20.0f);
    const std::vector<float> y = rig.run(square(441.0, 48000.0, 48000, 1.0), 256);
    EXPECT_LE(peak(y), c) << ceiling_db;
    EXPECT_GT(peak(y), 0.95 * c) << ceiling_db;
    // The required reduction follows the ceiling: more than 3 dB at -6 dB, more than 0.5 dB at -1
    // dB and simply more than zero at 0 dB.
    EXPECT_GT(rig.meter(0), -0.5f * float(ceiling_db)) << ceiling_db;  // it is clipping
  }
}

TEST(Clipper, AnOvershootIsCaughtAheadAndReleasedOver5ms) {
  // A hard-clipped step from +1 to -1: the decimation filter rings above the ceiling at the
  // edge, so the look-ahead gain dips over the 16 samples before it and recovers afterwards.
  Rig rig("clipper", {{"shape", 0.0}, {"ceiling_db", -6.0}});
  const float c = std::pow(10.0f, -6.0f / 20.0f);
  std::vector<float> x(7200, 0.0f);
  for (size_t i = 100; i < x.size(); ++i) x[i] = i < 2500 ? 1.0f : -1.0f;
  const std::vector<float> y = rig.run(x, 7200);
  // The input flips sign at 2500, and the 48 samples of latency move that edge to 2548 in the
  // output.
  const size_t edge = 2500 + 48;
  EXPECT_LE(peak(y), c);
  EXPECT_NEAR(std::fabs(y[edge - 30]), c, 1e-4f);        // before the look-ahead sees the edge
  EXPECT_LT(std::fabs(y[edge - 3]), c - 0.005f);          // ducked ahead of the edge
  // With a 5 ms recovery, 100 samples (2.1 ms) leave about two thirds of the gain dip, while 1500
  // samples (31 ms) leave roughly 0.2 %.
  EXPECT_LT(std::fabs(y[edge + 100]), 0.995f * c);        // 2 ms later still recovering
  EXPECT_GT(std::fabs(y[edge + 1500]), 0.9995f * c);      // back after some 30 ms
}

TEST(Clipper, TheOutputTrimComesAfterTheCeiling) {
  Rig rig("clipper", {{"shape", 0.0}, {"output_db", 6.0}, {"input_db", 12.0}});
  const std::vector<float> y = rig.run(sine(200.0, 48000.0, 24000, 0.9));
  // The sine is driven well past the ceiling, so the peak is the -1 dB ceiling plus the 6 dB trim;
  // a trim placed before the ceiling would leave it at -1 dB.
  EXPECT_NEAR(to_db(peak(y, 4800)), 5.0, 0.05);
}

TEST(Clipper, ACeilingAbove0dBStaysAt0dB) {
  Rig rig("clipper");
  dsp::ParamMap p = rig.params;
  p["ceiling_db"] = 6.0;
  rig.dev->prepare(1024, 48000.0f);
  rig.dev->set_params(p);
  std::vector<float> l(0), r(0);
  // With no frames to process, no glide can advance, so the meter must already hold the capped
  // ceiling; word 2 is linear, and 1.0 means 0 dB.
  rig.dev->process(l.data(), r.data(), 0, rig.ctx);
  EXPECT_FLOAT_EQ(rig.meter(2), 1.0f);
}

TEST(Clipper, DeltaPlaysWhatIsClippedOff) {
  const std::vector<float> x = sine(300.0, 48000.0, 24000, 0.9);
  const dsp::ParamMap drive = {{"input_db", 6.0}, {"shape", 0.0}};
  Rig wet("clipper", drive);
  dsp::ParamMap d = drive;
  d["delta"] = 1.0;
  Rig delta("clipper", d);
  const std::vector<float> yw = wet.run(x), yd = delta.run(x);
  const float gi = std::pow(10.0f, 6.0f / 20.0f);
  // Wet and delta must add up to the driven input 48 samples earlier, which holds only if the dry
  // path is delayed exactly as much as the clipped one.
  for (size_t i = 100; i < x.size(); ++i) ASSERT_NEAR(yd[i], gi * x[i - 48] - yw[i], 1e-5f) << i;
  EXPECT_GT(peak(yd, 1000), 0.3);
}

TEST(Clipper, DeltaOfAnUnclippedSignalIsOnlyTheFiltersDifference) {
  Rig rig("clipper", {{"delta", 1.0}});
  const std::vector<float> y = rig.run(sine(1000.0, 48000.0, 9600, std::pow(10.0, -10.0 / 20.0)));
  // Nothing is clipped at -10 dB, so what remains is the gap between the plain delay and the two
  // filter passes.
  EXPECT_LT(to_db(peak(y, 2000)), -60.0);
}

TEST(Clipper, AnEmptyBlockWritesItsMeterWords) {
  Rig rig("clipper");
  std::vector<float> x = sine(1000.0, 48000.0, 480, 0.5), r = x;
  rig.run(x, r);
  // Word 1 is read before the empty block, because that block writes the meter words again.
  const float env = rig.meter(1);
  rig.dev->process(x.data(), r.data(), 0, rig.ctx);
  EXPECT_EQ(rig.meter(0), 0.0f);
  EXPECT_GT(env, 0.0f);
  EXPECT_FLOAT_EQ(rig.meter(2), std::pow(10.0f, -1.0f / 20.0f));
}

}  // namespace
