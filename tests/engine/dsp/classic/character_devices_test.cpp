// What every character device (opto, FET, clipper, amp) owes the engine: it is in the table by
// id, stays clean after a burst, allocates nothing on the audio thread and plays the same after
// `reset`.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "engine/dsp/merge.h"
#include "tests/support/device_rig.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using testing_support::Rig;
using namespace testing_support;

struct Case {
  const char* id;
  const char* name;
  size_t rows;
  dsp::ParamMap loud;  // settings that make the device work hard
};

const Case kCases[] = {
    {"opto", "Opto Compressor", 5, {{"peak_reduction", 1.0}, {"warmth", 1.0}}},
    {"fet", "FET Compressor", 7, {{"input_db", 30.0}, {"all", 1.0}}},
    {"clipper", "Clipper", 5, {{"input_db", 18.0}, {"shape", 0.3}}},
    {"amp", "Amp", 8, {{"model", 2.0}, {"gain_db", 48.0}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.id; }

class CharacterDevice : public ::testing::TestWithParam<Case> {};

TEST_P(CharacterDevice, IsCreatedByIdWithItsRows) {
  const Case& c = GetParam();
  const dsp::BuiltinInfo* info = dsp::builtin_info(c.id);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, c.name);
  EXPECT_EQ(info->params.size(), c.rows);
  EXPECT_FALSE(info->description.empty());
  EXPECT_NE(dsp::create(c.id), nullptr);
  EXPECT_NE(dsp::create(c.id)->tap(), nullptr);
}

TEST_P(CharacterDevice, SilenceAfterABurstHasNoDenormals) {
  const Case& c = GetParam();
  Rig rig(c.id, c.loud);
  std::vector<float> l = noise(48000, 7, 0.9), r = noise(48000, 8, 0.9);
  rig.run(l, r);
  // Ten seconds of silence: every tail decays through (and must skip) the denormal range.
  std::vector<float> sl(480000, 0.0f), sr(480000, 0.0f);
  rig.run(sl, sr);
  EXPECT_TRUE(all_clean(sl)) << c.id;
  EXPECT_TRUE(all_clean(sr)) << c.id;
  std::vector<float> tl(4800, 0.0f), tr(4800, 0.0f);
  rig.run(tl, tr);
  EXPECT_LT(peak(tl), 1e-6) << c.id;
  for (int w = 0; w < 4; ++w) {
    const float m = rig.meter(w);
    EXPECT_TRUE(std::isfinite(m) && (m == 0.0f || std::fpclassify(m) != FP_SUBNORMAL)) << c.id << " word " << w;
  }
}

TEST_P(CharacterDevice, ProcessAndSetParamsAllocateNothing) {
  const Case& c = GetParam();
  Rig rig(c.id);
  dsp::ParamMap loud = rig.params;
  for (const auto& [k, v] : c.loud) loud[k] = v;
  std::vector<float> l = noise(2048, 3, 0.5), r = noise(2048, 4, 0.5);
  AllocCounter count;
  rig.dev->set_params(loud);
  rig.dev->process(l.data(), r.data(), 1024, rig.ctx);
  rig.dev->set_params(rig.params);
  rig.dev->process(l.data() + 1024, r.data() + 1024, 1024, rig.ctx);
  rig.dev->process(l.data(), r.data(), 0, rig.ctx);
  rig.dev->reset();
  EXPECT_EQ(count.allocations(), 0u) << c.id;
  EXPECT_EQ(count.frees(), 0u) << c.id;
}

TEST_P(CharacterDevice, PlaysTheSameAfterReset) {
  const Case& c = GetParam();
  Rig rig(c.id, c.loud);
  const std::vector<float> il = noise(9000, 11, 0.7), ir = noise(9000, 12, 0.7);
  std::vector<float> l1 = il, r1 = ir;
  rig.run(l1, r1);
  rig.dev->reset();
  std::vector<float> l2 = il, r2 = ir;
  rig.run(l2, r2);
  EXPECT_EQ(0, std::memcmp(l1.data(), l2.data(), l1.size() * sizeof(float))) << c.id;
  EXPECT_EQ(0, std::memcmp(r1.data(), r2.data(), r1.size() * sizeof(float))) << c.id;
}

TEST_P(CharacterDevice, AMapWithoutNamesPlaysLikeTheDefaults) {
  const Case& c = GetParam();
  if (std::string(c.id) == "amp") GTEST_SKIP() << "the amp's level falls back to -6 dB, tested on its own";
  Rig a(c.id), b(c.id);
  b.dev->prepare(1024, 48000.0f);
  b.dev->set_params({});
  const std::vector<float> x = noise(4000, 5, 0.8);
  // The defaults the device falls back to may be folded at build time with fused rounding, so
  // the last bit of a derived value (the opto's threshold) may differ from the one computed from
  // the map; nothing else may.
  EXPECT_LT(testing_support::max_diff(a.run(x), b.run(x)), 1e-5) << c.id;
}

TEST_P(CharacterDevice, OneBufferPassedAsBothChannelsIsProcessedOnce) {
  const Case& c = GetParam();
  Rig twice(c.id, c.loud), pair(c.id, c.loud);
  std::vector<float> mono = noise(6000, 21, 0.6);
  std::vector<float> l = mono, r = mono;
  for (size_t i = 0; i < mono.size(); i += 500) {
    twice.dev->process(mono.data() + i, mono.data() + i, 500, twice.ctx);
    pair.dev->process(l.data() + i, r.data() + i, 500, pair.ctx);
  }
  EXPECT_EQ(mono, l) << c.id;
}

INSTANTIATE_TEST_SUITE_P(All, CharacterDevice, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace

namespace {

TEST(CharacterSnapping, TheMergeStoresSteppedValuesSnapped) {
  const struct {
    const char* id;
    const char* name;
    double in, stored;
  } cases[] = {
      {"fet", "ratio", 6.0, 8.0},     {"fet", "ratio", 5.0, 4.0},  {"fet", "ratio", 16.0, 20.0},
      {"fet", "all", 0.7, 1.0},       {"opto", "limit", 0.49, 0.0}, {"clipper", "delta", 0.5, 1.0},
      {"clipper", "shape", 0.37, 0.37},
  };
  for (const auto& c : cases) {
    dsp::ParamMap map = dsp::defaults_of(dsp::builtin_info(c.id)->params);
    ASSERT_FALSE(dsp::merge_params(c.id, map, {{c.name, c.in}}).has_value()) << c.id << " " << c.name;
    EXPECT_EQ(map[c.name], c.stored) << c.id << " " << c.name << " " << c.in;
  }
}

}  // namespace
