// The rack's compressor: when its built-in compressor is handed values, the multiband mode, and
// the one-band path's 64-frame limit.
#include "engine/dsp/ondril/fx/comp.h"

#include <gtest/gtest.h>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

// mode, amount, threshold_db, ratio, attack_ms, release_ms, makeup_db, mix
std::vector<float> rows(float mode, float threshold = -30, float mix = 1, float amount = 0.5f) {
  return {mode, amount, threshold, 4, 5, 100, 2, mix};
}

TEST(Comp, ConfiguresOnlyWhenOneOfItsFiveValuesChanges) {
  fx::Comp comp;
  comp.prepare(64, kRate);
  comp.configure(rows(0));
  EXPECT_EQ(comp.configurations(), 1u);
  comp.configure(rows(0, -30, 0.5f));        // mix only
  comp.configure(rows(0, -30, 0.5f, 0.9f));  // amount only
  comp.configure(rows(1, -30, 0.5f, 0.9f));  // mode only
  EXPECT_EQ(comp.configurations(), 1u);
  comp.configure(rows(1, -24));
  EXPECT_EQ(comp.configurations(), 2u);
  // Exactly the seven names.
  const dsp::ParamMap want = {{"attack_ms", 5},   {"knee_db", 6}, {"makeup_db", 2}, {"mix", 1},
                              {"ratio", 4},       {"release_ms", 100}, {"threshold_db", -24}};
  EXPECT_EQ(comp.handed(), want);
  // A new prepare hands them again at the next configure.
  comp.prepare(64, kRate);
  comp.configure(rows(1, -24));
  EXPECT_EQ(comp.configurations(), 3u);
}

TEST(Comp, ConfigureAllocatesNothing) {
  fx::Comp comp;
  comp.prepare(64, kRate);
  const auto a = rows(0, -40), b = rows(0, -20);
  ts::AllocCounter count;
  comp.configure(a);
  comp.configure(b);
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_EQ(comp.configurations(), 2u);
}

TEST(Comp, SwitchingBackFromMultibandKeepsTheCompressorsValues) {
  const auto x = ts::sine(1000, kRate, 9600, 0.8);
  fx::Comp a, b;
  a.prepare(64, kRate);
  b.prepare(64, kRate);
  a.configure(rows(1));
  b.configure(rows(0));
  const auto multi = rows(1), one = rows(0);
  run(a, multi, both(x));  // multiband for a while
  a.reset();
  b.reset();
  EXPECT_EQ(a.configurations(), 1u);
  const Stereo ya = run(a, one, both(x)), yb = run(b, one, both(x));
  EXPECT_EQ(ya.l, yb.l);
  // And it compresses: a 0.8 sine at threshold -30, ratio 4 comes out well below its level.
  EXPECT_LT(ts::rms(ya.l, 4800), 0.5 * ts::rms(x, 4800));
}

TEST(Comp, MultibandModeIsTheSquash) {
  const auto x = ts::sine(1000, kRate, 9600, 0.01);
  fx::Comp comp;
  comp.prepare(64, kRate);
  comp.configure(rows(1));
  const auto p = rows(1, -30, 1, 1);
  const Stereo y = run(comp, p, both(x));
  fx::Ott ott;
  ott.set(kRate);
  ott.reset();
  Stereo z = both(x);
  for (size_t i = 0; i < z.l.size(); i += 64)
    ott.process(std::span<float>(z.l).subspan(i, 64), std::span<float>(z.r).subspan(i, 64), 1, 5, 100,
                std::pow(10.0f, 2 / 20.0f), 1);
  EXPECT_EQ(y.l, z.l);
}

TEST(Comp, OneBandPathProcessesAtMostSixtyFourFrames) {
  fx::Comp comp;
  comp.prepare(64, kRate);
  comp.configure(rows(0, -40));
  std::vector<float> l(100, 0.9f), r(100, 0.9f);
  const dsp::ProcessCtx block;
  const fx::RunCtx ctx{block, kRate, 220.0f};
  const auto p = rows(0, -40);
  for (int k = 0; k < 50; ++k) {
    std::fill(l.begin(), l.end(), 0.9f);
    comp.run(p, l, r, ctx);
  }
  EXPECT_LT(l[63], 0.5f);
  for (size_t i = 64; i < 100; ++i) ASSERT_EQ(l[i], 0.9f) << i;
}

TEST(Comp, TheDetectorHearsTheSidechain) {
  fx::Comp comp;
  comp.prepare(64, kRate);
  comp.configure(rows(0, -40));
  const auto p = rows(0, -40);
  const std::vector<float> key(9600, 0.9f);
  Transport t;
  t.key = &key;
  const Stereo y = run(comp, p, both(std::vector<float>(9600, 0.01f)), t);
  EXPECT_LT(y.l.back(), 0.005f);  // a quiet input ducked by a loud key
}

}  // namespace
