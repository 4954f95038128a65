// The synth rack's chorus and flanger (one modulated-delay unit with two or one voices) and the
// dimension thickener: fixed delays at depth 0, the sweep's range and phases, and the lines.
#include "engine/dsp/ondril/fx/mod_delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/ondril/fx/dimension.h"
#include "tests/support/rack_unit_rig.h"
#include "tests/support/signals.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;

TEST(RackModDelay, AtDepthZeroTheDelaysAreFixed) {
  // rate, depth, delay, feedback, mix
  fx::ModDelay chorus(2), flanger(1);
  const auto long_x = ts::impulse(800, 0);
  const ts::Stereo c = ts::run_unit(chorus, {0.6f, 0, 12, 0, 0.4f}, long_x, long_x);
  for (const auto* ch : {&c.l, &c.r}) {
    EXPECT_FLOAT_EQ((*ch)[0], 0.6f);
    EXPECT_FLOAT_EQ((*ch)[576], 0.4f);
    EXPECT_LT(ts::peak(*ch, 1, 576), 1e-18);
    EXPECT_LT(ts::peak(*ch, 577, 800), 1e-18);
  }
  const auto x = ts::impulse(400, 0);
  const ts::Stereo f = ts::run_unit(flanger, {0.25f, 0, 1.5f, 0.5f, 0.5f}, x, x);
  for (const auto* ch : {&f.l, &f.r}) {
    EXPECT_FLOAT_EQ((*ch)[0], 0.5f);
    EXPECT_FLOAT_EQ((*ch)[72], 0.5f);
    EXPECT_FLOAT_EQ((*ch)[144], 0.25f);
    EXPECT_FLOAT_EQ((*ch)[216], 0.125f);
    EXPECT_LT(ts::peak(*ch, 1, 72), 1e-18);
    EXPECT_LT(ts::peak(*ch, 73, 144), 1e-18);
  }
  // A base delay under one sample is held at one.
  const ts::Stereo tiny = ts::run_unit(*std::make_unique<fx::ModDelay>(1), {0.25f, 0, 0.001f, 0, 1}, x, x);
  EXPECT_EQ(tiny.l[1], 1.0f);
  EXPECT_LT(ts::peak(tiny.l, 2), 1e-18);
}

TEST(RackModDelay, TheSweepRunsFromTheBaseDelayOverTheDepth) {
  // A ramp read through the line gives back n - D: the flanger's one voice sweeps B .. B + W
  // (72 .. 168 samples) once per second, the right channel a quarter cycle later; the chorus's
  // two voices swing in opposite directions, so their mean stays at B + W/2.
  const size_t n = 48000;
  std::vector<float> ramp(n);
  for (size_t i = 0; i < n; ++i) ramp[i] = float(i);
  fx::ModDelay flanger(1);
  const ts::Stereo f = ts::run_unit(flanger, {1, 2, 1.5f, 0, 1}, ramp, ramp);
  for (size_t i = 400; i < n; i += 97) {
    const double phase = double(i + 1) / 48000.0;
    const double left = 72 + 96 * (0.5 + 0.5 * std::sin(2 * M_PI * phase));
    const double right = 72 + 96 * (0.5 + 0.5 * std::sin(2 * M_PI * (phase + 0.25)));
    // (the phase adds up in single precision: a drift of a fraction of a sample)
    ASSERT_NEAR(double(i) - f.l[i], left, 0.25) << i;
    ASSERT_NEAR(double(i) - f.r[i], right, 0.25) << i;
  }
  fx::ModDelay chorus(2);
  const ts::Stereo c = ts::run_unit(chorus, {0.6f, 3, 12, 0, 1}, ramp, ramp);
  for (size_t i = 1000; i < n; i += 101) ASSERT_NEAR(double(i) - c.l[i], 576 + 72, 0.05) << i;
}

TEST(RackModDelay, LinesForTheRate) {
  const struct {
    float rate;
    uint32_t mod, dimension;
  } cases[] = {{44100, 4096, 4096}, {48000, 4096, 4096}, {96000, 8192, 8192}, {100, 16, 16}};
  for (const auto& c : cases) {
    fx::ModDelay m(2);
    fx::Dimension d;
    m.prepare(64, c.rate);
    d.prepare(64, c.rate);
    EXPECT_EQ(m.line_size(), c.mod) << c.rate;
    EXPECT_EQ(d.line_size(), c.dimension) << c.rate;
    // At 100 Hz the 12 ms delay is held to the line; everything stays finite.
    const ts::Stereo y = ts::run_unit(m, {8, 10, 40, 0.9f, 1}, ts::noise(2000, 1), ts::noise(2000, 2), 16, c.rate);
    EXPECT_TRUE(ts::all_clean(y.l) && ts::all_clean(y.r)) << c.rate;
  }
}

TEST(RackDimension, AtMixZeroTheInputPassesWhileTheLinesFill) {
  // amount, rate, mix
  fx::Dimension d;
  const auto x = ts::impulse(100, 0);
  const ts::Stereo a = ts::run_unit(d, {0, 0.35f, 0}, x, x);
  EXPECT_EQ(a.l, x);
  EXPECT_EQ(a.r, x);
  const auto n = ts::noise(3000, 5);
  EXPECT_EQ(ts::run_unit(d, {1, 4, 0}, n, n).l, n);
  // At mix 1 and amount 0 the taps sit at 6, 10, 14 and 18 ms with opposite weights per side.
  fx::Dimension e;
  const ts::Stereo y = ts::run_unit(e, {0, 0.35f, 1}, ts::impulse(1000, 0), ts::impulse(1000, 0));
  const size_t taps[4] = {288, 480, 672, 864};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(y.l[taps[k]], k % 2 ? -0.3 : 0.5, 1e-4) << k;
    EXPECT_NEAR(y.r[taps[k]], k % 2 ? 0.5 : -0.3, 1e-4) << k;
  }
  EXPECT_EQ(y.l[0], 1.0f);
}

}  // namespace
