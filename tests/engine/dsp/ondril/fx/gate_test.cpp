// The tempo-synced gate: pattern steps on the exact frames of the transport, and the
// free-running position while the transport is stopped.
#include "engine/dsp/ondril/fx/gate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/tempo/tempo_map.h"
#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

TEST(Gate, DepthZeroPassesTheSignalUnchanged) {
  fx::Gate gate;
  gate.reset();
  const float p[] = {13, 3, 0, 0.1f, 1};
  const auto x = ts::noise(48000, 5);
  Transport t;
  t.playing = true;
  const Stereo y = run(gate, p, both(x), t);
  EXPECT_EQ(y.l, x);
  EXPECT_EQ(y.r, x);
}

TEST(Gate, SixteenthsAreOpenForTheFirst4800FramesOfEvery6000) {
  const float p[] = {13, 1, 1, 0, 1};  // 1/16, sixteenths, depth 1, smooth 0, mix 1
  const float a = std::exp(-1.0f / 48.0f);  // the 1 ms smoothing
  for (uint32_t chunk : {16u, 64u, 37u}) {
    fx::Gate gate;
    gate.reset();
    Transport t;
    t.playing = true;
    const Stereo y = run(gate, p, both(std::vector<float>(16 * 6000, 1.0f)), t, chunk);
    for (size_t base = 0; base < y.l.size(); base += 6000) {
      for (size_t i = base + 480; i < base + 4800; ++i) ASSERT_GT(y.l[i], 0.9999f) << chunk << " at " << i;
      for (size_t i = base + 4800 + 480; i < base + 6000; ++i) ASSERT_LT(y.l[i], 1e-4f) << chunk << " at " << i;
      // Closing on frame 4800 exactly, opening on frame 6000 exactly.
      EXPECT_NEAR(y.l[base + 4800], a * y.l[base + 4799], 1e-6) << chunk << " step at " << base;
      if (base + 6000 < y.l.size()) EXPECT_NEAR(y.l[base + 6000], 1.0f - a, 1e-4) << chunk << " step at " << base;
    }
    EXPECT_EQ(y.l, y.r);
  }
}

TEST(Gate, FollowsATempoMapWhileItPlays) {
  // A map at a steady 120 BPM gives the steps a plain transport gives (to within a frame).
  const tempo::TempoMap map(120.0);
  const float p[] = {13, 0, 1, 0, 1};  // eighths: open on even sixteenths
  fx::Gate plain, mapped;
  plain.reset();
  mapped.reset();
  Transport t;
  t.playing = true;
  t.position = 48000;
  const Stereo a = run(plain, p, both(std::vector<float>(24000, 1.0f)), t);
  t.map = &map;
  const Stereo b = run(mapped, p, both(std::vector<float>(24000, 1.0f)), t);
  size_t differ = 0;
  for (size_t i = 0; i < a.l.size(); ++i) differ += std::fabs(a.l[i] - b.l[i]) > 0.05f;
  EXPECT_LE(differ, 8u);
}

TEST(Gate, StoppedTransportRunsAFreePositionFromZero) {
  const float p[] = {13, 4, 1, 0.2f, 1};
  fx::Gate gate;
  gate.reset();
  const auto x = std::vector<float>(24000, 1.0f);
  const Stereo first = run(gate, p, both(x));  // stopped
  EXPECT_NEAR(gate.free_position(), 1.0, 1e-9);  // 24000 frames at 120 BPM
  Transport t;
  t.playing = true;
  t.position = 777;
  run(gate, p, both(std::vector<float>(64, 1.0f)), t);
  EXPECT_EQ(gate.free_position(), 0.0);
  gate.reset();
  const Stereo again = run(gate, p, both(x));
  EXPECT_EQ(first.l, again.l);
  std::array<float, 8> m{};
  gate.meters(m);
  EXPECT_EQ(m[0], gate.gain());
}

}  // namespace
