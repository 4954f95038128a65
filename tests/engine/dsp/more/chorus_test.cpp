/*
 * Feeds noise, impulses and constants through a stereo chorus and checks the output against values
 * worked out by hand. `make` returns a processor with its rate and parameters set; `run_blocks` or
 * direct `process` calls then overwrite the left and right buffers, so a test that needs its input
 * keeps a copy. Impulses turn delays into sample positions, and the tap gives the modulator phase
 * (word 0) and the block peak (word 1). The last test compares whole renders by hash.
 */
#include "engine/dsp/more/chorus.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::more::Chorus;
using testing_support::run_blocks;

Chorus make(float rate, const dsp::ParamMap& map) { return testing_support::prepared_value<Chorus>(map, rate, 512); }

TEST(Chorus, WithoutDepthItIsHalfTheDryPlusTheDryDelayed576Samples) {
  // Depth 0 holds the delay still at 12 ms x 48 samples = 576. Mix 1.0 adds the whole delayed
  // signal but only halves the dry one.
  Chorus ch = make(48000, {{"depth_ms", 0.0}, {"delay_ms", 12.0}, {"mix", 1.0}, {"feedback", 0.0}});
  const auto xl = testing_support::noise(9600, 1, 0.5), xr = testing_support::noise(9600, 2, 0.5);
  auto l = xl, r = xr;
  run_blocks(ch, l, r, 500);
  for (size_t i = 0; i < l.size(); ++i) {
    const float dl = i >= 576 ? xl[i - 576] : 0.0f, dr = i >= 576 ? xr[i - 576] : 0.0f;
    ASSERT_NEAR(l[i], 0.5f * xl[i] + dl, 1e-4f) << i;
    ASSERT_NEAR(r[i], 0.5f * xr[i] + dr, 1e-4f) << i;
  }
}

TEST(Chorus, MixZeroIsTheDryInput) {
  Chorus ch = make(48000, {{"mix", 0.0}, {"feedback", 0.5}});
  const auto x = testing_support::noise(4800, 3, 0.5);
  auto l = x, r = x;
  run_blocks(ch, l, r);
  EXPECT_EQ(l, x);
  EXPECT_EQ(r, x);
}

TEST(Chorus, FeedbackEchoesFallByTheFeedback) {
  Chorus ch = make(48000, {{"depth_ms", 0.0}, {"delay_ms", 2.0}, {"mix", 1.0}, {"feedback", 0.9}});
  std::vector<float> l = testing_support::impulse(2000), r = l;
  run_blocks(ch, l, r);
  // 2 ms = 96 samples; the k-th echo carries 0.9^(k-1).
  EXPECT_NEAR(l[96], 1.0f, 1e-3f);
  EXPECT_NEAR(l[192], 0.9f, 1e-3f);
  EXPECT_NEAR(l[288], 0.81f, 1e-3f);
}

TEST(Chorus, TheModulatorsAreAQuarterCycleApart) {
  // At phase 0 the right channel's delay is at its longest (base + depth), the left at base.
  Chorus ch = make(48000, {{"rate_hz", 0.05}, {"depth_ms", 5.0}, {"delay_ms", 10.0}, {"mix", 1.0}});
  // At 0.05 Hz a cycle lasts 960000 samples. By sample 480 the left modulator has moved its delay
  // by only 240 * sin(2 pi * 0.0005) = 0.75 samples, inside the tolerance of 2 around 480 (10 ms).
  // The right stays near 720 (15 ms).
  std::vector<float> l = testing_support::impulse(2000), r = l;
  run_blocks(ch, l, r);
  auto loudest_after = [](const std::vector<float>& x) {
    // Sample 0 holds the halved dry impulse, so the search for the echo starts after it.
    size_t best = 1;
    for (size_t i = 1; i < x.size(); ++i)
      if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
  };
  EXPECT_NEAR(double(loudest_after(l)), 480.0, 2.0);
  EXPECT_NEAR(double(loudest_after(r)), 720.0, 2.0);
}

TEST(Chorus, BeforePrepareItPassesAndLeavesTheMetersAlone) {
  Chorus ch;
  // Mix 1.0 would halve the dry signal in a prepared chorus, so unchanged noise shows that the
  // block was passed through.
  ch.set_params({{"mix", 1.0}});
  const auto x = testing_support::noise(512, 4, 0.5);
  auto l = x, r = x;
  run_blocks(ch, l, r);
  EXPECT_EQ(l, x);
  EXPECT_EQ(ch.tap()->load(1), 0.0f);
}

TEST(Chorus, ALineTooShortForAnyDelayIsSafe) {
  // 15 Hz gives a one-sample line: N - 2 must not wrap around.
  for (float rate : {15.0f, 20.0f, 25.0f}) {
    Chorus ch = make(rate, {{"mix", 1.0}, {"delay_ms", 40.0}, {"depth_ms", 10.0}, {"feedback", 0.9}});
    std::vector<float> l = testing_support::noise(256, 5, 0.5), r = l;
    run_blocks(ch, l, r, 64);
    EXPECT_TRUE(testing_support::all_clean(l)) << rate;
    EXPECT_LE(testing_support::peak(l), 10.0) << rate;
  }
}

TEST(Chorus, MetersShowPhaseAndBlockPeak) {
  Chorus ch = make(48000, {{"rate_hz", 1.0}, {"mix", 0.0}});
  std::vector<float> l(12000, 0.25f), r(12000, -0.5f);
  run_blocks(ch, l, r, 12000);
  // 12000 frames at 1 Hz and 48 kHz are a quarter of a cycle, hence phase 0.25. The peak is the
  // larger magnitude of the two channels, here the right one's |-0.5|.
  EXPECT_NEAR(ch.tap()->load(0), 0.25f, 1e-3f);
  EXPECT_EQ(ch.tap()->load(1), 0.5f);
}

// The delay-line arithmetic gives exactly what the earlier evaluations (with std::fmod, then
// sample by sample) gave: their renders of these cases (noise, then silence; the later map from
// frame 20000 on, or half way in a shorter one) hashed to these values.
TEST(Chorus, RendersExactlyAsTheEarlierEvaluationDid) {
  struct Case {
    const char* name;
    dsp::ParamMap first, later;
    uint32_t block;
    float rate;
    uint64_t hash;
  };
  const Case cases[] = {
      {"defaults", {}, {}, 1024, 48000.0f, 0x2f10c33f91738a4eull},
      {"deep, fast, feedback, gliding delay and mix",
       {{"rate_hz", 4.5}, {"depth_ms", 9.0}, {"feedback", 0.7}},
       {{"rate_hz", 0.3}, {"depth_ms", 9.0}, {"delay_ms", 1.0}, {"mix", 1.0}, {"feedback", -0.6}}, 333, 44100.0f,
       0xc9e8bad016e389c3ull},
      {"longest delay, one-sample blocks", {{"delay_ms", 200.0}, {"depth_ms", 20.0}}, {}, 1, 96000.0f,
       0x7269cabc64881025ull},
      {"moves, 64-frame blocks", {{"feedback", 0.5}},
       {{"rate_hz", 3.0}, {"depth_ms", 6.0}, {"delay_ms", 20.0}, {"mix", 0.8}, {"feedback", 0.3}}, 64, 48000.0f,
       0xfcab13a9f18b7709ull},
      {"moves, one-frame blocks", {{"mix", 0.9}}, {{"rate_hz", 6.0}, {"delay_ms", 3.0}, {"feedback", 0.6}}, 1, 48000.0f,
       0xe4f2448aead0bbd2ull},
      {"delays of a few samples, feedback", {{"delay_ms", 1.0}, {"depth_ms", 0.8}, {"feedback", 0.8}},
       {{"delay_ms", 1.5}, {"depth_ms", 1.2}, {"rate_hz", 7.0}}, 333, 8000.0f, 0x66d5924a7b3f100bull},
      {"defaults, 1024-frame blocks, a glide from 20000 on", {}, {{"delay_ms", 30.0}, {"mix", 0.1}}, 1024, 96000.0f,
       0x10895d023114d82cull},
  };
  // Every vector target this processor runs, each against the same hashes.
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // Limits Highway's dispatch to this one target until the call with 0 after the loop lifts the
    // limit. The hash check is an EXPECT, so a mismatch does not skip that call.
    hwy::SetSupportedTargetsForTest(target);
    for (const Case& c : cases) {
      Chorus ch = make(c.rate, c.first);
      const size_t n = size_t(c.rate), later_at = std::min<size_t>(20000, n / 2);
      std::vector<float> l = testing_support::noise(n, 41, 0.4), r = testing_support::noise(n, 42, 0.4);
      // The silent second half brings the ringing out of the delay line and its feedback into the
      // hash.
      std::fill(l.begin() + long(n / 2), l.end(), 0.0f);
      std::fill(r.begin() + long(n / 2), r.end(), 0.0f);
      for (size_t i = 0; i < n; i += c.block) {
        // True for just one block, the one that holds frame `later_at`, and the map applies from
        // that block's start. With 1024-frame blocks, 20000 / 1024 = 19, so the change lands at
        // frame 19456; the hashes depend on this.
        if (i / c.block == later_at / c.block && !c.later.empty()) ch.set_params(c.later);
        const uint32_t m = uint32_t(std::min<size_t>(c.block, n - i));
        ch.process(l.data() + i, r.data() + i, m, {});
      }
      // The left channel's hash goes into the right's, so one value covers both.
      EXPECT_EQ(testing_support::bits_hash(r, testing_support::bits_hash(l)), c.hash)
          << c.name << " on " << hwy::TargetName(target);
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
