/*
 * Checks the tremolo and auto-pan device mainly by feeding it a constant 1, so that the output is
 * the gain itself and can be compared with the formula for each shape, depth, phase and mix.
 * `make` prepares a device and then sets its parameters, and `run` processes in blocks while
 * moving the song position forward, which the tempo-lock test relies on. Further tests cover the
 * smoothing coefficient, the registry row, silence, reset and allocations.
 */
#include "engine/dsp/modfx/tremolo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/dsp/modfx/family.h"
#include "engine/dsp/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::modfx::Tremolo;
using testing_support::defaults_with;
using testing_support::params;
using testing_support::Stereo;
namespace ts = testing_support;

constexpr float kRate = 48000.0f;

// Prepare comes first here because set_params computes the gain coefficient from the sample rate.
// In the other order the coefficient would belong to the earlier rate.
std::unique_ptr<Tremolo> make(const ParamMap& overrides, float rate = kRate) {
  auto t = std::make_unique<Tremolo>();
  t->prepare(512, rate);
  t->set_params(defaults_with("tremolo", overrides));
  return t;
}

// `ctx` is a copy whose position moves on by the frames processed, so the blocks of one run are
// continuous in the song. Another run starts again from the position it is given.
Stereo run(Tremolo& t, Stereo in, uint32_t block = 256, dsp::ProcessCtx ctx = {}) {
  for (size_t at = 0; at < in.size(); at += block) {
    const uint32_t n = uint32_t(std::min<size_t>(block, in.size() - at));
    t.process(in.l.data() + at, in.r.data() + at, n, ctx);
    ctx.position += n;
  }
  return in;
}

// A constant 1 on both sides: the output is the gain each side applies.
Stereo ones(size_t n) { return {std::vector<float>(n, 1.0f), std::vector<float>(n, 1.0f)}; }

Stereo noise(size_t n) { return {ts::noise(n, 41, 0.5), ts::noise(n, 42, 0.5)}; }

TEST(ModfxTremolo, IsTheTremoloRow) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("tremolo");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, &dsp::modfx::tremolo_device());
  EXPECT_EQ(info->name, "Tremolo / Auto-pan");
  const char* names[] = {"rate_hz", "sync", "depth", "shape", "phase", "smooth_ms", "mix"};
  ASSERT_EQ(info->params.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Trem");
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
  EXPECT_EQ(info->plugin->vst3_subcategory, "Fx|Modulation");
  EXPECT_EQ(dsp::create("tremolo")->latency(), 0u);
}

TEST(ModfxTremolo, FullDepthSquareFallsSilentEverySecondHalfCycle) {
  // 4 Hz: half cycles of 6000 samples; smooth_ms 0 is taken as 0.05 ms (2.4 samples), so 60 dB
  // down takes about 17 samples.
  auto t = make(params({{"shape", 2}, {"depth", 1.0}, {"smooth_ms", 0.0}}));
  const auto x = ts::sine(1000.0, kRate, 48000, 0.5);
  const Stereo out = run(*t, {x, x});
  for (size_t half = 0; half < 8; ++half) {
    // The first 24 samples of each half are skipped: ten time constants of 2.4 samples, which
    // leaves about e^-10 of the step, or -87 dB.
    const size_t from = half * 6000 + 24, to = (half + 1) * 6000;
    const double db = ts::to_db(ts::peak(out.l, from, to) / 0.5);
    // The square starts high, so even halves pass at full level and odd ones are silent.
    if (half % 2)
      EXPECT_LT(db, -60.0) << half;
    else
      EXPECT_NEAR(db, 0.0, 0.01) << half;
  }
}

TEST(ModfxTremolo, SmoothMsSetsTheGainsTimeConstant) {
  const struct {
    double smooth_ms;  // absent when negative
    float rate;
    double samples;
  } cases[] = {{2.0, 48000.0f, 96.0}, {0.0, 48000.0f, 2.4}, {0.01, 48000.0f, 2.4}, {-1.0, 48000.0f, 96.0},
               {2.0, 96000.0f, 192.0}, {20.0, 44100.0f, 882.0}};
  for (const auto& c : cases) {
    ParamMap m = defaults_with("tremolo");
    if (c.smooth_ms >= 0.0)
      m["smooth_ms"] = c.smooth_ms;
    else
      m.erase("smooth_ms");
    auto t = make({}, c.rate);
    t->set_params(m);
    EXPECT_NEAR(t->gain_coefficient(), 1.0 - std::exp(-1.0 / c.samples), 1e-6) << c.smooth_ms << " " << c.rate;
  }
  // The gain follows a square's edge with that time constant: e^-1 of the step is left after
  // 2 ms at smooth_ms 2.
  auto t = make(params({{"shape", 2}, {"depth", 1.0}, {"smooth_ms", 2.0}}));
  // The first 6000 frames are the high half of the 4 Hz square. The fall begins at frame 6000, so
  // frame 6096, the last one rendered, lies one time constant into it, near 0.37.
  const Stereo out = run(*t, ones(6000 + 96 + 1));
  EXPECT_NEAR(out.l[6000 + 96], std::exp(-1.0), 0.01);
  // A later prepare keeps the coefficient the last map gave; the next map recomputes it.
  t->prepare(512, 96000.0f);
  EXPECT_NEAR(t->gain_coefficient(), 1.0 - std::exp(-1.0 / 96.0), 1e-6);
  t->set_params(defaults_with("tremolo"));
  EXPECT_NEAR(t->gain_coefficient(), 1.0 - std::exp(-1.0 / 192.0), 1e-6);
}

TEST(ModfxTremolo, PhaseOneEightyIsAnAutoPan) {
  // Opposite sines: the two gains always sum to 2 - depth, and at depth 1 each side swings from
  // full level to silence while the other does the opposite.
  for (double depth : {1.0, 0.6}) {
    auto t = make(params({{"phase", 180.0}, {"depth", depth}, {"rate_hz", 2.0}}));
    const Stereo out = run(*t, ones(48000));
    float lo = 2.0f, hi = 0.0f;
    // The first 100 ms are left out, fifty time constants of 2 ms, so only the settled gain is
    // judged.
    for (size_t i = 4800; i < out.size(); ++i) {
      // The gain is 1 - depth x (0.5 - 0.5 x wave). With waves of opposite sign the wave terms
      // cancel, so at depth 0.6 the sides add up to 1.4 while each moves between 0.4 and 1.
      ASSERT_NEAR(out.l[i] + out.r[i], 2.0 - depth, 1e-4) << depth << " " << i;
      lo = std::min(lo, out.l[i]);
      hi = std::max(hi, out.l[i]);
    }
    EXPECT_NEAR(lo, 1.0 - depth, 0.005) << depth;
    EXPECT_NEAR(hi, 1.0, 0.005) << depth;
    EXPECT_NEAR(t->tap()->load(2) + t->tap()->load(3), 2.0 - depth, 1e-4) << depth;
  }
  // Phase 0: both sides alike.
  auto mono = make(params({{"depth", 1.0}}));
  const Stereo same = run(*mono, {ts::sine(300, kRate, 24000), ts::sine(300, kRate, 24000)});
  EXPECT_EQ(same.l, same.r);
}

TEST(ModfxTremolo, EachShapeGivesItsGainThroughTheCycle) {
  // Depth 0.5 at 1 Hz with the shortest smoothing: the gain 1 - depth x (0.5 - 0.5 x wave) an
  // eighth, three eighths, five and seven eighths into a cycle.
  const double r = std::sqrt(0.5);
  const struct {
    int shape;
    double wave[4];
  } cases[] = {{0, {-r, r, r, -r}}, {1, {-0.5, 0.5, 0.5, -0.5}}, {2, {1, 1, -1, -1}}, {3, {0.75, 0.25, -0.25, -0.75}}};
  for (const auto& c : cases) {
    auto t = make(params({{"shape", c.shape}, {"depth", 0.5}, {"rate_hz", 1.0}, {"smooth_ms", 0.0}}));
    // One cycle at 1 Hz fills the 48000 frames, so the readings fall on frames 6000, 18000, 30000
    // and 42000.
    const Stereo out = run(*t, ones(48000));
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(out.l[size_t(6000 + 12000 * k)], 1.0 - 0.5 * (0.5 - 0.5 * c.wave[k]), 1e-3) << c.shape << " " << k;
  }
}

TEST(ModfxTremolo, HalfDepthSquareSettlesAtOneAndAHalf) {
  auto t = make(params({{"shape", 2}, {"depth", 0.5}}));
  const Stereo out = run(*t, ones(48000), 250);
  // The reading is taken on the last frame before an edge, when the gain has had 6000 frames to
  // settle: frame 5999 closes a high half at 1, frame 11999 a low one at 0.5.
  for (size_t half = 1; half < 8; ++half)
    EXPECT_NEAR(out.l[half * 6000 - 1], half % 2 ? 1.0 : 0.5, 1e-5) << half;
}

TEST(ModfxTremolo, MixBlendsTheModulationIn) {
  const Stereo in = noise(24000);
  auto dry = make(params({{"mix", 0.0}, {"depth", 1.0}, {"shape", 2}}));
  const Stereo out = run(*dry, in);
  // With mix 0 the samples must come back bit for bit, even under a full-depth square.
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
  // The bottom of a full-depth square at mix 0.5 and 1.
  for (double mix : {0.5, 1.0}) {
    auto t = make(params({{"mix", mix}, {"depth", 1.0}, {"shape", 2}}));
    const Stereo o = run(*t, ones(12000));
    // Frame 11999 ends the low half, where the modulated part is silent and only the dry share 1 -
    // mix is left.
    EXPECT_NEAR(o.l[11999], 1.0 - mix, 1e-6) << mix;
  }
}

// Rounding comes before the limits: 2.5 becomes 3, 0.5 becomes 1 and -0.4 becomes 0, while 7 and
// -3 are held to 3 and 0.
TEST(ModfxTremolo, ShapeRoundsHalfAwayFromZeroAndStaysWithinTheFour) {
  const struct {
    double value;
    int shape;
  } cases[] = {{2.5, 3}, {7.0, 3}, {1.4, 1}, {0.5, 1}, {-0.4, 0}, {-3.0, 0}, {2.0, 2}};
  for (const auto& c : cases) {
    auto t = make(params({{"shape", c.value}}));
    EXPECT_EQ(t->shape(), c.shape) << c.value;
  }
}

TEST(ModfxTremolo, LockedToTheSongItRunsAtTheTempo) {
  // sync 0.25 at 120 BPM: a sixteenth note per cycle, 8 cycles per second; each cycle's upper
  // half of a square starts on the sixteenth.
  const struct {
    double tempo, hz;
  } cases[] = {{120.0, 8.0}, {90.0, 6.0}};
  for (const auto& c : cases) {
    // The 1 Hz rate differs from both expected speeds, so a device that ignored the tempo lock
    // would fail.
    auto t = make(params({{"sync", 0.25}, {"shape", 2}, {"depth", 1.0}, {"smooth_ms", 0.0}, {"rate_hz", 1.0}}));
    dsp::ProcessCtx ctx;
    ctx.tempo = c.tempo;
    ctx.playing = true;
    // Frame 96000 is a cycle start at both tempos: 16 cycles of 6000 frames at 120 BPM, 12 of 8000
    // at 90. The edges in the output therefore fall on multiples of the cycle length.
    ctx.position = 96000;
    const Stereo out = run(*t, ones(48000), 500, ctx);
    int rises = 0;
    // Adds one for each upward crossing of 0.5, which smoothing cannot split since the gain moves
    // steadily from low to high.
    for (size_t i = 1; i < out.size(); ++i) rises += out.l[i - 1] < 0.5f && out.l[i] >= 0.5f;
    EXPECT_EQ(rises, int(c.hz) - 1) << c.tempo;  // the first cycle starts high
    EXPECT_FLOAT_EQ(t->tap()->load(1), float(c.hz)) << c.tempo;
    const size_t cycle = size_t(48000.0 / c.hz);
    for (size_t k = 1; k < size_t(c.hz); ++k) {
      EXPECT_LT(out.l[k * cycle - 1], 1e-3f) << c.tempo << " " << k;
      // Twenty frames after the edge about e^-8.75 of the step remains, some 0.00016, so the gain
      // has passed 0.999.
      EXPECT_GT(out.l[k * cycle + 20], 0.999f) << c.tempo << " " << k;
    }
  }
}

TEST(ModfxTremolo, SilenceAfterABurstEndsInExactZeros) {
  auto t = make(params({{"shape", 3}, {"depth", 0.9}, {"phase", 90.0}}));
  run(*t, noise(48000));
  const Stereo tail = run(*t, {std::vector<float>(48000 * 5, 0.0f), std::vector<float>(48000 * 5, 0.0f)}, 1024);
  // The peak is taken from the very first frame: the device scales its input and has no signal
  // tail, so silence has to give zeros at once, even while the gain still moves.
  EXPECT_EQ(ts::peak(tail.l, 0), 0.0);
  EXPECT_EQ(ts::peak(tail.r, 0), 0.0);
  EXPECT_TRUE(ts::all_clean(tail.l) && ts::all_clean(tail.r));
}

TEST(ModfxTremolo, ResetGivesTheSameOutputAgain) {
  const ParamMap m = params({{"shape", 2}, {"phase", 120.0}, {"rate_hz", 7.0}, {"smooth_ms", 5.0}});
  auto t = make(m);
  const Stereo in = noise(12000);
  run(*t, noise(30000));
  t->reset();
  const Stereo first = run(*t, in);
  run(*t, noise(20000));
  t->reset();
  const Stereo second = run(*t, in);
  EXPECT_EQ(first.l, second.l);
  EXPECT_EQ(first.r, second.r);
  // The last check compares with a newly made device, so reset has to restore the starting state
  // itself and not merely a repeatable one. The right side is used because its phase offset of 120
  // degrees must be restored too.
  EXPECT_EQ(first.r, run(*make(m), in).r);
}

TEST(ModfxTremolo, ProcessAndSetParamsAllocateNothing) {
  auto t = make(params({}));
  Stereo in = noise(4096);
  std::vector<ParamMap> maps;
  // One map per shape is built before counting starts, since filling the maps allocates. The loop
  // then switches shapes on a running device.
  for (int shape = 0; shape < 4; ++shape) maps.push_back(defaults_with("tremolo", params({{"shape", shape}, {"sync", 0.5}})));
  ts::AllocCounter count;
  for (const ParamMap& m : maps) {
    t->set_params(m);
    ts::process_blocks(*t, in.l.data(), in.r.data(), in.size(), 512);
  }
  t->set_params({});
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
