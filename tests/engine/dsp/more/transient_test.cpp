#include "engine/dsp/more/transient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::both;
using testing_support::params;
using testing_support::run;
namespace ts = testing_support;

auto made(const dsp::ParamMap& m) { return ts::prepared<dsp::more::Transient>(m); }

// Drum-like hits: a decaying 180 Hz tone every 150 ms.
testing_support::Stereo hits(size_t frames, double amp) {
  std::vector<float> x(frames);
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i % 7200) / 48000.0;
    x[i] = float(amp * std::exp(-t / 0.03) * std::sin(2 * M_PI * 180 * t));
  }
  return both(x);
}

TEST(Transient, AppliedGainIsTheSameAtATenthOfTheLevel) {
  auto loud = made(params({{"attack_db", 9}, {"sustain_db", -6}}));
  auto soft = made(params({{"attack_db", 9}, {"sustain_db", -6}}));
  run(*loud, hits(48000, 0.8), 256);
  run(*soft, hits(48000, 0.08), 256);
  const auto a = testing_support::ring_values(*loud->tap(), 2);
  const auto b = testing_support::ring_values(*soft->tap(), 2);
  ASSERT_EQ(a.size(), 120u);
  float most = 0.0f;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i], b[i], 1e-4) << i;
    most = std::max(most, std::fabs(a[i]));
  }
  EXPECT_GT(most, 3.0f);  // the shaper did act
}

TEST(Transient, NoAmountsLeaveTheSignalBitExact) {
  auto t = made({});
  const auto in = hits(24000, 0.7);
  EXPECT_EQ(run(*t, in, 128).l, in.l);
  EXPECT_EQ(t->gain_db(), 0.0f);
}

TEST(Transient, AnOnsetAfterSilenceGetsTheFullAttackAmount) {
  auto t = made(params({{"attack_db", 12}}));
  std::vector<float> x(4800, 0.0f);
  x.resize(4800 + 480, 0.5f);  // a step: 10 ms of a held level after 100 ms of silence
  run(*t, both(x), 4800 + 480);
  float most = -100.0f;
  for (float v : testing_support::ring_values(*t->tap(), 2)) most = std::max(most, v);
  EXPECT_GT(most, 9.0f);
  EXPECT_LE(most, 12.0f);
  EXPECT_GT(t->tap()->load(0), 6.0f);
}

TEST(Transient, SustainAmountShortensTheTail) {
  auto t = made(params({{"sustain_db", -12}}));
  std::vector<float> x(4800, 0.5f);
  for (size_t i = 0; i < 9600; ++i) x.push_back(float(0.5 * std::exp(-double(i) / 4800.0 * 4.0)));
  run(*t, both(x), 512);
  EXPECT_NEAR(t->gain_db(), -12.0f, 0.5f);
}

TEST(Transient, SilenceOnAFreshShaperKeepsUnityGain) {
  auto t = made(params({{"attack_db", 12}, {"sustain_db", 12}}));
  const auto out = run(*t, both(std::vector<float>(4800, 0.0f)), 480);
  EXPECT_EQ(ts::peak(out.l), 0.0);
  // Equal envelopes make no hit and no tail; the difference of their levels may keep a rounding
  // residue far below anything audible.
  EXPECT_NEAR(t->gain_db(), 0.0f, 1e-4f);
  EXPECT_NEAR(t->tap()->load(0), 0.0f, 1e-4f);
}

TEST(Transient, AnOwnerCanWriteTheAmountsDirectly) {
  auto a = made(params({{"attack_db", 6}, {"sustain_db", -3}}));
  dsp::more::Transient b;
  b.prepare(512, 48000);
  b.set_amounts(6, -3);
  auto in_a = hits(9600, 0.5), in_b = hits(9600, 0.5);
  run(*a, in_a, 9600);
  b.process(in_b.l.data(), in_b.r.data(), 9600);
  EXPECT_EQ(a->gain_db(), b.gain_db());
}

}  // namespace

namespace {

TEST(Transient, AFastEnvelopeNineDecibelsAboveTheSlowOneIsAFullHit) {
  // A level growing as e^(a t) keeps the fast envelope a fixed D dB above the slow one (0.3 ms
  // and 18 ms rise times): D = 20 log10((1 + 0.018 a) / (1 + 0.0003 a)). Held there, the hit
  // gets the attack amount times D / 9, all of it from 9 dB on.
  for (const double d : {3.0, 6.0, 8.0, 13.5}) {
    const double g = std::pow(10.0, d / 20.0), a = (g - 1.0) / (0.018 - g * 0.0003);
    const size_t n = 9600;
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = float(0.5 * std::exp(a * (double(i) - double(n)) / 48000.0));
    auto t = made(params({{"attack_db", 12}}));
    const auto out = run(*t, both(x), 480);
    const double want = 12.0 * std::min(d / 9.0, 1.0);
    for (size_t i = n - 960; i < n; i += 97)
      EXPECT_NEAR(ts::to_db(double(out.l[i]) / x[i]), want, 0.05) << d << " dB above, sample " << i;
  }
}

}  // namespace
