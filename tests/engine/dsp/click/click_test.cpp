/*
 * Checks the metronome device two ways: through the static finder that turns a subdivision, a
 * transport context and a frame position into the next click, and through the audio and meters of
 * process. The helper ticks walks the grid by asking again from just past the click it found; run
 * feeds blocks of 512 and moves the transport position on itself. Click kinds are 0 for the first
 * beat of a bar, 1 for another beat and 2 for a subdivision between beats. Meter word 0 reports
 * the kind of the latest click and word 1 its gain.
 */
#include "engine/dsp/click/click.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/tempo/tempo_map.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::click::Click;
using dsp::click::Tick;
using testing_support::params;

constexpr double kRate = 48000.0;

// At the default 120 BPM a quarter note lasts 60 / 120 * 48000 = 24000 frames, the figure behind
// most positions expected below.
dsp::ProcessCtx playing(uint32_t num = 4, uint32_t den = 4, double tempo = 120.0) {
  dsp::ProcessCtx c;
  c.tempo = tempo;
  c.ts_num = num;
  c.ts_den = den;
  c.playing = true;
  return c;
}

// The first `count` clicks from position 0.
std::vector<Tick> ticks(uint32_t sub, const dsp::ProcessCtx& ctx, int count) {
  std::vector<Tick> out;
  uint64_t p = 0;
  for (int i = 0; i < count; ++i) {
    out.push_back(Click::tick_at_or_after(sub, ctx, p, kRate));
    // The finder counts a click exactly at the given position, so without the + 1 it would return
    // the same click again and again.
    p = out.back().position + 1;
  }
  return out;
}

std::unique_ptr<Click> make(const dsp::ParamMap& m = {}) {
  auto c = std::make_unique<Click>();
  c->prepare(512, float(kRate));
  c->set_params(m);
  return c;
}

float meter(const Click& c, int w) { return c.tap()->load(w); }

// Runs `frames` frames from `position` in blocks of 512 onto buffers that start at `start`.
testing_support::Stereo run(Click& c, dsp::ProcessCtx ctx, size_t frames, float start = 0.0f) {
  testing_support::Stereo s{std::vector<float>(frames, start), std::vector<float>(frames, start)};
  for (size_t at = 0; at < frames; at += 512) {
    const uint32_t n = uint32_t(std::min<size_t>(512, frames - at));
    c.process(s.l.data() + at, s.r.data() + at, n, ctx);
    ctx.position += n;
  }
  return s;
}

TEST(Click, BeatsInFourFourAndEighthsInSeventeenEight) {
  const auto four = ticks(1, playing(), 5);
  const uint64_t at[] = {0, 24000, 48000, 72000, 96000};
  const uint8_t kinds[] = {0, 1, 1, 1, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(four[i].position, at[i]) << i;
    EXPECT_EQ(four[i].kind, kinds[i]) << i;
  }
  // The tempo counts quarter notes while the beat follows the denominator, so a beat in 17/8 lasts
  // 24000 * 4 / 8 = 12000 frames. Thirty-five clicks span two bars of 17 and the first beat of a
  // third.
  const auto odd = ticks(1, playing(17, 8), 35);
  for (int i = 0; i < 35; ++i) {
    EXPECT_EQ(odd[i].position, uint64_t(i) * 12000u) << i;  // an eighth at 120 BPM
    EXPECT_EQ(odd[i].kind, i % 17 == 0 ? 0 : 1) << i;
  }
  // A tempo map of the same tempo and meter gives the same grid.
  const tempo::TempoMap map(120.0);
  dsp::ProcessCtx mapped = playing();
  mapped.tempo_map = &map;
  const auto with_map = ticks(2, mapped, 9);
  const auto without = ticks(2, playing(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(with_map[i].position, without[i].position) << i;
    EXPECT_EQ(with_map[i].kind, without[i].kind) << i;
  }
}

TEST(Click, SubdivisionsOfTwoGiveEightPerBarEightDecibelsDown) {
  const auto t = ticks(2, playing(), 9);
  const uint8_t kinds[] = {0, 2, 1, 2, 1, 2, 1, 2, 0};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(t[i].position, uint64_t(i) * 12000u);
    EXPECT_EQ(t[i].kind, kinds[i]) << i;
  }
  auto c = make(params({{"subdivision", 2}}));
  // Frame 12000 is the last one rendered; with one frame fewer the meters would still show the bar
  // click.
  run(*c, playing(), 12001);  // the bar click, then the subdivision at 12000
  EXPECT_EQ(meter(*c, 0), 2.0f);
  // The factors are -8 dB for a subdivision and the default level of -6 dB, together -14 dB or
  // about 0.2.
  EXPECT_NEAR(meter(*c, 1), 0.39810717f * 0.50118723f, 1e-6);
}

TEST(Click, AccentGainsAndTheAccentSwitch) {
  auto c = make();
  run(*c, playing(), 100);
  EXPECT_EQ(meter(*c, 0), 0.0f);
  EXPECT_NEAR(meter(*c, 1), 1.0f, 1e-4);  // -6 dB level + 6 dB accent
  EXPECT_EQ(c->voice(0).frequency, 1600.0f);

  auto plain = make(params({{"accent", 0}}));
  // 26000 frames take in the second beat at 24000 plus 2000 frames, enough to compare its whole
  // 1440-frame click with the first one.
  const auto out = run(*plain, playing(), 26000);
  EXPECT_EQ(meter(*plain, 0), 1.0f);
  for (size_t i = 0; i < 1440; ++i) ASSERT_EQ(out.l[i], out.l[24000 + i]) << i;  // the bar sounds like a beat
  auto first = make(params({{"accent", 0}}));
  run(*first, playing(), 100);
  EXPECT_EQ(meter(*first, 0), 0.0f);  // still reported as the bar's first beat
  EXPECT_NEAR(meter(*first, 1), 0.50118723f, 1e-6);
  EXPECT_EQ(first->voice(0).frequency, 1000.0f);
}

TEST(Click, LengthsBySound) {
  // At 48 kHz these are 30, 60, 20 and 250 ms.
  const uint32_t lengths[] = {1440, 2880, 960, 12000};
  for (int s = 0; s < 4; ++s) {
    auto c = make(params({{"sound", double(s)}}));
    // Longer than the longest sound (12000 frames) but short of the second beat at 24000, so
    // whatever follows the first click must be exact silence.
    const auto out = run(*c, playing(), 16000);
    EXPECT_EQ(c->voice(0).length, lengths[s]) << s;
    EXPECT_GT(testing_support::peak(out.l, 0, lengths[s]), 0.05) << s;
    for (size_t i = lengths[s]; i < out.l.size(); ++i) ASSERT_EQ(out.l[i], 0.0f) << s << " at " << i;
    EXPECT_EQ(out.l, out.r);
  }
}

TEST(Click, FindsTheNextClickOrTheOneItIsOn) {
  const dsp::ProcessCtx ctx = playing();
  EXPECT_EQ(Click::tick_at_or_after(1, ctx, 12000, kRate).position, 24000u);
  EXPECT_EQ(Click::tick_at_or_after(1, ctx, 24000, kRate).position, 24000u);
  EXPECT_EQ(Click::tick_at_or_after(1, ctx, 24001, kRate).position, 48000u);
  EXPECT_EQ(Click::tick_at_or_after(1, ctx, 1, kRate).kind, 1);
}

TEST(Click, ATempoThatIsNotANumberCountsAsOneBeatPerMinute) {
  for (double tempo : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 0.0}) {
    // The search starts at 1 to step over the click at 0. At one beat per minute the next beat is
    // 60 s away, 2880000 frames, and being the second beat of the bar it has kind 1.
    const Tick t = Click::tick_at_or_after(1, playing(4, 4, tempo), 1, kRate);
    EXPECT_EQ(t.position, uint64_t(60 * 48000)) << tempo;
    EXPECT_EQ(t.kind, 1) << tempo;
  }
}

TEST(Click, StoppingEndsNewClicksAndLetsTheSoundingOneFinish) {
  // Sound 3 lasts 12000 frames, so it is still ringing when the transport stops at frame 512.
  auto stopped = make(params({{"sound", 3}}));
  auto going = make(params({{"sound", 3}}));
  dsp::ProcessCtx ctx = playing();
  const auto a = run(*going, ctx, 512);
  const auto b = run(*stopped, ctx, 512);
  EXPECT_EQ(a.l, b.l);
  ctx.position = 512;
  ctx.playing = false;
  const auto tail = run(*stopped, ctx, 48000);
  EXPECT_GT(testing_support::peak(tail.l, 0, 11000), 0.01);
  // The tail starts 512 frames into the sound, so the sound ends at index 12000 - 512 = 11488. The
  // tail also runs past the beats at 24000 and 48000, where a click would show if stopping did not
  // hold.
  for (size_t i = 12000 - 512; i < tail.l.size(); ++i) ASSERT_EQ(tail.l[i], 0.0f) << i;  // no click at 24000
}

TEST(Click, ProcessAddsToTheBuffers) {
  auto quiet = make();
  // A default context is not playing, so process must leave the 0.25 already in the buffers
  // untouched.
  const auto held = run(*quiet, dsp::ProcessCtx{}, 1000, 0.25f);
  for (float v : held.l) ASSERT_EQ(v, 0.25f);
  auto a = make(), b = make();
  const auto on_zero = run(*a, playing(), 2000, 0.0f);
  const auto on_quarter = run(*b, playing(), 2000, 0.25f);
  for (size_t i = 0; i < 2000; ++i) ASSERT_FLOAT_EQ(on_quarter.l[i], on_zero.l[i] + 0.25f) << i;
}

TEST(Click, ResetReplaysAlikeAndNothingAllocates) {
  auto c = make(params({{"sound", 2}, {"subdivision", 3}}));
  const auto first = run(*c, playing(), 30000);
  c->reset();
  const auto again = run(*c, playing(), 30000);
  EXPECT_EQ(first.l, again.l);
  std::vector<float> l(512), r(512);
  const dsp::ParamMap m = testing_support::defaults_with("click", params({{"sound", 1}}));
  // Counting starts here, so the buffers and the parameter map are built beforehand. The 200
  // blocks cover 102400 frames, so clicks also start at later beats while allocations are being
  // counted, not just at position 0.
  testing_support::AllocCounter counter;
  dsp::ProcessCtx ctx = playing();
  for (int i = 0; i < 200; ++i, ctx.position += 512) {
    c->set_params(m);
    c->process(l.data(), r.data(), 512, ctx);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(Click, RecordIsAnInstrumentWithoutAPlugInRow) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("click");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Click");
  EXPECT_TRUE(info->instrument);
  EXPECT_FALSE(info->plugin.has_value());
  EXPECT_EQ(info->params.size(), 5u);
  EXPECT_EQ(info->params[4].name, "level_db");
}

}  // namespace
