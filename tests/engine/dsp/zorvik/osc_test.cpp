// The Zorvik oscillator: its shape mixer, the widened pulse, and how far down its aliases lie.
#include "engine/dsp/zorvik/osc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/zorvik/fx/halfband.h"

namespace {

using namespace dsp::zorvik;

TEST(ZorvikOsc, ShapeMixer) {
  struct Case {
    int wave;
    float shape, pwm;
    osc::Shape want;
  };
  const Case cases[] = {
      {0, 0.5f, 0, {1, 0, 0, 0.5f}},         {1, 0.9f, 0.3f, {0.5f, 0.5f, 0, 0.5f}},
      {2, 0.0f, 0, {0, 1, 0, 0.5f}},         {3, 0.5f, 0, {0, 0, 1, 0.5f}},
      {5, 0.0f, 0, {0, 0, 1, 0.03f}},        {4, 0.5f, 0.1f, {0, 0, 1, 0.4f}},
      {3, 1.0f, 0.5f, {0, 0, 1, 0.97f}},     {4, 0.5f, 2.0f, {0, 0, 1, 0.97f}},
      {3, 0.0f, -0.5f, {0, 0, 1, 0.03f}},    {6, 1.0f, 0, {0, 0, 1, 0.06f}},
      {6, 0.5f, 0, {0, 0.5f, 0.5f, 0.5f}},   {6, 0.0f, 0, {1, 0, 0, 0.5f}},
      {6, 0.2f, -0.1f, {0.7f, 0.3f, 0, 0.5f}}, {6, 0.9f, 0.5f, {0, 0, 1, 0.06f}},
      {6, 0.5f, -1.0f, {1, 0, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    const osc::Shape s = osc::shape_of(c.wave, c.shape, c.pwm);
    EXPECT_NEAR(s.tri, c.want.tri, 1e-6) << c.wave << " " << c.shape << " " << c.pwm;
    EXPECT_NEAR(s.saw, c.want.saw, 1e-6) << c.wave << " " << c.shape << " " << c.pwm;
    EXPECT_NEAR(s.pulse, c.want.pulse, 1e-6) << c.wave << " " << c.shape << " " << c.pwm;
    EXPECT_NEAR(s.width, c.want.width, 1e-6) << c.wave << " " << c.shape << " " << c.pwm;
  }
  // The variable wave switches at the single-precision thirds.
  EXPECT_EQ(osc::shape_of(6, 1.0f / 3.0f, 0).tri, 0.0f);
  EXPECT_GT(osc::shape_of(6, std::nextafter(1.0f / 3.0f, 0.0f), 0).tri, 0.0f);
  EXPECT_EQ(osc::shape_of(6, 2.0f / 3.0f, 0).saw, 0.0f);
  EXPECT_EQ(osc::shape_of(6, 2.0f / 3.0f, 0).width, 0.5f);
}

// One cycle of an oscillator, `n` samples at increment 1/n from phase `start`.
std::vector<float> cycle(const osc::Shape& s, size_t n, float start = 0.0f) {
  osc::Osc o;
  o.phase = start;
  const float inc = 1.0f / float(n);
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) {
    y[i] = o.value(s, inc);
    o.phase += inc;
    if (o.phase >= 1.0f) o.phase -= 1.0f;
  }
  return y;
}

TEST(ZorvikOsc, ANarrowPulseIsWidenedToTheIncrement) {
  const float inc = 0.1f;
  osc::Osc o;
  const osc::Shape narrow{0, 0, 1, 0.01f}, at_inc{0, 0, 1, 0.1f}, wide{0, 0, 1, 0.995f}, top{0, 0, 1, 0.9f};
  for (float p = 0.0f; p < 1.0f; p += 0.01f) {
    o.phase = p;
    EXPECT_FLOAT_EQ(o.value(narrow, inc), o.value(at_inc, inc)) << p;
    EXPECT_FLOAT_EQ(o.value(wide, inc), o.value(top, inc)) << p;
  }
  // At an increment past 0.49 the width stays at 0.49.
  const osc::Shape w049{0, 0, 1, 0.49f}, w001{0, 0, 1, 0.01f};
  for (float p = 0.0f; p < 1.0f; p += 0.05f) {
    o.phase = p;
    EXPECT_FLOAT_EQ(o.value(w001, 0.7f), o.value(w049, 0.7f)) << p;
  }
  // Every wave is free of DC over a cycle.
  for (int wave = 0; wave <= 6; ++wave) {
    const auto y = cycle(osc::shape_of(wave, 0.3f, 0), 4000);
    double sum = 0;
    for (float v : y) sum += v;
    EXPECT_NEAR(sum / double(y.size()), 0.0, 2e-3) << wave;
  }
}

TEST(ZorvikOsc, SyncResidualFadesOverOneSample) {
  osc::Osc o;
  o.phase = 0.3f;
  const osc::Shape saw{0, 1, 0, 0.5f};
  const float plain = o.value(saw, 0.01f);
  o.sync_pending = true;
  o.jump = 0.8f;
  o.frac = 0.25f;
  EXPECT_NEAR(o.value(saw, 0.01f) - plain, 0.75f * 0.75f * -0.4f, 1e-6);
  o.frac = 1.5f;
  EXPECT_EQ(o.value(saw, 0.01f), plain);
}

// The magnitude of the component at `freq` in `x` (Blackman-Harris window, sidelobes near -92 dB).
double tone(const std::vector<float>& x, double freq, double rate) {
  const size_t n = x.size();
  double re = 0, im = 0, wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = 2.0 * std::numbers::pi * double(i) / double(n - 1);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    const double ph = 2.0 * std::numbers::pi * freq * double(i) / rate;
    re += w * x[i] * std::cos(ph);
    im -= w * x[i] * std::sin(ph);
    wsum += w;
  }
  return 2.0 * std::hypot(re, im) / wsum;
}

// The largest alias below 19 kHz of a 4186 Hz saw made at 192 kHz and brought to 48 kHz by two
// half-band stages, in dB below the fundamental.
double alias_margin_db(bool band_limited) {
  constexpr double kF0 = 4186.0, kHigh = 192000.0, kOut = 48000.0;
  const size_t out_n = 32768, skip = 64;
  osc::Osc o;
  const osc::Shape saw{0, 1, 0, 0.5f};
  const float inc = float(kF0 / kHigh);
  fx::HalfBand first, second;
  std::vector<float> y;
  float four[4];
  for (size_t i = 0; i < out_n + skip; ++i) {
    for (float& v : four) {
      v = band_limited ? o.value(saw, inc) : 2.0f * o.phase - 1.0f;
      o.phase += inc;
      if (o.phase >= 1.0f) o.phase -= 1.0f;
    }
    const float s = second.process(first.process(four[0], four[1]), first.process(four[2], four[3]));
    if (i >= skip) y.push_back(s);
  }
  const double fundamental = tone(y, kF0, kOut);
  double worst = 0;
  for (int h = 2; h < 400; ++h) {
    double f = std::fmod(h * kF0, kHigh);
    if (f > kHigh / 2) f = kHigh - f;
    if (h * kF0 < kHigh / 2 || f >= 19000) continue;  // not an alias, or above the measured band
    worst = std::max(worst, tone(y, f, kOut));
  }
  return 20.0 * std::log10(fundamental / worst);
}

TEST(ZorvikOsc, SawAliasesStaySeventyDecibelsDown) {
  EXPECT_GE(alias_margin_db(true), 70.0);
  // The same measurement sees the aliases of a naive saw about 33 dB down.
  EXPECT_NEAR(alias_margin_db(false), 33.0, 2.0);
}

}  // namespace
