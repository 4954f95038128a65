// The Zorvik tape delay and spring: times, lengths, echoes, decays and clean silence.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/zorvik/fx/spring.h"
#include "engine/dsp/zorvik/fx/tape_delay.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using namespace dsp::zorvik::fx;

struct Stereo {
  std::vector<float> l, r;
};

// The delay over an input at a sample rate, with a fixed target time and settings.
Stereo run_delay(TapeDelay& d, const std::vector<float>& x, float rate, float seconds, float fb, float level,
                 float tone_hz = 12000.0f) {
  Stereo out{std::vector<float>(x.size()), std::vector<float>(x.size())};
  const float tone = tone_coef(tone_hz, rate);
  for (size_t i = 0; i < x.size(); ++i) d.step(x[i], seconds * rate, tone, fb, level, out.l[i], out.r[i]);
  return out;
}

Stereo run_spring(Spring& s, const std::vector<float>& x, double tone, double decay, float mix) {
  Stereo out{x, x};
  const float a = Spring::damping(tone), g = Spring::decay(decay);
  for (size_t i = 0; i < x.size(); ++i) s.step(out.l[i], out.r[i], a, g, mix);
  return out;
}

// The centroid of |y - x| between two sample numbers.
double centroid(const std::vector<float>& y, const std::vector<float>& x, size_t from, size_t to) {
  double num = 0, den = 0;
  for (size_t i = from; i < to; ++i) {
    const double e = std::fabs(double(y[i]) - double(x[i]));
    num += e * double(i);
    den += e;
  }
  return den > 0 ? num / den : -1;
}

TEST(ZorvikTapeDelay, TimesFromTheRows) {
  EXPECT_FLOAT_EQ(delay_seconds(6, 350, 120), 0.5f);   // "1/4" at 120 BPM
  EXPECT_FLOAT_EQ(delay_seconds(1, 350, 60), 2.0f);    // "4/1" at 60 BPM would be 16 s
  EXPECT_FLOAT_EQ(delay_seconds(9, 350, 120), 0.25f);  // "1/8"
  EXPECT_FLOAT_EQ(delay_seconds(5.6, 350, 100), 0.6f);  // rounds to "1/4"
  EXPECT_FLOAT_EQ(delay_seconds(0, 350, 120), 0.35f);  // free
  EXPECT_FLOAT_EQ(delay_seconds(0.4, 1234, 120), 1.234f);
  EXPECT_FLOAT_EQ(delay_seconds(13, 350, 0), 2.0f);  // tempo 0 reads as 1 BPM: 7.5 s, held to 2
}

TEST(ZorvikTapeDelay, OneEchoPerHeadWithoutFeedback) {
  constexpr float kRate = 48000;
  TapeDelay d;
  ASSERT_TRUE(d.prepare(kRate));
  EXPECT_EQ(d.length(), size_t(2.2 * 48000) + 8);
  const auto x = testing_support::impulse(48000, 100);
  const Stereo y = run_delay(d, x, kRate, 0.5f, 0.0f, 1.0f);
  // The heads' distance at the echo: the delay, the wow (0.9 ms at the phase of that moment), and
  // for the right head 1.2 % more, 0.8 of the wow and 0.7 ms.
  const double t = 24000, at = 100 + t;
  const double wow = kRate * 0.0009 * std::sin(2 * std::numbers::pi * 0.55 * at / kRate);
  const double right_at = 100 + 1.012 * t + 0.8 * wow + 0.0007 * kRate;
  EXPECT_NEAR(centroid(y.l, x, 101, 48000), at + wow, 1.0);
  EXPECT_NEAR(centroid(y.r, x, 101, 48000), right_at, 1.0);
  // The dry signal passes, and each head gives one echo and nothing after it.
  EXPECT_EQ(y.l[100], 1.0f);
  EXPECT_EQ(y.r[100], 1.0f);
  double echo = 0;
  for (size_t i = 101; i < 48000; ++i) {
    const bool near_l = std::fabs(double(i) - (at + wow)) < 3, near_r = std::fabs(double(i) - right_at) < 3;
    if (!near_l) {
      EXPECT_EQ(y.l[i], 0.0f) << i;
    }
    if (!near_r) {
      EXPECT_EQ(y.r[i], 0.0f) << i;
    }
    if (near_l) echo += y.l[i];
  }
  EXPECT_NEAR(echo, 1.0, 1e-4);  // interpolation spreads the click, its sum stays
}

TEST(ZorvikTapeDelay, FeedbackRepeatsDecayByTheFeedback) {
  // A 1 kHz burst: well inside the loop's tone low-pass and 90 Hz high-pass, and small enough for
  // the loop clipper to stay linear. Each repeat is the feedback x 1.1 of the one before.
  constexpr float kRate = 48000;
  for (float fb : {0.3f, 0.6f, 0.9f}) {
    TapeDelay d;
    d.prepare(kRate);
    auto x = testing_support::sine(1000, kRate, kRate * 2, 0.05);
    for (size_t i = 2400; i < x.size(); ++i) x[i] = 0.0f;  // 50 ms
    const Stereo y = run_delay(d, x, kRate, 0.25f, fb, 1.0f);
    const double first = testing_support::rms(y.l, 12000, 12000 + 4800);
    const double second = testing_support::rms(y.l, 24000, 24000 + 4800);
    const double third = testing_support::rms(y.l, 36000, 36000 + 4800);
    EXPECT_NEAR(second / first, fb * 1.1, 0.02 * fb) << fb;
    EXPECT_NEAR(third / second, fb * 1.1, 0.02 * fb) << fb;
  }
}

TEST(ZorvikTapeDelay, ATimeChangeGlides) {
  constexpr float kRate = 48000;
  TapeDelay d;
  d.prepare(kRate);
  float l, r;
  const float tone = tone_coef(3500, kRate);
  d.step(0, 12000, tone, 0, 1, l, r);
  EXPECT_EQ(d.time(), 12000.0f);  // the first sample takes the target at once
  for (int i = 0; i < 6000; ++i) d.step(0, 24000, tone, 0, 1, l, r);  // 1/8 s
  EXPECT_NEAR((d.time() - 12000.0f) / 12000.0f, 1.0 - std::exp(-1.0), 0.005);
}

TEST(ZorvikSpring, LengthsAtCommonRates) {
  struct Case {
    float rate;
    size_t ap[6], a, b;
  };
  const Case cases[] = {
      {48000, {148, 225, 302, 427, 542, 667}, 1790, 2107},
      {44100, {136, 207, 277, 392, 498, 612}, 1644, 1935},
      {96000, {297, 451, 604, 854, 1084, 1334}, 3580, 4214},
      {500, {2, 2, 3, 4, 5, 6}, 18, 21},
      {10, {2, 2, 2, 2, 2, 2}, 1, 1},  // far too low to sound, but every line has a sample
  };
  for (const Case& c : cases) {
    Spring s;
    ASSERT_TRUE(s.prepare(c.rate));
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(s.allpass_length(i), c.ap[i]) << c.rate << " " << i;
    EXPECT_EQ(s.line_a_length(), c.a) << c.rate;
    EXPECT_EQ(s.line_b_length(), c.b) << c.rate;
    const Stereo y = run_spring(s, testing_support::impulse(256), 0.5, 1.0, 1.0f);
    EXPECT_TRUE(testing_support::all_clean(y.l) && testing_support::all_clean(y.r)) << c.rate;
  }
  Spring s;
  EXPECT_FALSE(s.prepare(0));
  EXPECT_FALSE(s.prepare(-48000));
  EXPECT_FALSE(s.prepare(NAN));
  TapeDelay d;
  EXPECT_FALSE(d.prepare(0));
  ASSERT_TRUE(d.prepare(1));
  EXPECT_EQ(d.length(), 16u);
  const Stereo y = run_delay(d, testing_support::impulse(64), 1, 0.001f, 0.9f, 1.0f);
  EXPECT_TRUE(testing_support::all_clean(y.l) && testing_support::all_clean(y.r));
}

TEST(ZorvikSpring, FirstReflectionsAndDecay) {
  Spring s;
  s.prepare(48000);
  const auto x = testing_support::impulse(48000 * 3);
  const Stereo y = run_spring(s, x, 0.5, 0.5, 1.0f);
  auto first_wet = [&](const std::vector<float>& ch) {
    for (size_t i = 0; i < ch.size(); ++i)
      if (ch[i] != x[i]) return i;
    return ch.size();
  };
  EXPECT_EQ(first_wet(y.l), 1790u);
  EXPECT_EQ(first_wet(y.r), 2107u);
  EXPECT_GT(testing_support::max_diff(y.l, y.r), 1e-3);  // left and right ring differently

  // A longer decay setting rings longer: the time the tail takes to fall 60 dB below its peak.
  auto t60 = [&](double decay) {
    Spring sp;
    sp.prepare(48000);
    const Stereo z = run_spring(sp, x, 0.5, decay, 1.0f);
    std::vector<float> wet(z.l.size());
    for (size_t i = 0; i < wet.size(); ++i) wet[i] = z.l[i] - x[i];
    const double top = testing_support::peak(wet);
    size_t last = 0;
    for (size_t i = 0; i < wet.size(); ++i)
      if (std::fabs(wet[i]) > top * 1e-3) last = i;
    return double(last) / 48000.0;
  };
  const double short_tail = t60(0.0), long_tail = t60(1.0);
  EXPECT_LT(short_tail, 0.5);
  EXPECT_GT(long_tail, 4 * short_tail);
}

TEST(ZorvikEffects, ClearedStateRepeatsAndSilenceEndsInZeros) {
  constexpr float kRate = 48000;
  const size_t n = 48000 * 10;
  auto burst = testing_support::noise(n, 3, 0.5);
  for (size_t i = 4800; i < n; ++i) burst[i] = 0.0f;
  const float tone = tone_coef(3500, kRate);
  auto chain = [&](TapeDelay& d, Spring& s, Stereo& out) {
    for (size_t i = 0; i < n; ++i) {
      float l, r;
      d.step(burst[i], 0.05f * kRate, tone, 0.5f, 1.0f, l, r);
      s.step(l, r, Spring::damping(1.0), Spring::decay(0.5), 1.0f);
      out.l[i] = l;
      out.r[i] = r;
    }
  };
  TapeDelay d;
  Spring s;
  d.prepare(kRate);
  s.prepare(kRate);
  Stereo first{std::vector<float>(n), std::vector<float>(n)}, again = first;
  {
    testing_support::AllocCounter count;
    chain(d, s, first);
    EXPECT_EQ(count.allocations(), 0u);
  }
  d.reset();
  s.reset();
  chain(d, s, again);
  EXPECT_EQ(first.l, again.l);
  EXPECT_EQ(first.r, again.r);
  EXPECT_GT(testing_support::max_diff(first.l, first.r), 1e-3);
  EXPECT_TRUE(testing_support::all_clean(first.l) && testing_support::all_clean(first.r));
  // The tail ends: the last second is below 1e-30 or exactly 0 (without any flush-to-zero mode).
  EXPECT_LT(testing_support::peak(first.l, n - 48000), 1e-30);
  EXPECT_LT(testing_support::peak(first.r, n - 48000), 1e-30);
  // And the silent state costs no more than a ringing one (no subnormal slowdown).
  auto time_of = [&](float x) {
    float l = 0, r = 0, sum = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 48000; ++i) {
      d.step(x, 0.05f * kRate, tone, 0.5f, 1.0f, l, r);
      s.step(l, r, 0.5f, 0.9f, 1.0f);
      sum += l;
    }
    EXPECT_TRUE(std::isfinite(sum));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  // The fastest of a few rounds of each, so a busy machine's pauses do not decide it.
  double silent = 1e9, ringing = 1e9;
  for (int round = 0; round < 3; ++round) {
    silent = std::min(silent, time_of(0.0f));
    ringing = std::min(ringing, time_of(0.1f));
  }
  EXPECT_LT(silent, 3.0 * ringing + 0.01);
}

}  // namespace
