/*
 * Exercises the bridge that lets a network run at its own sample rate inside a host with another.
 * A host sample enters the down stage, the callback is applied at the network's rate, and the up
 * stage returns one host sample per step. Each stage keeps a kernel, a ring and counters of what
 * was written and produced. The tests fix the sizes and the latency first, then check the kernel,
 * the timing of the output, and the copying and clearing of state.
 */
#include "engine/kavori/neural/infer/bridge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/alloc_counter.h"

namespace {

using kavori::neural::infer::Bridge;
using kavori::neural::infer::Kernel;

// Stands in for the network, so what comes out shows the effect of the two rate conversions alone.
float identity(float v) { return v; }

TEST(RateBridge, HalfWidthsLatencyAndRings) {
  struct Case {
    float host, net;
    uint32_t h_d, h_u, latency;
    size_t down_ring, up_ring;
  };
  // A half width is 16, stretched by the rate ratio where a stage lowers the rate and rounded up:
  // 16 x 88200 / 48000 = 29.4 gives 30. The latencies fit h_d + (h_u + 1) x host / net, rounded
  // up: 32 + 17 x 2 = 66 at 96 kHz.
  for (const Case& c : {Case{44100, 48000, 16, 18, 34, 128, 128}, Case{88200, 48000, 30, 16, 62, 128, 128},
                        Case{96000, 48000, 32, 16, 66, 256, 128}, Case{192000, 48000, 64, 16, 132, 512, 128},
                        Case{22050, 48000, 16, 35, 33, 128, 256}, Case{48000, 44100, 18, 16, 37, 128, 128}}) {
    const Bridge b(c.host, c.net);
    EXPECT_EQ(b.down.kernel.half, c.h_d) << c.host;
    EXPECT_EQ(b.up.kernel.half, c.h_u) << c.host;
    EXPECT_EQ(b.latency, c.latency) << c.host;
    EXPECT_EQ(b.down.ring.size(), c.down_ring) << c.host;
    EXPECT_EQ(b.up.ring.size(), c.up_ring) << c.host;
  }
}

TEST(RateBridge, KernelRowsSumToOneAndInterpolate) {
  for (double ratio : {0.5, 1.0, 1.0884353741496597, 2.0, 4.0}) {
    const Kernel k(ratio);
    const uint32_t taps = 2 * k.half;
    // Rows 0 to 256 include both ends of the step between two samples, so a table has 257 rows.
    for (uint32_t i = 0; i <= 256; ++i) {
      double sum = 0;
      for (uint32_t c = 0; c < taps; ++c) sum += k.row(i)[c];
      ASSERT_NEAR(sum, 1.0, 1e-6) << ratio << " row " << i;
    }
    EXPECT_EQ(k.row(256)[0], 0.0f) << ratio;         // |delta| = h
    EXPECT_EQ(k.row(0)[taps - 1], 0.0f) << ratio;
  }
  const Kernel unit(1.0);
  // At ratio 1 and a position right on a sample, the kernel must hand that sample through: 1 at
  // tap 15, the last of the first half, and 0 elsewhere.
  for (uint32_t c = 0; c < 32; ++c) EXPECT_NEAR(unit.row(0)[c], c == 15 ? 1.0f : 0.0f, 1e-6f) << c;
  // Raising the rate needs no narrower filter, so a ratio below 1 shares the table of ratio 1. NaN
  // falls back to it too.
  EXPECT_EQ(Kernel(0.5).table, unit.table);
  EXPECT_EQ(Kernel(std::nan("")).table, unit.table);
  EXPECT_EQ(Kernel(std::nan("")).half, 16u);
}

TEST(RateBridge, AnImpulseComesOutAfterTheLatency) {
  for (float host : {44100.0f, 88200.0f, 96000.0f, 22050.0f}) {
    Bridge b(host, 48000.0f);
    std::vector<float> out;
    for (int n = 0; n < 400; ++n) out.push_back(b.step(n == 0 ? 1.0f : 0.0f, identity));
    size_t peak = 0;
    for (size_t n = 0; n < out.size(); ++n)
      if (std::fabs(out[n]) > std::fabs(out[peak])) peak = n;
    EXPECT_EQ(peak, b.latency) << host;
    // Centred: the response's energy centroid lies on L.
    double e = 0, moment = 0;
    // Weighting each index by its squared sample finds the middle of the response, which the peak
    // alone would not show if the two sides were uneven.
    for (size_t n = 0; n < out.size(); ++n) {
      e += double(out[n]) * out[n];
      moment += double(n) * out[n] * out[n];
    }
    EXPECT_NEAR(moment / e, double(b.latency), 0.25) << host;
  }
}

TEST(RateBridge, AConstantPassesOnceFilledAndNothingComesBeforeTheWindow) {
  for (float host : {44100.0f, 88200.0f, 96000.0f, 22050.0f, 192000.0f}) {
    Bridge b(host, 48000.0f);
    // Host output n reads network times around (n - L + h_d) x net / host.
    const double ratio = 48000.0 / double(host);
    // Finds the first output whose window reaches network time 0. At 96 kHz the window ends at
    // floor((n - 66 + 32) x 0.5) + 16, which is -1 for n = 0 and 1 and 0 for n = 2. The latency is
    // cast to int because the difference goes negative.
    int first_reached = 0;
    while (std::floor(double(first_reached - int(b.latency) + int(b.down.kernel.half)) * ratio) +
               b.up.kernel.half <
           0)
      ++first_reached;
    std::vector<float> out;
    for (int n = 0; n < 2000; ++n) out.push_back(b.step(0.75f, identity));
    for (int n = 0; n < first_reached; ++n) ASSERT_EQ(out[size_t(n)], 0.0f) << host << " at " << n;
    // Four latencies leave time for both windows to fill; before that the output is still rising
    // from silence.
    for (size_t n = 4 * b.latency; n < out.size(); ++n) ASSERT_NEAR(out[n], 0.75f, 1e-5f) << host << " at " << n;
  }
}

TEST(RateBridge, CopyStateTakesOnlyStagesOfTheSameSize) {
  Bridge a(44100.0f, 48000.0f), b(44100.0f, 48000.0f);
  // Gives a a history and counters that b lacks, so equal output afterwards must come from the
  // copy.
  for (int n = 0; n < 300; ++n) a.step(std::sin(0.05f * float(n)), identity);
  b.copy_state(a);
  for (int n = 0; n < 500; ++n) {
    const float x = std::sin(0.07f * float(n));
    ASSERT_EQ(a.step(x, identity), b.step(x, identity)) << n;
  }

  Bridge low(22050.0f, 48000.0f);
  for (int n = 0; n < 50; ++n) low.step(0.5f, identity);
  const std::vector<float> up_ring = low.up.ring;
  const uint64_t up_written = low.up.written, up_produced = low.up.produced;
  // The two stages are judged separately: the down stage is taken over although the up stage is
  // not.
  low.copy_state(a);
  EXPECT_EQ(low.up.ring, up_ring);  // 256 slots against 128: left alone
  EXPECT_EQ(low.up.written, up_written);
  EXPECT_EQ(low.up.produced, up_produced);
  EXPECT_EQ(low.down.written, a.down.written);  // both 128 slots: copied
  EXPECT_EQ(low.down.ring, a.down.ring);

  // Clearing resets the counters but not the latency, which belongs to the pair of rates and not
  // to the signal.
  a.clear();
  EXPECT_EQ(a.down.written + a.up.written + a.down.produced + a.up.produced, 0u);
  EXPECT_EQ(a.latency, 34u);
}

TEST(RateBridge, StepsAllocateNothing) {
  Bridge b(96000.0f, 44100.0f), c(96000.0f, 44100.0f);
  testing_support::AllocCounter allocs;
  float sink = 0;
  for (int n = 0; n < 10000; ++n) sink += b.step(float(n % 7) * 0.1f, identity);
  c.copy_state(b);
  b.clear();
  EXPECT_EQ(allocs.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
