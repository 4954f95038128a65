/*
 * Drives the echo with impulses, noise and silence and checks where repeats land, how loud they
 * are and what the device reports about itself. Most tests build a prepared echo with make, pass a
 * signal through run, then read the returned samples, the meter words in the tap or accessors such
 * as crossfade and colour. The echo keeps its state between runs, so tests of changing settings
 * call set_params on a running one and continue. Some results are compared with the separate
 * repeat model, which has to agree with the audio.
 */
#include "engine/dsp/echo/echo.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/dsp/echo/family.h"
#include "engine/dsp/echo/repeats.h"
#include "engine/dsp/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::echo::Echo;
using testing_support::defaults_with;
using testing_support::params;
using testing_support::Stereo;

constexpr float kRate = 48000.0f;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lays the overrides over the defaults and sets them before prepare, so the echo starts at these
// values instead of moving towards them. Blocks passed to it later stay within the 512 frames
// prepared here.
std::unique_ptr<Echo> make(const ParamMap& overrides) {
  auto e = std::make_unique<Echo>();
  e->set_params(defaults_with("delay", overrides));
  e->prepare(512, kRate);
  return e;
}

// Meter words hold the bits of a float, hence the bit_cast. The tests read word 0 as the delay
// time in seconds, 1 as the decibels taken off by ducking, 2 as the wobble phase and 3 as the
// swing, where a feel of 33 reads 0.33.
float meter(const Echo& e, int word) { return std::bit_cast<float>(e.tap()->meters[word].load()); }

// Takes the signal by value, overwrites that copy block by block and returns it, so the caller's
// input stays intact for comparison. The echo's state carries on from one call to the next.
Stereo run(Echo& e, Stereo in, uint32_t block = 256, double tempo = 120.0) {
  dsp::ProcessCtx ctx;
  ctx.tempo = tempo;
  testing_support::process_blocks(e, in.l.data(), in.r.data(), in.size(), block, ctx);
  return in;
}

Stereo silence(size_t n) { return {std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)}; }
Stereo noise(size_t n, double amp = 0.4) { return {testing_support::noise(n, 31, amp), testing_support::noise(n, 32, amp)}; }
Stereo left_impulse(size_t n) { return {testing_support::impulse(n), std::vector<float>(n, 0.0f)}; }

// The frame of the largest magnitude in [from, to).
size_t loudest(const std::vector<float>& x, size_t from, size_t to) {
  // The comparison below is strict, so the earliest of equal peaks wins, and an empty range gives
  // back from.
  size_t at = from;
  for (size_t i = from; i < to; ++i)
    if (std::fabs(x[i]) > std::fabs(x[at])) at = i;
  return at;
}

// Open loop filters, so that repeats keep their shape.
ParamMap open(ParamMap m) {
  m["low_cut"] = 20.0;
  m["high_cut"] = 20000.0;
  // Full wet leaves the dry impulse out of the output, so what is found there is repeats. These
  // three values replace any the caller put in the map.
  m["mix"] = 1.0;
  return m;
}

TEST(EchoDelay, IsTheDelayRow) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("delay");
  ASSERT_NE(info, nullptr);
  // Compares addresses: the registry has to hand out the very same row, not an equal copy.
  EXPECT_EQ(info, &dsp::echo::delay_device());
  EXPECT_EQ(info->name, "Delay");
  const char* names[] = {"time_ms", "sync",  "feedback",   "ping_pong", "low_cut", "high_cut", "mix",
                         "style",   "feel",  "saturation", "wobble",    "duck",    "width",    "heads"};
  // The count is asserted first because the loop indexes 14 rows. Position matters as well as
  // name, since each row is compared with the name at its own index.
  ASSERT_EQ(info->params.size(), 14u);
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Dlay");
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
  EXPECT_FALSE(info->plugin->sidechain);
  EXPECT_EQ(dsp::create("delay")->latency(), 0u);
}

// The chunked repeats give exactly what the per-sample evaluation gave: its renders of these
// cases (a second of noise, a second of silence, the later map from frame 20000 on) hashed to
// these values, at blocks of one frame up to 1024 and with delays shorter than a chunk.
TEST(EchoDelay, RendersExactlyAsThePerSampleEvaluationDid) {
  struct Case {
    const char* name;
    // Both maps are laid over the defaults, not over each other. A parameter named in first but
    // not in later goes back to its default at the switch, as mix does in the last case.
    ParamMap first, later;
    uint32_t block;
    uint64_t hash;
  };
  const Case cases[] = {
      {"digital", {}, {}, 1024, 0x3d2754fa080a64c3ull},
      {"tape", {{"style", 1}}, {{"style", 1}, {"feedback", 0.8}}, 333, 0xf037f057cf51c5ebull},
      {"analog, swing, width", {{"style", 2}, {"feel", 33}, {"width", 0.4}},
       {{"style", 2}, {"feel", -20}, {"width", 1.7}, {"mix", 0.9}}, 256, 0x77977badecd5acd3ull},
      {"digital, small glide then crossfade", {{"time_ms", 5}}, {{"time_ms", 5.1}}, 100, 0x686fd533c621c73dull},
      {"digital, crossfade", {{"time_ms", 120}}, {{"time_ms", 900}, {"high_cut", 2000}, {"low_cut", 400}}, 512,
       0x5029de85594a8db9ull},
      {"ping-pong, wobble, drive, duck", {{"style", 4}, {"wobble", 0.5}},
       {{"style", 4}, {"wobble", 0.5}, {"saturation", 0.6}, {"duck", 0.7}}, 700, 0x655df975d005a216ull},
      {"digital, moves, single frames", {{"width", 0.6}}, {{"feedback", 0.6}, {"mix", 0.5}, {"width", 1}}, 1,
       0x7248d40ba8675a9dull},
      {"digital, moves, 64", {}, {{"feedback", 0.2}, {"mix", 0.8}, {"width", 1.4}, {"time_ms", 40}}, 64,
       0x0571433d3402892full},
      {"tape, moves, single frames", {{"style", 1}, {"time_ms", 3}}, {{"style", 1}, {"feedback", 0.7}, {"width", 0.5}},
       1, 0x91695627429c87c9ull},
      {"tape, moves, 64", {{"style", 1}}, {{"style", 1}, {"time_ms", 200}, {"mix", 1}}, 64, 0x89879735872e7c9aull},
      {"digital, moves, 333", {{"mix", 0.7}}, {{"feedback", 0.9}, {"width", 2}, {"low_cut", 900}}, 333,
       0x7da22cbf03e120ceull},
  };
  const auto* info = dsp::builtin_info("delay");
  // Every vector target this processor runs, each against the same hashes.
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // Limits Highway's dispatch to this one target, so the same cases run through each vector
    // version in turn.
    hwy::SetSupportedTargetsForTest(target);
    for (const Case& c : cases) {
      Echo e;
      // q copies p while p still holds plain defaults, so the overrides from first do not leak
      // into the later map.
      ParamMap p = dsp::defaults_of(info->params), q = p;
      for (const auto& [k, v] : c.first) p[k] = v;
      for (const auto& [k, v] : c.later) q[k] = v;
      e.set_params(p);
      e.prepare(1024, kRate);
      std::vector<float> l = testing_support::noise(96000, 41, 0.4), r = testing_support::noise(96000, 42, 0.4);
      std::fill(l.begin() + 48000, l.end(), 0.0f);
      std::fill(r.begin() + 48000, r.end(), 0.0f);
      for (size_t i = 0; i < l.size(); i += c.block) {
        // Switches at the start of the block that contains frame 20000, which can be a little
        // earlier. With blocks of 333, 20000 / 333 is 60 and the switch falls on frame 19980; with
        // 1024 it falls on 19456. The hashes depend on this.
        if (i / c.block == 20000 / c.block) e.set_params(q);
        // The last block may be short: 96000 frames in blocks of 1024 leave 768.
        const uint32_t m = uint32_t(std::min<size_t>(c.block, l.size() - i));
        dsp::ProcessCtx ctx;
        ctx.position = i;
        e.process(l.data() + i, r.data() + i, m, ctx);
      }
      EXPECT_EQ(testing_support::bits_hash(l, r), c.hash) << c.name << " on " << hwy::TargetName(target);
    }
  }
  // Zero gives Highway back its normal detection; otherwise later tests in this process would stay
  // on the last target tried.
  hwy::SetSupportedTargetsForTest(0);
}

// Skips make on purpose, as that would prepare the echo. Full wet and a style other than the
// default would make any processing show.
TEST(EchoDelay, PassesAudioUntouchedUntilPrepared) {
  Echo e;
  e.set_params(defaults_with("delay", params({{"mix", 1.0}, {"style", 1.0}})));
  const Stereo in = noise(4096);
  const Stereo out = run(e, in);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
}

TEST(EchoDelay, TheTimeAndItsLimits) {
  // The delay line holds 4.5 s, 216000 frames. The longest time allowed is (216000 - 2) / 1.5
  // frames, just under 3 s, or a third of the line, just under 1.5 s, when the third space echo
  // head is in use. Heads 1+2 at 2 s reach back 4 s, which fits, so that time stays uncut.
  const double line = 4.5 * 48000.0;
  const struct {
    const char* what;
    ParamMap map;
    double tempo, seconds;
  } cases[] = {
      {"sync 0.5 at 120 BPM", params({{"sync", 0.5}}), 120.0, 0.25},
      {"sync 4 at 20 BPM", params({{"sync", 4.0}}), 20.0, (line - 2.0) / 1.5 / 48000.0},
      {"tempo 0", params({{"sync", 1.0}}), 0.0, (line - 2.0) / 1.5 / 48000.0},
      {"tempo -5", params({{"sync", 1.0}}), -5.0, (line - 2.0) / 1.5 / 48000.0},
      {"tempo not a number", params({{"sync", 1.0}}), kNaN, (line - 2.0) / 1.5 / 48000.0},
      {"sync 0.001 at tempo 0: 60 ms, as the repeat model says", params({{"sync", 0.001}}), 0.0, 0.06},
      {"space echo 1+2+3", params({{"style", 3.0}, {"heads", 6.0}, {"time_ms", 2000.0}}), 120.0,
       (line - 2.0) / 3.0 / 48000.0},
      {"space echo 2+3", params({{"style", 3.0}, {"heads", 4.0}, {"time_ms", 2000.0}}), 120.0,
       (line - 2.0) / 3.0 / 48000.0},
      {"space echo 1+2", params({{"style", 3.0}, {"heads", 3.0}, {"time_ms", 2000.0}}), 120.0, 2.0},
      {"free", params({{"time_ms", 2000.0}}), 120.0, 2.0},
  };
  for (const auto& c : cases) {
    auto e = make(c.map);
    EXPECT_EQ(e->line_length(), size_t(line));
    const Stereo out = run(*e, noise(4096), 256, c.tempo);
    EXPECT_NEAR(meter(*e, 0), c.seconds, 1e-5) << c.what;
    EXPECT_TRUE(testing_support::all_clean(out.l) && testing_support::all_clean(out.r)) << c.what;
    // Picks out the sync 0.001 row. A sync of 0.001 lasting 60 ms means that tempo 0 is treated as
    // 1 BPM. The tempo is tested first because at() throws for a map without sync, so a new row
    // with tempo 0 needs a sync entry.
    if (c.tempo == 0.0 && c.map.at("sync") < 0.01) {
      const ParamMap m = defaults_with("delay", c.map);
      EXPECT_NEAR(dsp::echo::repeats(&m, c.tempo, 10.0).at(0).time, c.seconds, 1e-9);
    }
  }
}

TEST(EchoDelay, SpaceEchoHeadsSoundAtMinus477DbAndOnlyTheLastFeedsBack) {
  auto e = make(open(params({{"style", 3.0}, {"heads", 6.0}, {"time_ms", 100.0}, {"feedback", 0.5}})));
  const Stereo out = run(*e, left_impulse(24000));
  // Three heads share the level at equal power: 1 / sqrt(3) is about 0.577, or -4.77 dB.
  const float head = 1.0f / std::sqrt(3.0f);
  // 100 ms is 4800 frames at 48 kHz, and the heads sit at one, two and three times that.
  for (size_t at : {4800u, 9600u, 14400u}) {
    EXPECT_NEAR(out.l[at], head, 1e-6f) << at;
    EXPECT_NEAR(testing_support::to_db(out.l[at]), -4.77, 0.01) << at;
  }
  // Nothing between the heads of the first cycle: heads 1 and 2 did not feed back.
  EXPECT_EQ(testing_support::peak(out.l, 1, 4800), 0.0);
  EXPECT_EQ(testing_support::peak(out.l, 4801, 9600), 0.0);
  EXPECT_EQ(testing_support::peak(out.l, 9601, 14400), 0.0);
  EXPECT_EQ(testing_support::peak(out.l, 14401, 19150), 0.0);
  // The next cycle starts 4800 after the third head, half as loud and through the colour low-pass.
  const size_t next = loudest(out.l, 19000, 19400);
  // The third head's output at 14400 goes back into the line and reaches the first head 4800
  // frames later, at 19200. The low-pass spreads the pulse, so its peak may move a few frames and
  // has to stay below the plain feedback gain of 0.5.
  EXPECT_NEAR(double(next), 19200.0, 3.0);
  EXPECT_LT(std::fabs(out.l[next]), 0.5f * head);
  EXPECT_GT(std::fabs(out.l[next]), 0.05f * head);
  EXPECT_EQ(testing_support::peak(out.r), 0.0);
}

TEST(EchoDelay, PingPongIsStyle4OrTheSwitchButNeverSpaceEcho) {
  const struct {
    double style, ping;
    bool pongs;
  } cases[] = {{3.0, 1.0, false}, {4.0, 0.0, true}, {0.0, 1.0, true}, {1.0, 1.0, true}, {0.0, 0.0, false}};
  // A left-only impulse shows the crossing: it should sound left at 4800, right at 9600 and left
  // at 14400. The search windows meet halfway between repeats, at 7200 and 12000. Without
  // ping-pong the right channel stays exactly silent.
  for (const auto& c : cases) {
    auto e = make(open(params({{"style", c.style}, {"ping_pong", c.ping}, {"time_ms", 100.0}, {"feedback", 0.5}})));
    const Stereo out = run(*e, left_impulse(24000));
    if (c.pongs) {
      // Later repeats pass the loop's filters (tape adds its colour): a few samples late.
      EXPECT_EQ(loudest(out.l, 1, 7200), 4800u) << c.style;
      EXPECT_NEAR(double(loudest(out.r, 7200, 12000)), 9600.0, 8.0) << c.style;
      EXPECT_NEAR(double(loudest(out.l, 12000, 16800)), 14400.0, 8.0) << c.style;
      EXPECT_LT(testing_support::peak(out.r, 1, 7200), 1e-6) << c.style;
      EXPECT_LT(testing_support::peak(out.l, 7200, 12000), 1e-6) << c.style;
    } else {
      EXPECT_EQ(testing_support::peak(out.r), 0.0) << c.style;
    }
  }
}

TEST(EchoDelay, DigitalGlidesSmallChangesAndCrossfadesLargeOnes) {
  auto e = make(params({{"time_ms", 350.0}}));
  run(*e, noise(4096));
  EXPECT_FLOAT_EQ(meter(*e, 0), 0.35f);
  e->set_params(defaults_with("delay", params({{"time_ms", 360.0}})));
  run(*e, noise(256));
  // A crossfade of 1 means that none is running, so the 10 ms change has to be a glide. After 256
  // frames the time has left 350 ms without reaching 360.
  EXPECT_EQ(e->crossfade(), 1.0f);
  EXPECT_GT(meter(*e, 0), 0.3501f);
  EXPECT_LT(meter(*e, 0), 0.359f);
  run(*e, noise(48000));
  EXPECT_NEAR(meter(*e, 0), 0.36f, 1e-4f);

  e->set_params(defaults_with("delay", params({{"time_ms", 500.0}})));
  const Stereo in = noise(3000);
  int frames = 0;
  // The idle value is also 1, so the first frame has to be processed before the value can end the
  // loop. The bound of 3000 keeps the index inside the input if the fade never finishes.
  for (; frames < 3000 && (frames == 0 || e->crossfade() < 1.0f); ++frames) {
    float l = in.l[size_t(frames)], r = in.r[size_t(frames)];
    e->process(&l, &r, 1, dsp::ProcessCtx{});
    if (frames == 0) {
      // Unlike in a glide, the reported time jumps to the new value on the first frame of the
      // fade.
      EXPECT_FLOAT_EQ(meter(*e, 0), 0.5f);
    }
  }
  // The fade lasts 2400 frames, 50 ms at 48 kHz.
  EXPECT_NEAR(frames, 2400, 1);
}

TEST(EchoDelay, FeedbackZeroGivesOneRepeatAndLeavesLineBSilent) {
  auto e = make(params({{"feedback", 0.0}, {"mix", 1.0}}));
  const Stereo in{testing_support::impulse(60000), testing_support::impulse(60000)};
  const Stereo out = run(*e, in);
  // The default time of 350 ms is 16800 frames. At full wet the single repeat comes back at unit
  // gain, with exact zeros before and after it.
  EXPECT_FLOAT_EQ(out.l[16800], 1.0f);
  EXPECT_EQ(testing_support::peak(out.l, 0, 16800), 0.0);
  EXPECT_EQ(testing_support::peak(out.l, 16801), 0.0);
  EXPECT_EQ(testing_support::peak(out.r, 16801), 0.0);
  // Exactly zero, not merely small: without feedback no signal may enter these lines.
  EXPECT_EQ(e->line_peak(1), 0.0f);
  EXPECT_EQ(e->line_peak(3), 0.0f);
}

TEST(EchoDelay, WidthZeroIsMonoAndOneLeavesTheWetAsItIs) {
  const Stereo in = noise(30000);
  auto mono = make(params({{"width", 0.0}, {"mix", 1.0}, {"time_ms", 50.0}}));
  const Stereo m = run(*mono, in);
  EXPECT_EQ(m.l, m.r);
  // Two silent channels would also be equal, so this makes sure that there is a signal to compare.
  EXPECT_GT(testing_support::peak(m.l), 0.05);

  auto one = make(params({{"width", 1.0}, {"mix", 1.0}, {"time_ms", 50.0}}));
  // 1.000009 is distinct from 1 even as a float, so bit-equal output means that widths this close
  // to 1 skip the width stage. At 1.001 the stage has to act.
  auto near = make(params({{"width", 1.000009}, {"mix", 1.0}, {"time_ms", 50.0}}));
  auto wide = make(params({{"width", 1.001}, {"mix", 1.0}, {"time_ms", 50.0}}));
  const Stereo a = run(*one, in), b = run(*near, in), c = run(*wide, in);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  EXPECT_NE(a.l, c.l);
  // As it is: a left-only input leaves the right wet exactly silent.
  auto side = make(params({{"width", 1.0}, {"mix", 1.0}, {"time_ms", 50.0}}));
  const Stereo s = run(*side, Stereo{in.l, std::vector<float>(in.size(), 0.0f)});
  EXPECT_EQ(testing_support::peak(s.r), 0.0);
}

TEST(EchoDelay, SaturationAt00001BypassesTheDrive) {
  const Stereo in = noise(30000, 0.9);
  // At 20 ms a repeat falls every 960 frames, about 31 in the run, and with feedback at 0.9 even
  // slight drive has plenty of signal to act on.
  const ParamMap base = params({{"feedback", 0.9}, {"mix", 1.0}, {"time_ms", 20.0}});
  auto with = [&](double s) {
    ParamMap m = base;
    m["saturation"] = s;
    auto e = make(m);
    return run(*e, in);
  };
  const Stereo off = with(0.0), least = with(0.0001), some = with(0.001);
  EXPECT_EQ(off.l, least.l);
  EXPECT_EQ(off.r, least.r);
  EXPECT_NE(off.l, some.l);
}

TEST(EchoDelay, Feel33At300MsSwingsTheRepeatsWhereTheModelSaysTheyAre) {
  const ParamMap m = open(params({{"feel", 33.0}, {"time_ms", 300.0}, {"feedback", 0.5}}));
  auto e = make(m);
  const Stereo out = run(*e, left_impulse(60000));
  const ParamMap full = defaults_with("delay", m);
  // The model is asked for 1.25 s, the 60000 frames rendered above. A fifth repeat would fall at
  // 76752, hence four.
  const auto model = dsp::echo::repeats(&full, 120.0, 1.25);
  ASSERT_EQ(model.size(), 4u);
  // 300 ms is 14400 frames. Feel 33 delays the odd repeats by 33 percent of that: the first falls
  // at 14400 x 1.33 = 19152, the second stays at 28800, and the pattern then repeats 28800 frames
  // later.
  const size_t want[] = {19152, 28800, 47952, 57600};
  for (size_t n = 0; n < 4; ++n) {
    EXPECT_NEAR(model[n].time * 48000.0, double(want[n]), 0.01) << n;
    // The window of 2000 frames either side is well under the smallest gap of 9648, so a
    // neighbouring repeat cannot be picked up.
    const size_t at = loudest(out.l, want[n] - 2000, std::min<size_t>(want[n] + 2000, 60000));
    EXPECT_NEAR(double(at), double(want[n]), 1.0) << n;
  }
  EXPECT_NEAR(meter(*e, 3), 0.33f, 1e-6f);
}

TEST(EchoDelay, StylesColourTheLoopAsTheModelSays) {
  // Styles 0 and 4 report 0 Hz. Style 2 is listed twice because its cutoff depends on the delay
  // time and drops as the time grows.
  const struct {
    double style, ms;
    float hz;
  } cases[] = {{0, 350, 0.0f}, {1, 350, 5200.0f}, {2, 100, 4427.19f}, {2, 1000, 1500.0f}, {3, 350, 4200.0f},
               {4, 350, 0.0f}};
  for (const auto& c : cases) {
    auto e = make(params({{"style", c.style}, {"time_ms", c.ms}}));
    run(*e, noise(512));
    EXPECT_NEAR(e->colour(), c.hz, 0.05f) << c.style << " " << c.ms;
  }
}

TEST(EchoDelay, DuckTakesUpTo24DbOffTheWetOfALoudInput) {
  auto e = make(params({{"duck", 1.0}, {"mix", 1.0}}));
  run(*e, noise(48000, 0.5));
  EXPECT_NEAR(meter(*e, 1), 24.0f, 0.1f);
  // Three seconds of silence give the ducking time to let go; the meter has to come back to nearly
  // 0 dB.
  run(*e, silence(144000));
  EXPECT_LT(meter(*e, 1), 0.01f);
  auto off = make(params({{"duck", 0.0}}));
  run(*off, noise(48000, 0.5));
  EXPECT_EQ(meter(*off, 1), 0.0f);
}

TEST(EchoDelay, WobbleMovesTheWowPhase) {
  auto e = make(params({{"wobble", 1.0}}));
  run(*e, noise(48000));
  // This value belongs to a run of one second. The phase advances with the frames processed, so
  // another length needs another number.
  EXPECT_NEAR(meter(*e, 2), 0.55f, 1e-3f);
  auto still = make(params({{"wobble", 0.0}}));
  run(*still, noise(48000));
  // At zero wobble the phase has to stand still, not run on unheard.
  EXPECT_EQ(meter(*still, 2), 0.0f);
}

TEST(EchoDelay, ResetGivesTheSameOutputInEveryStyle) {
  for (double style : {0.0, 1.0, 2.0, 3.0, 4.0}) {
    auto e = make(params({{"style", style}, {"feedback", 0.8}, {"wobble", 0.5}, {"duck", 0.5}, {"time_ms", 120.0}}));
    const Stereo in = noise(20000);
    run(*e, noise(40000, 0.9));
    // The time changes from 120 to 400 ms and reset follows before any audio, so reset has to
    // settle the pending change. If a glide or crossfade were left over, the first run would
    // differ from the second, which starts with 400 ms already in force.
    e->set_params(defaults_with(
        "delay", params({{"style", style}, {"feedback", 0.8}, {"wobble", 0.5}, {"duck", 0.5}, {"time_ms", 400.0}})));
    e->reset();
    const Stereo first = run(*e, in);
    // Fills the lines with other material, so that the second reset has something to clear.
    run(*e, noise(30000, 0.2));
    e->reset();
    const Stereo second = run(*e, in);
    EXPECT_EQ(first.l, second.l) << style;
    EXPECT_EQ(first.r, second.r) << style;
  }
}

TEST(EchoDelay, ProcessAndSetParamsAllocateNothing) {
  auto e = make(params({}));
  const ParamMap next = defaults_with("delay", params({{"style", 2.0}, {"time_ms", 900.0}, {"sync", 0.5}}));
  Stereo in = noise(4096);
  testing_support::AllocCounter count;
  // The map was built before the counter began. Style, time and sync all change here, so the
  // transition to the new settings runs inside the counted stretch, and so does the empty map
  // passed after it.
  e->set_params(next);
  testing_support::process_blocks(*e, in.l.data(), in.r.data(), in.size(), 512);
  e->set_params({});
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
