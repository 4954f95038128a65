// What every dynamics device owes its host: a row in the device table, silence that decays to
// clean zeros, reset that really restarts it, and an audio path that never allocates.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using testing_support::both;
using testing_support::params;
using testing_support::run;
namespace ts = testing_support;

// What one device is expected to show. The id and name are views of the string literals in
// cases(), so they stay valid after the vector is gone.
struct DeviceCase {
  std::string_view id;
  std::string_view name;
  size_t rows;
  bool keyed;      // takes a sidechain key
  bool has_tap;
  dsp::ParamMap heavy;  // its most expensive setting
};

std::vector<DeviceCase> cases() {
  return {
      {"compressor", "Compressor", 10, true, true,
       params({{"threshold_db", -40}, {"ratio", 8}, {"key_hpf_hz", 120}, {"makeup_db", 6}, {"mix", 0.7}})},
      {"gate", "Gate", 5, true, true, params({{"threshold_db", -30}, {"hold_ms", 10}})},
      {"deesser", "De-esser", 3, false, true, params({{"freq", 4000}, {"threshold_db", -50}, {"amount_db", 24}})},
      {"buscomp", "Bus Compressor", 8, true, true,
       params({{"threshold_db", -30}, {"ratio", 10}, {"attack_ms", 0.1}, {"sc_hpf_hz", 100}, {"mix", 0.5}})},
      {"transient", "Transient Shaper", 2, false, true, params({{"attack_db", 12}, {"sustain_db", -12}})},
      {"utility", "Utility", 4, false, false,
       params({{"gain_db", 6}, {"delay_ms", 20}, {"polarity", 2}, {"mono", 1}})},
  };
}

// Returns null for an unknown id. The device is prepared for 1024 frames at 48 kHz and the callers
// keep their blocks within that. The settings go in after prepare.
std::unique_ptr<dsp::Processor> made(const DeviceCase& c, const dsp::ParamMap& m) {
  auto p = dsp::create(c.id);
  if (!p) return p;
  p->prepare(1024, 48000);
  p->set_params(m);
  return p;
}

TEST(DynamicsDevices, EachHasItsRowAndIsCreatedById) {
  for (const auto& c : cases()) {
    const dsp::BuiltinInfo* info = dsp::builtin_info(c.id);
    // Stops the test here, because the checks below read through this pointer.
    ASSERT_NE(info, nullptr) << c.id;
    EXPECT_EQ(info->name, c.name);
    EXPECT_EQ(info->params.size(), c.rows) << c.id;
    EXPECT_FALSE(info->description.empty());
    auto p = dsp::create(c.id);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_EQ(p->latency(), 0u);
    EXPECT_EQ(p->tap() != nullptr, c.has_tap) << c.id;
    EXPECT_FALSE(p->set_param_real(0, 0.0)) << c.id;
  }
}

TEST(DynamicsDevices, SilenceAfterALoudBurstDecaysToCleanZeros) {
  const auto burst = both(ts::noise(48000, 21, 1.0));
  // 21 s covers the 1 s burst plus the 20 s of silence, so a keyed device is still driven by a
  // loud key while its own input has gone quiet.
  const auto key = both(ts::noise(48000 * 21, 22, 1.0));
  const auto silence = both(std::vector<float>(48000 * 20, 0.0f));
  for (const auto& c : cases()) {
    for (const bool heavy : {false, true}) {
      auto p = made(c, heavy ? c.heavy : dsp::ParamMap{});
      const auto in = testing_support::concat(burst, silence);
      const auto out = run(*p, in, 1024, heavy && c.keyed ? &key : nullptr);
      ASSERT_TRUE(ts::all_clean(out.l) && ts::all_clean(out.r)) << c.id << (heavy ? " heavy" : "");
      // Measures the last second, which begins 19 s after the burst stopped. The limit is 1e-30
      // rather than zero, so a vanishing tail passes here, while all_clean above judges the whole
      // output.
      EXPECT_LT(ts::peak(out.l, out.size() - 48000), 1e-30) << c.id;
      EXPECT_LT(ts::peak(out.r, out.size() - 48000), 1e-30) << c.id;
      if (auto tap = p->tap()) {
        for (int w = 0; w < dsp::tap::FxTap::kMeterWords; ++w) {
          const float v = tap->load(w);
          EXPECT_TRUE(ts::all_clean(&v, 1)) << c.id << " word " << w;
        }
        for (size_t r = 0; r < tap->rings.size(); ++r)
          EXPECT_TRUE(ts::all_clean(testing_support::ring_values(*tap, r))) << c.id << " ring " << r;
      }
    }
  }
}

TEST(DynamicsDevices, ResetThenTheSameInputGivesTheSameOutput) {
  const testing_support::Stereo in{ts::noise(24000, 31, 0.9), ts::sine(7000, 48000, 24000, 0.6)};
  const auto key = both(ts::square(60, 48000, 24000, 0.8));
  for (const auto& c : cases()) {
    for (const bool heavy : {false, true}) {
      auto p = made(c, heavy ? c.heavy : dsp::ParamMap{});
      const auto* k = heavy && c.keyed ? &key : nullptr;
      const auto first = run(*p, in, 500, k);
      // The settings are not sent again, so reset has to clear the running state yet keep the
      // parameters. Equality is exact: a remnant of the first run that reaches the output fails
      // the test.
      p->reset();
      const auto second = run(*p, in, 500, k);
      EXPECT_EQ(first.l, second.l) << c.id << (heavy ? " heavy" : "");
      EXPECT_EQ(first.r, second.r) << c.id << (heavy ? " heavy" : "");
    }
  }
}

TEST(DynamicsDevices, ProcessAndSetParamsAllocateNothing) {
  // Processing is in place and the cases share these two buffers, so a later device receives what
  // the earlier ones left in them.
  std::vector<float> l = ts::noise(1024, 41), r = ts::noise(1024, 42);
  const std::vector<float> kl = ts::noise(1024, 43), kr = ts::noise(1024, 44);
  for (const auto& c : cases()) {
    auto p = made(c, {});
    // The heavy values laid over the defaults. The map is built before the counter starts, since
    // filling it may allocate.
    const dsp::ParamMap full = [&] {
      auto m = dsp::defaults_of(dsp::builtin_info(c.id)->params);
      for (const auto& [k, v] : c.heavy) m[k] = v;
      return m;
    }();
    // Holds one unknown name and no known one, so set_params has to cope with missing and
    // unrecognised entries without allocating.
    const dsp::ParamMap partial = params({{"no_such_name", 1.0}});
    dsp::ProcessCtx ctx;
    if (c.keyed) ctx.sidechain = dsp::Sidechain{kl, kr};
    // Counting starts here. Creating the device, building maps and other setup that allocates must
    // stay above this line.
    ts::AllocCounter count;
    p->set_params(full);
    p->process(l.data(), r.data(), 1024, ctx);
    p->set_params(partial);
    p->process(l.data(), r.data(), 1024, ctx);
    // An empty block counts as well.
    p->process(l.data(), r.data(), 0, ctx);
    p->reset();
    EXPECT_EQ(count.allocations(), 0u) << c.id;
    EXPECT_EQ(count.frees(), 0u) << c.id;
  }
}

}  // namespace

namespace {

TEST(DynamicsDevices, FilterDesignsStayDefinedAtRatesBelowTwentyHertz) {
  // 10 Hz .. 0.49 x rate is an empty range below about 20.4 Hz; every design must still give a
  // finite section there.
  const testing_support::Stereo in{ts::noise(256, 51), ts::noise(256, 52)};
  for (const auto& c : cases()) {
    auto p = dsp::create(c.id);
    // 0.49 x 12 is 5.88 Hz, so the upper limit lies below the lower one of 10 Hz. made() does not
    // serve here because it fixes the rate at 48 kHz.
    p->prepare(64, 12.0f);
    p->set_params(c.heavy);
    const auto out = run(*p, in, 64, c.keyed ? &in : nullptr);
    EXPECT_TRUE(ts::all_clean(out.l) && ts::all_clean(out.r)) << c.id;
  }
}

}  // namespace

namespace {

TEST(DynamicsDevices, OneBufferPassedAsBothChannelsActsLikeTwoCopies) {
  const auto x = ts::noise(4096, 61, 0.9);
  for (const auto& c : cases()) {
    auto a = made(c, c.heavy);
    auto b = made(c, c.heavy);
    auto two = both(x);
    std::vector<float> one = x;
    for (size_t at = 0; at < x.size(); at += 512) {
      a->process(two.l.data() + at, two.r.data() + at, 512, {});
      // Both pointers are the same. A device that stored its left result before reading the right
      // input would take its own output for input, and the result would part from the one with two
      // buffers.
      b->process(one.data() + at, one.data() + at, 512, {});
    }
    EXPECT_EQ(one, two.l) << c.id;
  }
}

}  // namespace
