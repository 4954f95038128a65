// The pump: its shapes against the beat in tempo mode, and the sidechain key's ducking.
#include "engine/dsp/ondril/fx/pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

// A signal of ones makes the output equal to the gain itself at mix 1.
Stereo ones(size_t n) { return both(std::vector<float>(n, 1.0f)); }

// Each case is a phase within the cycle and the level expected there. Shape 0 reaches full level
// at 0.625, so 0.3125 is half way and gives 0.5 to the power 1.6. The last case holds a phase
// beyond the cycle to 1, where a bare square would give 2.25.
TEST(Pump, ShapeCurves) {
  const struct {
    int shape;
    float x, level;
  } cases[] = {{0, 0.0f, 0.0f}, {0, 0.625f, 1.0f}, {0, 0.3125f, std::pow(0.5f, 1.6f)}, {1, 0.3f, 0.0f},
               {1, 0.425f, 0.5f}, {2, 0.5f, 0.25f}, {3, 0.75f, 0.125f}, {4, 0.5f, 1.0f}, {4, 0.0f, 0.0f},
               {5, 0.49f, 1.0f}, {5, 0.5f, 0.0f}, {6, 0.5f, 0.0f}, {6, 0.0f, 1.0f}, {2, 1.5f, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(fx::pump_shape(c.shape, c.x), c.level, 1e-6) << c.shape << " " << c.x;
  for (float x : {0.1f, 0.3f, 0.8f}) {
    const float cosine = 0.5f + 0.5f * std::cos(2.0f * float(M_PI) * x);
    // Numbers outside the list, above or below, have to fall back to shape 6.
    for (int s : {6, 9, -1}) EXPECT_NEAR(fx::pump_shape(s, x), cosine, 1e-6) << s;
  }
}

// At 120 BPM a beat is 24000 frames, so the edge falls on frame 12000. The checks wait 720 frames
// after each edge, ten time constants of 72 frames: what remains of the step is then exp(-10),
// about 4.5e-5, inside the 1e-4 bounds.
TEST(Pump, SquareAtDepthOneIsFullForTheFirstHalfOfEachBeat) {
  const float p[] = {7, 5, 1, 0, 1, 0};  // 1/4, square, depth 1, smooth 0, mix 1, tempo
  const float a = std::exp(-1.0f / 72.0f);  // 1.5 ms
  // 12000 is a multiple of 16 but not of 64, so the second size puts the falling edge in the
  // middle of a chunk.
  for (uint32_t chunk : {16u, 64u}) {
    fx::Pump pump;
    pump.reset();
    Transport t;
    t.playing = true;
    const Stereo y = run(pump, p, ones(4 * 24000), t, chunk);
    for (size_t base = 0; base < y.l.size(); base += 24000) {
      for (size_t i = base + 720; i < base + 12000; ++i) ASSERT_GT(y.l[i], 0.9999f) << i;
      for (size_t i = base + 12720; i < base + 24000; ++i) ASSERT_LT(y.l[i], 1e-4f) << i;
      // The first smoothing step toward zero has to happen on frame 12000 itself; an edge one
      // frame late would leave the two samples equal.
      EXPECT_NEAR(y.l[base + 12000], a * y.l[base + 11999], 1e-6) << base;
    }
  }
}

TEST(Pump, SidechainShapeDucksToOneMinusDepthOnEachBeat) {
  // One bar per cycle, so that the curve has barely risen while the 1.5 ms smoothing lands.
  const float p[] = {3, 0, 0.8f, 0, 1, 0};
  fx::Pump pump;
  pump.reset();
  Transport t;
  t.playing = true;
  const Stereo y = run(pump, p, ones(3 * 96000), t);
  // The first bar starts from the reset state, so only bars that follow a full cycle are checked.
  for (size_t base = 96000; base < y.l.size(); base += 96000) {
    const auto lo = std::min_element(y.l.begin() + long(base), y.l.begin() + long(base) + 96000);
    // Depth 0.8 leaves a gain of 1 - 0.8 = 0.2, which is -13.98 dB.
    EXPECT_NEAR(ts::to_db(*lo), -14.0, 0.05) << base;
    EXPECT_LT(size_t(lo - y.l.begin()) - base, 1000u);  // right after the bar line
  }
}

TEST(Pump, OtherShapesAreTheCosine) {
  const auto x = ts::noise(24000, 9);
  Stereo ref;
  // Shape 6 has to stay first, since its pass fills `ref` for the others. The value -0.5 is here
  // because plain truncation would make it 0, which is another shape.
  for (float shape : {6.0f, 9.0f, -1.0f, -0.5f}) {
    fx::Pump pump;
    pump.reset();
    const float p[] = {10, shape, 0.7f, 0.1f, 1, 0};
    Transport t;
    t.playing = true;
    const Stereo y = run(pump, p, both(x), t);
    if (shape == 6.0f) ref = y;
    else EXPECT_EQ(y.l, ref.l) << shape;
  }
}

TEST(Pump, TriggerWithoutASidechainRunsInTempoMode) {
  const auto x = ts::noise(9600, 4);
  fx::Pump a, b;
  a.reset();
  b.reset();
  const float tempo[] = {7, 0, 0.8f, 0.2f, 1, 0}, trigger[] = {7, 0, 0.8f, 0.2f, 1, 1};
  Transport t;
  t.playing = true;
  EXPECT_EQ(run(a, tempo, both(x), t).l, run(b, trigger, both(x), t).l);
  std::array<float, 8> m{};
  b.meters(m);
  // Meter word 1 tells whether the sidechain drives the gain; it stays 0 here although the trigger
  // row asks for it. Word 0 is the gain.
  EXPECT_EQ(m[1], 0.0f);
  EXPECT_EQ(m[0], b.gain());
}

TEST(Pump, SidechainBurstDucksTowardOneMinusDepth) {
  const float p[] = {7, 0, 0.8f, 0.2f, 1, 1};
  fx::Pump pump;
  pump.reset();
  // A 0.5 burst of 200 ms in the key, then silence.
  std::vector<float> key = ts::sine(1000, kRate, 9600, 0.5);
  key.resize(48000, 0.0f);
  Transport t;
  t.key = &key;
  const Stereo y = run(pump, p, ones(48000), t);
  std::array<float, 8> m{};
  pump.meters(m);
  EXPECT_EQ(m[1], 1.0f);
  // The input is all ones, so this sample is the gain, close to the floor of 1 - 0.8. Frame 9000
  // lies just before the key's burst ends at 9600.
  EXPECT_NEAR(y.l[9000], 0.2f, 0.01f);                 // ducked while the key plays
  EXPECT_GT(*std::min_element(y.l.begin(), y.l.begin() + 9600), 0.19f);
  EXPECT_GT(y.l[47999], 0.99f);                        // released after it
  // With no key at all the same rows leave the signal at full level.
  fx::Pump quiet;
  quiet.reset();
  const std::vector<float> none(48000, 0.0f);
  t.key = &none;
  const Stereo z = run(quiet, p, ones(4800), t);
  // This key is a full buffer of zeros, not an absent one, and the check is exact: the gain may
  // not dip at all.
  EXPECT_EQ(*std::min_element(z.l.begin(), z.l.end()), 1.0f);
}

TEST(Pump, AKeyShorterThanTheCallReadsAsSilencePastItsEnd) {
  const float p[] = {7, 0, 1, 0, 1, 1};
  fx::Pump pump;
  pump.reset();
  const std::vector<float> key(8, 1.0f);
  dsp::ProcessCtx block;
  // The call has 64 frames, the left key 8 and the right key only 4, so both sides run out early
  // and at different frames.
  block.sidechain = dsp::Sidechain{key, std::span<const float>(key).first(4)};
  const fx::RunCtx ctx{block, kRate, 220.0f};
  std::vector<float> l(64, 1.0f), r(64, 1.0f);
  pump.run(p, l, r, ctx);
  // A key that is too short still counts as a key here; the unit does not drop back to tempo mode.
  EXPECT_TRUE(pump.sidechain_mode());
  EXPECT_LT(pump.envelope(), 1.0f);  // it rose for 8 frames, then released
  EXPECT_GT(pump.envelope(), 0.0f);
}

}  // namespace
