// What every device of this family owes the audio thread: silence decays to clean zeros, reset
// returns it to a fresh state, and neither process nor set_params allocates.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/dsp/builtin/reverb.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using testing_support::run_blocks;

struct Case {
  const char* name;
  std::function<std::unique_ptr<dsp::Processor>()> make;
  dsp::ParamMap params;  // busy settings: long tails, feedback, gain reduction
};

std::vector<Case> cases() {
  auto by_id = [](const char* id) { return [id] { return dsp::create(id); }; };
  return {
      {"limiter", by_id("limiter"), {{"gain_db", 18.0}, {"release_ms", 500.0}}},
      {"multiband", by_id("multiband"), {{"low_threshold_db", -40.0}, {"mid_ratio", 8.0}, {"high_gain_db", 6.0}}},
      {"imager", by_id("imager"), {{"width", 1.7}, {"mono_below", 150.0}, {"output_db", -3.0}}},
      // Depth 0: reset keeps the modulator phase, which a fresh chorus would not share.
      {"chorus", by_id("chorus"), {{"feedback", 0.9}, {"mix", 0.7}, {"depth_ms", 0.0}}},
      {"reverb", [] { return std::make_unique<dsp::builtin::Reverb>(); }, {{"size", 0.6}, {"damping", 0.0}, {"mix", 1.0}}},
      {"saturator", by_id("saturator"),
       {{"mode", 6}, {"drive_db", 30}, {"tilt_db", 6}, {"low_cut_hz", 200}, {"tone_hz", 5000}, {"oversample", 1}}},
      {"saturator soft", by_id("saturator"), {{"mode", 0}, {"drive_db", 12}, {"mix", 0.5}}},
      // Noise, wobble and magnetic at 0: reset keeps the generator and the modulator phases running.
      {"retro", by_id("retro"),
       {{"noise", 0}, {"wobble", 0}, {"magnetic", 0}, {"distort", 1}, {"digital", 0.5}, {"space", 1}, {"tone", 0.5}}},
      {"retro tape", by_id("retro"), {{"noise", 0}, {"wobble", 0}, {"magnetic", 0}, {"space", 1}, {"tone", -0.8}}},
      {"phaser", by_id("phaser"), {{"feedback", 0.9}, {"depth", 1.0}, {"mix", 1.0}}},
      {"flanger", by_id("flanger"), {{"feedback", 0.95}, {"through_zero", 1.0}, {"spread", 90.0}, {"mix", 1.0}}},
      {"tremolo", by_id("tremolo"), {{"depth", 1.0}, {"shape", 3.0}, {"phase", 180.0}}},
      {"delay", by_id("delay"), {{"feedback", 0.6}, {"style", 1.0}, {"wobble", 1.0}, {"saturation", 1.0}, {"duck", 1.0}}},
      {"delay space echo", by_id("delay"), {{"feedback", 0.7}, {"style", 3.0}, {"time_ms", 100.0}, {"mix", 1.0}}},
      {"halftime", by_id("halftime"), {{"length_beats", 1.0}, {"mode", 0.0}}},
      // Mix 1: reset keeps the wet gain, which a new device starts at 1.
      {"halftime tape stop", by_id("halftime"), {{"length_beats", 0.5}, {"mode", 3.0}}},
      {"resonance", by_id("resonance"), {{"depth_db", 18.0}, {"selectivity", 0.0}, {"sharpness", 0.0}, {"stereo", 1.0}}},
      // Drive 0, mix 1 and trim 0 dB: a new device glides from the defaults to its first map's
      // post stage, while reset puts it there at once (the post stage after a reset is tested
      // with the device).
      {"voice", by_id("voice"), {{"pitch", -12.0}, {"formant", 12.0}, {"mode", 1.0}, {"voice", 0.0}}},
      {"voice robot", by_id("voice"), {{"robot", 1.0}, {"pitch", 3.0}, {"quantize", 1.0}}},
      {"rider", by_id("rider"), {{"range_db", 18.0}, {"speed_ms", 40.0}}},
      {"rider no high-pass", by_id("rider"), {{"range_db", 12.0}, {"voice_only", 0.0}, {"target_db", -40.0}}},
  };
}

std::unique_ptr<dsp::Processor> ready(const Case& c) {
  auto p = c.make();
  p->prepare(512, 48000);
  p->set_params(c.params);
  return p;
}

TEST(DeviceHygiene, SilenceAfterABurstEndsInCleanZeros) {
  for (const Case& c : cases()) {
    auto p = ready(c);
    std::vector<float> l = testing_support::noise(24000, 1, 0.9), r = testing_support::noise(24000, 2, 0.9);
    run_blocks(*p, l, r, 512);
    // The reverb rings longest: after a minute of silence its tail lies below 1e-30.
    std::vector<float> sl(512), sr(512);
    for (int block = 0; block < 48000 * 60 / 512; ++block) {
      std::fill(sl.begin(), sl.end(), 0.0f);
      std::fill(sr.begin(), sr.end(), 0.0f);
      p->process(sl.data(), sr.data(), 512, dsp::ProcessCtx{});
      ASSERT_TRUE(testing_support::all_clean(sl) && testing_support::all_clean(sr)) << c.name << " block " << block;
    }
    for (size_t i = 0; i < sl.size(); ++i) {
      ASSERT_LT(std::fabs(sl[i]), 1e-30f) << c.name;
      ASSERT_LT(std::fabs(sr[i]), 1e-30f) << c.name;
    }
  }
}

TEST(DeviceHygiene, AfterResetItSoundsLikeANewDevice) {
  for (const Case& c : cases()) {
    auto used = ready(c);
    auto fresh = ready(c);
    // Busy audio up to the reset, so that every memory (the limiter's detector history too)
    // holds something a new device does not.
    std::vector<float> l = testing_support::noise(20000, 3, 0.9), r = testing_support::noise(20000, 4, 0.9);
    run_blocks(*used, l, r, 512);
    used->reset();
    const auto xl = testing_support::noise(12000, 5, 0.7), xr = testing_support::noise(12000, 6, 0.7);
    auto l1 = xl, r1 = xr, l2 = xl, r2 = xr;
    run_blocks(*used, l1, r1, 512);
    run_blocks(*fresh, l2, r2, 512);
    EXPECT_EQ(l1, l2) << c.name;
    EXPECT_EQ(r1, r2) << c.name;
  }
}

TEST(DeviceHygiene, ProcessAndSetParamsAllocateNothing) {
  for (const Case& c : cases()) {
    auto p = ready(c);
    std::vector<float> l = testing_support::noise(4096, 7, 0.9), r = testing_support::noise(4096, 8, 0.9);
    std::vector<float> key = testing_support::noise(512, 9, 0.9);
    dsp::ParamMap other = c.params;
    for (auto& [name, value] : other) value *= 0.5;
    testing_support::AllocCounter counter;
    for (size_t at = 0; at < l.size(); at += 512) {
      dsp::ProcessCtx ctx;
      ctx.sidechain = dsp::Sidechain{key, key};
      p->process(l.data() + at, r.data() + at, 512, ctx);
      p->set_params((at / 512) % 2 ? c.params : other);
      p->set_params({});
    }
    p->reset();
    EXPECT_EQ(counter.allocations(), 0u) << c.name;
    EXPECT_EQ(counter.frees(), 0u) << c.name;
  }
}

TEST(DeviceHygiene, RowsAndNamesAreInTheTable) {
  struct Row { const char* id; const char* name; size_t params; const char* first; };
  for (const Row row : {Row{"limiter", "Limiter", 3, "gain_db"}, Row{"multiband", "Multiband Compressor", 13, "low_freq"},
                        Row{"imager", "Stereo Imager", 3, "width"}, Row{"chorus", "Chorus", 5, "rate_hz"}}) {
    const dsp::BuiltinInfo* info = dsp::builtin_info(row.id);
    ASSERT_NE(info, nullptr) << row.id;
    EXPECT_EQ(info->name, row.name);
    EXPECT_EQ(info->params.size(), row.params) << row.id;
    EXPECT_EQ(info->params[0].name, row.first) << row.id;
    EXPECT_FALSE(info->instrument);
    EXPECT_NE(dsp::create(row.id), nullptr) << row.id;
  }
}

}  // namespace
