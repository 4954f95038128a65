#include "engine/dsp/ondril/oversample.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <memory>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using dsp::ondril::oversample::Oversampler;
using dsp::ondril::oversample::Stage;
namespace os = dsp::ondril::oversample;
namespace ts = testing_support;

constexpr double kRate = 48000.0;
const auto identity = [](float v) { return v; };

std::vector<float> run(Oversampler& o, const std::vector<float>& x, auto shape) {
  std::vector<float> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = o.run(x[i], shape);
  return y;
}

// Amplitude of the component at `freq` in x[from ..), as a sine's amplitude.
double amplitude_at(const std::vector<float>& x, double freq, size_t from) {
  std::complex<double> acc = 0.0;
  for (size_t i = from; i < x.size(); ++i) acc += double(x[i]) * std::polar(1.0, -2.0 * M_PI * freq * double(i) / kRate);
  return 2.0 * std::abs(acc) / double(x.size() - from);
}

double sum(const std::vector<float>& v) {
  double s = 0.0;
  for (float x : v) s += x;
  return s;
}


bool histories_zero(const Oversampler& o) {
  for (float v : o.state())
    if (v != 0.0f) return false;
  return true;
}

TEST(RackOversampler, StagesAreTheKaiserSincDesigns) {
  Oversampler o;
  const Stage& a = o.first();
  const Stage& b = o.second();
  ASSERT_EQ(a.size(), 63u);
  ASSERT_EQ(b.size(), 33u);
  for (const Stage* s : {&a, &b}) {
    EXPECT_NEAR(sum(s->interp_taps), 2.0, 1e-6);
    EXPECT_NEAR(sum(s->decim_taps), 1.0, 1e-6);
    for (uint32_t i = 0; i < s->size(); ++i) {
      EXPECT_EQ(s->interp_taps[i], s->interp_taps[s->size() - 1 - i]) << i;
      EXPECT_EQ(s->decim_taps[i], s->decim_taps[s->size() - 1 - i]) << i;
    }
  }
  EXPECT_NEAR(a.interp_taps[31], 0.900016, 1e-6);
  EXPECT_NEAR(a.decim_taps[31], 0.450008, 1e-6);
  EXPECT_NEAR(a.interp_taps[0], -7.514e-6, 1e-9);
  EXPECT_NEAR(b.decim_taps[16], 0.359970, 1e-6);
  EXPECT_NEAR(b.decim_taps[0], -8.077e-5, 1e-8);
}

TEST(RackOversampler, AStageNeedsTwoTaps) {
  EXPECT_DEATH(Stage(1, 0.225, 8.0), "at least 2 taps");
  const Stage two(2, 0.225, 8.0);
  EXPECT_NEAR(two.decim_taps[0] + two.decim_taps[1], 1.0, 1e-6);
}

TEST(RackOversampler, DefaultRowsStartAtFactorOneFromSilence) {
  const os::Rows rows;
  for (const os::Row& row : rows)
    for (const Oversampler& o : row) {
      EXPECT_EQ(o.factor(), 1u);
      EXPECT_TRUE(histories_zero(o));
    }
  EXPECT_EQ(os::latency(1), 0u);
  EXPECT_EQ(os::latency(2), 31u);
  EXPECT_EQ(os::latency(4), 39u);
}

TEST(RackOversampler, SetFactorRoundsDownToOneTwoOrFourAndOnlyAChangeClears) {
  const struct {
    uint32_t asked, factor;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {8, 4}, {1000, 4}};
  for (const auto& c : cases) {
    Oversampler o;
    o.set_factor(c.asked);
    EXPECT_EQ(o.factor(), c.factor) << c.asked;
  }

  Oversampler o;
  o.set_factor(4);
  const std::vector<float> burst = ts::noise(100, 3, 0.8);
  run(o, burst, identity);
  const std::vector<float> before(o.state().begin(), o.state().end());
  ASSERT_FALSE(histories_zero(o));
  o.set_factor(5);  // still 4
  EXPECT_EQ(std::vector<float>(o.state().begin(), o.state().end()), before);

  // A change zeroes the histories: the new factor sounds like a fresh oversampler.
  o.set_factor(2);
  EXPECT_TRUE(histories_zero(o));
  Oversampler fresh;
  fresh.set_factor(2);
  const std::vector<float> x = ts::sine(1000.0, kRate, 200);
  EXPECT_EQ(run(o, x, identity), run(fresh, x, identity));

  run(o, burst, identity);
  o.clear();
  EXPECT_TRUE(histories_zero(o));
  EXPECT_EQ(o.factor(), 2u);
}

TEST(RackOversampler, AnImpulseComesOutAtTheReportedLatency) {
  for (uint32_t factor : {2u, 4u}) {
    Oversampler o;
    o.set_factor(factor);
    const std::vector<float> y = run(o, ts::impulse(128), identity);
    size_t at = 0;
    for (size_t i = 1; i < y.size(); ++i)
      if (std::fabs(y[i]) > std::fabs(y[at])) at = i;
    EXPECT_EQ(at, os::latency(factor)) << factor;
    if (factor == 2) {
      EXPECT_NEAR(y[31], 0.8681, 1e-4);
      EXPECT_NEAR(y[30], 0.1269, 1e-4);
      EXPECT_NEAR(y[32], 0.1269, 1e-4);
    }
  }
  Oversampler off;
  EXPECT_EQ(run(off, ts::impulse(8), identity), ts::impulse(8));
}

TEST(RackOversampler, PassbandIsTheDelayedInputUpToTheTopOctave) {
  const struct {
    uint32_t factor;
    double freq;
  } cases[] = {{2, 1000.0}, {2, 10000.0}, {4, 1000.0}, {4, 10000.0}};
  for (const auto& c : cases) {
    Oversampler o;
    o.set_factor(c.factor);
    const std::vector<float> x = ts::sine(c.freq, kRate, 4800, 0.5);
    const std::vector<float> y = run(o, x, identity);
    const uint32_t d = os::latency(c.factor);
    double err = 0.0, sig = 0.0;
    for (size_t i = 200; i < x.size(); ++i) {
      err += std::pow(double(y[i]) - x[i - d], 2.0);
      sig += std::pow(double(x[i - d]), 2.0);
    }
    EXPECT_LT(10.0 * std::log10(err / sig), -75.0) << c.factor << "x " << c.freq << " Hz";
  }
  for (uint32_t factor : {2u, 4u}) {
    Oversampler o;
    o.set_factor(factor);
    const std::vector<float> y = run(o, ts::sine(20000.0, kRate, 9600), identity);
    EXPECT_NEAR(ts::to_db(amplitude_at(y, 20000.0, 480)), -2.3, 0.1) << factor;
  }
}

// A cubic shaper turns a 15 kHz sine into 15 kHz and 45 kHz (a quarter of the cube's level);
// at the base rate 45 kHz would fold down to 3 kHz. The oversampler's filters remove it first.
TEST(RackOversampler, HarmonicsAboveTheBaseNyquistDoNotFoldBack) {
  const auto cube = [](float v) { return v * v * v; };
  const std::vector<float> x = ts::sine(15000.0, kRate, 9600);
  Oversampler off;
  EXPECT_NEAR(ts::to_db(amplitude_at(run(off, x, cube), 3000.0, 480)), ts::to_db(0.25), 0.1);
  for (uint32_t factor : {2u, 4u}) {
    Oversampler o;
    o.set_factor(factor);
    const std::vector<float> y = run(o, x, cube);
    EXPECT_LT(ts::to_db(amplitude_at(y, 3000.0, 480)), ts::to_db(0.25) - 70.0) << factor;
    EXPECT_NEAR(ts::to_db(amplitude_at(y, 15000.0, 480)), ts::to_db(0.75), 0.1) << factor;
  }
}

TEST(RackOversampler, SilenceAfterABurstDrainsToExactZerosWithoutAllocating) {
  const auto tanh_shape = [](float v) { return std::tanh(3.0f * v); };
  // The output reaches back over all four filters of the chain: 63 values at twice the rate
  // each way at 2x, plus the two 33-tap filters at four times the rate at 4x.
  const struct {
    uint32_t factor;
    size_t drain;
  } cases[] = {{2, 64}, {4, 80}};
  for (const auto& c : cases) {
    Oversampler o;
    std::vector<float> y(4000);
    const std::vector<float> burst = ts::noise(2000, 7, 1.0);
    {
      ts::AllocCounter count;
      o.set_factor(c.factor);
      for (size_t i = 0; i < y.size(); ++i) y[i] = o.run(i < burst.size() ? burst[i] : 0.0f, tanh_shape);
      EXPECT_EQ(count.allocations(), 0u);
    }
    EXPECT_TRUE(ts::all_clean(y));
    size_t last = 0;
    for (size_t i = 0; i < y.size(); ++i)
      if (y[i] != 0.0f) last = i;
    EXPECT_LT(last, burst.size() + c.drain) << c.factor;
    EXPECT_GT(last, burst.size() + c.drain - 8) << c.factor;  // the tail is the whole chain's
    EXPECT_TRUE(histories_zero(o));
    ts::AllocCounter count;
    o.set_factor(1);
    o.run(0.5f, tanh_shape);
    o.clear();
    EXPECT_EQ(count.allocations(), 0u);
  }
}

}  // namespace

namespace {

// The stage as it was evaluated before the polyphase form: the interpolation filter over the
// doubled history of the zero-stuffed stream itself, the full tap set against it at both steps,
// every sum in eight partial sums over the taps by their index modulo 8 and a tail.
float stuffed_dot(const float* taps, const float* x, uint32_t n) {
  float a[8] = {};
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (uint32_t k = 0; k < 8; ++k) a[k] += taps[i + k] * x[i + k];
  float tail = 0.0f;
  for (; i < n; ++i) tail += taps[i] * x[i];
  return ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7])) + tail;
}

struct StuffedStage {
  const Stage& design;
  std::vector<float> interp, decim;
  uint32_t ip = 0, dp = 0;
  explicit StuffedStage(const Stage& s) : design(s), interp(2 * s.size()), decim(2 * s.size()) {}
  static uint32_t step(std::vector<float>& h, uint32_t p, float v, uint32_t n) {
    p = p == 0 ? n - 1 : p - 1;
    h[p] = v;
    h[p + n] = v;
    return p;
  }
  template <class Shape>
  float run(float x, Shape&& shape) {
    const uint32_t n = design.size();
    ip = step(interp, ip, x, n);
    dp = step(decim, dp, shape(stuffed_dot(design.interp_taps.data(), interp.data() + ip, n)), n);
    const float out = stuffed_dot(design.decim_taps.data(), decim.data() + dp, n);
    ip = step(interp, ip, 0.0f, n);
    dp = step(decim, dp, shape(stuffed_dot(design.interp_taps.data(), interp.data() + ip, n)), n);
    return out;
  }
};

// Both factors over runs of many lengths (single samples, whole runs, odd remainders), the
// shaper's drive moving from run to run and the factor switched away and back on the way, on
// every vector target this processor runs: every output is the float the stuffed evaluation
// gives.
TEST(RackOversampler, RunsGiveTheFloatsOfTheStuffedStream) {
  const std::vector<float> x = ts::noise(6000, 11, 0.9);
  const uint32_t lengths[] = {1, 64, 13, 64, 37, 2, 64, 50, 1, 1, 63, 64};
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
  hwy::SetSupportedTargetsForTest(target);
  for (uint32_t f : {2u, 4u}) {
    Oversampler o;
    o.set_factor(f);
    auto first = std::make_unique<StuffedStage>(o.first());
    auto second = std::make_unique<StuffedStage>(o.second());
    std::vector<float> y(Oversampler::kRun);
    size_t at = 0;
    for (uint32_t r = 0; at < x.size(); ++r) {
      const uint32_t m = uint32_t(std::min<size_t>(lengths[r % std::size(lengths)], x.size() - at));
      const float drive = 1.0f + float(r % 5);
      const auto shape = [drive](float v) { return std::tanh(drive * v); };
      if (r == 40) {  // a switch away and back starts both from silence
        o.set_factor(f == 2 ? 4 : 2);
        o.set_factor(f);
        first = std::make_unique<StuffedStage>(o.first());
        second = std::make_unique<StuffedStage>(o.second());
      }
      o.run_block(x.data() + at, m, y.data(), [&](float* v, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) v[k] = shape(v[k]);
      });
      for (uint32_t i = 0; i < m; ++i) {
        const float want = f == 2 ? first->run(x[at + i], shape)
                                  : first->run(x[at + i], [&](float v) { return second->run(v, shape); });
        ASSERT_EQ(y[i], want) << f << " " << at + i << " on " << hwy::TargetName(target);
      }
      at += m;
    }
  }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
