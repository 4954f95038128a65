// The synth rack's delay unit on its own: times against tempo, the glide, ping-pong with its
// feedback filters, ducking, and the diffusion lines at low rates.
#include "engine/dsp/ondril/fx/delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/rack_unit_rig.h"
#include "tests/support/signals.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using fx::Delay;

enum Param { kTime, kSync, kFeedback, kPingPong, kLowCut, kHighCut, kMix, kDiffusion, kDuck };

struct Params {
  std::vector<float> v = {350, 0, 0.35f, 0, 150, 7000, 0.25f, 0, 0};
  Params& set(Param p, float x) {
    v[p] = x;
    return *this;
  }
};

TEST(RackDelay, TimesFollowTheSyncTableAndTheTempo) {
  const struct {
    float sync, time_ms;
    double tempo;
    size_t samples;
  } cases[] = {
      {7, 350, 120, 24000},   // 1/4 at 120 BPM: half a second
      {0, 350, 120, 16800},   // free time
      {7, 350, 10, 144000},   // below 20 BPM counts as 20
      {4, 350, 120, 48000},   // 1/2
      {5, 350, 90, 42667},    // 1/2 triplet: 4/3 beats at 90 BPM, 0.8889 s (42666.7 samples)
      {15, 350, 120, 3000},   // 1/32
      {40, 350, 120, 3000},   // beyond the table: 1/32
      {1, 350, 120, 262140},  // 4/1 at 120 BPM (8 s) is held to the line
      {0, 0.01f, 120, 1},     // at least one sample
  };
  for (const auto& c : cases) {
    Delay d;
    d.prepare(64, 48000);
    const Params p = Params().set(kSync, c.sync).set(kTime, c.time_ms).set(kFeedback, 0).set(kMix, 1);
    const size_t n = c.samples + 200;
    const auto x = ts::impulse(n, 0);
    const ts::Stereo y = ts::run_unit(d, p.v, x, x, 64, 48000, ts::at_tempo(c.tempo));
    size_t at = 0;
    for (size_t i = 0; i < n; ++i)
      if (std::fabs(y.l[i]) > std::fabs(y.l[at])) at = i;
    EXPECT_EQ(at, c.samples) << c.sync << " " << c.tempo;
    // Exactly 1 there and only the 1e-20 written with every feedback value elsewhere (but for
    // the fraction of the triplet, which shares the impulse between two samples).
    if (c.samples != 42667) {
      EXPECT_EQ(y.l[at], 1.0f) << c.sync << " " << c.tempo;
      EXPECT_LT(ts::peak(y.l, 0, at), 1e-18);
      EXPECT_LT(ts::peak(y.l, at + 1), 1e-18);
    }
    EXPECT_EQ(y.r, y.l);
  }
  EXPECT_EQ(Delay().line_size(), 262144u);
}

TEST(RackDelay, ATimeChangeGlidesWithAThirtyMillisecondConstant) {
  // A ramp read through the line gives back n - D exactly, so the output shows the delay.
  const size_t change = 24000, n = change + 3000;
  std::vector<float> ramp(n);
  for (size_t i = 0; i < n; ++i) ramp[i] = float(i);
  Delay d;
  const Params p = Params().set(kTime, 100).set(kFeedback, 0).set(kMix, 1);
  const std::vector<float> head(ramp.begin(), ramp.begin() + change), tail(ramp.begin() + change, ramp.end());
  const ts::Stereo a = ts::run_unit(d, p.v, head, head);
  EXPECT_NEAR(double(change - 1) - a.l[change - 1], 4800.0, 0.01);
  const ts::Stereo b = ts::run_unit(d, Params(p).set(kTime, 400).v, tail, tail);
  // The 1440th frame at the new time.
  const double delay = double(change + 1439) - b.l[1439];
  EXPECT_NEAR(delay, 4800 + 0.632 * 14400, 5.0);
  EXPECT_NEAR(d.delay_samples(), 4800 + 14400 * (1 - std::exp(-3000.0 / 1440)), 1.0);
}

TEST(RackDelay, PingPongAlternatesAndFiltersOnlyWhatIsFedBack) {
  const size_t delay = 4800, n = 3 * delay + 400;
  const Params p = Params().set(kTime, 100).set(kFeedback, 0.5f).set(kPingPong, 1).set(kMix, 1);
  Delay d;
  const ts::Stereo y = ts::run_unit(d, p.v, ts::impulse(n, 0), std::vector<float>(n, 0.0f));
  // The first repeat: half the impulse (the input enters as the mean of both sides), left only.
  EXPECT_EQ(y.l[delay], 0.5f);
  EXPECT_LT(ts::peak(y.l, delay + 1, 2 * delay), 1e-18);
  EXPECT_LT(ts::peak(y.r, 0, 2 * delay), 1e-18);
  // The second, on the right only: half of the first through the high-pass and low-pass once.
  dsp::Biquad hp, lp;
  hp.set(dsp::FilterKind::HighPass, 48000, 150, 0.707f, 0);
  lp.set(dsp::FilterKind::LowPass, 48000, 7000, 0.707f, 0);
  for (size_t k = 0; k < 300; ++k) {
    const float expect = 0.5f * lp.tick(hp.tick(k == 0 ? 0.5f : 0.0f));
    ASSERT_NEAR(y.r[2 * delay + k], expect, 1e-6) << k;
  }
  EXPECT_LT(ts::peak(y.l, 2 * delay, 3 * delay), 1e-18);
  EXPECT_GT(ts::peak(y.l, 3 * delay, n), 0.02);  // the third is left again
}

TEST(RackDelay, DuckMutesTheWetPartWhileTheInputPlays) {
  // 300 ms delay, 1 s of a steady 0.2, then silence: while the input plays the output is the dry
  // part alone; after it stops the tap still reads the held 0.2 for 300 ms, scaled by the wet
  // gain, which shows the envelope.
  const size_t on = 48000, n = on + 14400;
  std::vector<float> x(n, 0.0f);
  std::fill(x.begin(), x.begin() + on, 0.2f);
  const float mix = 0.5f;
  Delay d;
  const ts::Stereo y =
      ts::run_unit(d, Params().set(kTime, 300).set(kFeedback, 0).set(kMix, mix).set(kDuck, 1).v, x, x);
  for (size_t i = 960; i < on; ++i) ASSERT_EQ(y.l[i], (1 - mix) * 0.2f) << i;
  const size_t later = on + 12000;  // 250 ms after the input stopped
  const double wet = y.l[later] / 0.2, envelope = (1 - wet / mix) / 6;
  EXPECT_NEAR(envelope / 0.2, std::exp(-1.0), 0.005);
  EXPECT_NEAR(d.envelope(), 0.2 * std::exp(-14400.0 / 12000), 0.002);
}

TEST(RackDelay, DiffusionSmearsTheRepeatsAndItsLinesKeepASample) {
  const struct {
    float rate;
    uint32_t sizes[4];
  } cases[] = {{48000, {347, 113, 389, 131}}, {96000, {694, 226, 778, 262}}, {100, {1, 1, 1, 1}}};
  for (const auto& c : cases) {
    Delay d;
    d.prepare(64, c.rate);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(d.diffusion_size(j), c.sizes[j]) << c.rate;
    const size_t n = size_t(c.rate) + 64;
    const Params p = Params().set(kTime, 100).set(kFeedback, 0.9f).set(kDiffusion, 1).set(kMix, 1);
    const ts::Stereo y = ts::run_unit(d, p.v, ts::noise(n, 3), ts::noise(n, 4), 16, c.rate);
    EXPECT_TRUE(ts::all_clean(y.l) && ts::all_clean(y.r)) << c.rate;
  }
  // The first repeat is the plain tap; the fed-back one spreads over the all-passes.
  const size_t n = 2 * 4800 + 2000;
  const Params p = Params().set(kTime, 100).set(kFeedback, 0.5f).set(kDiffusion, 1).set(kMix, 1).set(kLowCut, 20);
  Delay d;
  const ts::Stereo y = ts::run_unit(d, p.v, ts::impulse(n, 0), ts::impulse(n, 0));
  EXPECT_EQ(y.l[4800], 1.0f);
  double late = 0;
  for (size_t i = 9600 + 400; i < n; ++i) late += std::fabs(y.l[i]);
  EXPECT_GT(late, 0.1);
}

}  // namespace
