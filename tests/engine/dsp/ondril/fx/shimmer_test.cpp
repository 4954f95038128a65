// The shimmer reverb: its line sizes, the decay of its tail, the freeze, the pitch feedback's
// switch and the first arrival of an impulse.
#include "engine/dsp/ondril/fx/shimmer.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

// decay_s, size, damping, amount, pitch, mod, freeze, predelay_ms, low_cut, mix
std::vector<float> rows(float decay, float size, float damping, float amount, float mod, float freeze,
                        float predelay = 20, float pitch = 0) {
  return {decay, size, damping, amount, pitch, mod, freeze, predelay, 20, 1};
}

TEST(Shimmer, LineSizes) {
  const fx::Shimmer::Sizes s = fx::Shimmer::sizes(48000.0f);
  EXPECT_EQ(s.network, 8192u);
  EXPECT_EQ(s.predelay, 16384u);
  EXPECT_EQ(s.pitch, 16384u);
  const uint32_t diff[4] = {211, 317, 419, 547};
  for (int d = 0; d < 4; ++d) EXPECT_EQ(s.diffusers[d], diff[d]);
  // Far below 228 Hz the shortest diffusers would hold no sample: each keeps one.
  const fx::Shimmer::Sizes low = fx::Shimmer::sizes(100.0f);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(low.diffusers[d], 1u) << d;
  fx::Shimmer sh;
  sh.prepare(64, 100.0f);
  const auto p = rows(6, 1, 0.3f, 0.5f, 1, 0, 10);
  dsp::ProcessCtx block;
  const fx::RunCtx ctx{block, 100.0f, 220.0f};
  std::vector<float> l = ts::noise(512, 1), r = ts::noise(512, 2);
  sh.run(p, l, r, ctx);
  EXPECT_TRUE(ts::all_clean(l));

  const auto full = fx::Shimmer::lengths(48000.0f, 1.0f), none = fx::Shimmer::lengths(48000.0f, 0.0f);
  EXPECT_FLOAT_EQ(full[0], 1553.0f);
  EXPECT_FLOAT_EQ(full[7], 4363.0f);
  for (int j = 0; j < 8; ++j) EXPECT_FLOAT_EQ(none[j], 0.35f * full[j]);
}

// Energy (both channels) in dB over a 200 ms window from `at` seconds.
double energy_db(const Stereo& y, double at) {
  const size_t from = size_t(at * kRate), to = from + 9600;
  double e = 0;
  for (size_t i = from; i < to; ++i) e += double(y.l[i]) * y.l[i] + double(y.r[i]) * y.r[i];
  return 10 * std::log10(e / double(to - from) + 1e-300);
}

TEST(Shimmer, SixSecondDecayFallsAboutElevenDecibelsPerSecond) {
  fx::Shimmer sh;
  sh.prepare(64, kRate);
  const auto p = rows(6, 0.8f, 0, 0, 0, 0);
  const Stereo y = run(sh, p, both(ts::impulse(size_t(6 * kRate))));
  const double per_s = (energy_db(y, 1.0) - energy_db(y, 5.0)) / 4.0;
  EXPECT_GT(per_s, 10.0);
  EXPECT_LT(per_s, 11.5);
}

TEST(Shimmer, DecayBelowATenthOfASecondCountsAsATenth) {
  const auto x = both(ts::noise(9600, 4));
  fx::Shimmer a, b;
  a.prepare(64, kRate);
  b.prepare(64, kRate);
  EXPECT_EQ(run(a, rows(0.05f, 0.5f, 0.3f, 0.4f, 0.3f, 0), x).l, run(b, rows(0.1f, 0.5f, 0.3f, 0.4f, 0.3f, 0), x).l);
}

TEST(Shimmer, FreezeShutsTheInputOutAndHoldsTheTail) {
  const size_t n = size_t(5 * kRate), at = size_t(kRate);  // freeze from 1 s
  std::vector<float> x = ts::noise(n, 7, 0.5);
  std::fill(x.begin() + long(at), x.end(), 0.0f);
  std::vector<float> burst = x;  // a loud burst at 1.5 s, after the 50 ms freeze ramp
  for (size_t i = size_t(1.5 * kRate); i < size_t(1.6 * kRate); ++i) burst[i] = 0.9f * float((i % 7) - 3) / 3.0f;
  const auto open = rows(6, 0.8f, 0.3f, 0.4f, 0.3f, 0), frozen = rows(6, 0.8f, 0.3f, 0.4f, 0.3f, 1);
  auto play = [&](const std::vector<float>& in) {
    fx::Shimmer sh;
    sh.prepare(64, kRate);
    Stereo head = run(sh, open, both(std::vector<float>(in.begin(), in.begin() + long(at))));
    const Stereo tail = run(sh, frozen, both(std::vector<float>(in.begin() + long(at), in.end())));
    std::array<float, 8> m{};
    sh.meters(m);
    EXPECT_EQ(m[1], 1.0f);
    head.l.insert(head.l.end(), tail.l.begin(), tail.l.end());
    head.r.insert(head.r.end(), tail.r.begin(), tail.r.end());
    return head;
  };
  const Stereo a = play(x), b = play(burst);
  EXPECT_EQ(std::vector<float>(a.l.begin() + long(1.5 * kRate), a.l.end()),
            std::vector<float>(b.l.begin() + long(1.5 * kRate), b.l.end()));
  const double per_s = (energy_db(a, 1.5) - energy_db(a, 4.5)) / 3.0;
  EXPECT_LT(per_s, 1.2);
  EXPECT_GT(per_s, -0.1);
}

TEST(Shimmer, ReleasingTheFreezeRestoresTheDecayOverFiftyMilliseconds) {
  fx::Shimmer sh;
  sh.prepare(64, kRate);
  run(sh, rows(6, 0.8f, 0.3f, 0.4f, 0.3f, 1), both(ts::noise(9600, 2)));
  EXPECT_EQ(sh.freeze_level(), 1.0f);
  run(sh, rows(6, 0.8f, 0.3f, 0.4f, 0.3f, 0), both(std::vector<float>(1280, 0.0f)));
  EXPECT_NEAR(sh.freeze_level(), 1.0f - 1280.0f / 2400.0f, 1e-3);
  run(sh, rows(6, 0.8f, 0.3f, 0.4f, 0.3f, 0), both(std::vector<float>(1280, 0.0f)));
  EXPECT_EQ(sh.freeze_level(), 0.0f);
}

TEST(Shimmer, AmountZeroFeedsNothingPitchShiftedBack) {
  const auto x = both(ts::noise(24000, 3));
  fx::Shimmer a, b, c;
  a.prepare(64, kRate);
  b.prepare(64, kRate);
  c.prepare(64, kRate);
  const Stereo up = run(a, rows(6, 0.8f, 0.3f, 0, 0.3f, 0, 20, 0), x);
  const Stereo down = run(b, rows(6, 0.8f, 0.3f, 0, 0.3f, 0, 20, 3), x);
  EXPECT_EQ(up.l, down.l);
  const Stereo fed = run(c, rows(6, 0.8f, 0.3f, 1, 0.3f, 0, 20, 3), x);
  EXPECT_NE(fed.l, down.l);
}

TEST(Shimmer, FirstArrivalIsThePreDelayPlusTheShortestLine) {
  fx::Shimmer sh;
  sh.prepare(64, kRate);
  const auto p = rows(6, 0.8f, 0.3f, 0.4f, 0, 0, 20);
  const Stereo y = run(sh, p, Stereo{ts::impulse(4800), std::vector<float>(4800, 0.0f)});
  size_t first = 0;
  while (first < y.l.size() && std::fabs(y.l[first]) < 1e-12f) ++first;
  EXPECT_EQ(first, 960u + 1351u);
}

TEST(Shimmer, ResetClearsEverythingButTheCountersAndPhases) {
  // Two shimmers whose phases move alike, one dirtied by noise, one by silence: after `reset`
  // they play the same input alike, pitch feedback and modulation included.
  const auto p = rows(4, 0.7f, 0.4f, 0.8f, 0.7f, 0, 15, 1);
  fx::Shimmer a, b;
  a.prepare(64, kRate);
  b.prepare(64, kRate);
  run(a, p, Stereo{ts::noise(24000, 1), ts::noise(24000, 2)});
  run(b, p, both(std::vector<float>(24000, 0.0f)));
  a.reset();
  b.reset();
  const Stereo x{ts::noise(24000, 3, 0.5), ts::noise(24000, 4, 0.5)};
  const Stereo ya = run(a, p, x), yb = run(b, p, x);
  EXPECT_EQ(ya.l, yb.l);
  EXPECT_EQ(ya.r, yb.r);
}

}  // namespace

namespace {

// The network's lines run in vectors over runs of samples: every vector target this processor
// runs gives the same bits (the host render test holds them to the earlier evaluation), with the
// modulation deep and the size, freeze and amount moving.
TEST(Shimmer, EveryVectorTargetRendersTheSameBits) {
  uint64_t first = 0;
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    fx::Shimmer sh;
    sh.prepare(512, 48000.0f);
    dsp::ProcessCtx block;
    const fx::RunCtx ctx{block, 48000.0f, 120.0f};
    std::vector<float> l = ts::noise(48000, 3, 0.4), r = ts::noise(48000, 4, 0.4);
    std::fill(l.begin() + 20000, l.end(), 0.0f);
    std::fill(r.begin() + 20000, r.end(), 0.0f);
    for (size_t i = 0; i < l.size(); i += 333) {
      const size_t m = std::min<size_t>(333, l.size() - i);
      const float t = float(i) / 48000.0f;
      const auto p = rows(4, t < 0.4f ? 0.7f : 0.1f, 0.4f, 0.9f, 1, t > 0.8f ? 1.0f : 0.0f, 15, t < 0.5f ? 0 : 3);
      sh.run(p, std::span<float>(l.data() + i, m), std::span<float>(r.data() + i, m), ctx);
    }
    const uint64_t h = ts::bits_hash(l, r);
    if (first == 0) first = h;
    EXPECT_EQ(h, first) << hwy::TargetName(target);
    EXPECT_GT(ts::peak(l, 30000, 48000), 1e-3) << "the tail rings";
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
