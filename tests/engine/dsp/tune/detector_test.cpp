// The pitch detector: preparation per rate, search ranges, convergence and lock on a steady
// tone, the energy gate, following and jump confirmation while locked, and losing the lock.
#include "engine/dsp/tune/detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

using dsp::tune::Detector;

// One analysis as the owner sees it, with the input sample it ran on.
struct Analysis {
  size_t at;
  float period, clarity;
  bool locked;
  uint8_t jumps;
};

// A phase-continuous tone whose frequency and amplitude can change between calls.
struct Tone {
  double phase = 0.0;
  std::vector<float> make(double hz, double rate, size_t n, double amp) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = float(amp * std::sin(phase));
      phase += 2.0 * M_PI * hz / rate;
    }
    return x;
  }
};

std::vector<Analysis> run(Detector& d, const std::vector<float>& x, size_t& clock) {
  std::vector<Analysis> out;
  for (float s : x) {
    if (d.feed(s)) out.push_back({clock, d.period, d.clarity, d.locked, d.jumps});
    ++clock;
  }
  return out;
}

Detector prepared(float sr, float lo = 90.0f, float hi = 720.0f) {
  Detector d;
  d.prepare(sr);
  d.set_range(lo, hi);
  return d;
}

TEST(Detector, DefaultsAndBuffers) {
  Detector d;
  EXPECT_EQ(d.ring.size(), 2048u);
  EXPECT_EQ(d.frame.size(), 528u);
  EXPECT_EQ(d.nsdf.size(), 268u);
  EXPECT_EQ(d.decim, 4u);
  EXPECT_EQ(d.min_lag, 10u);
  EXPECT_EQ(d.max_lag, 200u);
  EXPECT_EQ(d.rate, 12000.0f);
  EXPECT_EQ(d.lowpass.b0, 1.0f);
  EXPECT_EQ(d.lowpass.a1, 0.0f);
  EXPECT_FALSE(d.locked);
}

TEST(Detector, PreparationPerRate) {
  const struct {
    float sr;
    uint64_t decim;
    float rate;
  } cases[] = {{44100, 4, 11025}, {48000, 4, 12000}, {88200, 7, 12600}, {96000, 8, 12000}, {8000, 1, 8000}};
  for (const auto& c : cases) {
    Detector d;
    d.prepare(c.sr);
    EXPECT_EQ(d.decim, c.decim) << c.sr;
    EXPECT_FLOAT_EQ(d.rate, c.rate) << c.sr;
    // The low-pass runs at the input rate, the high-pass at the decimated rate.
    EXPECT_NEAR(d.lowpass.magnitude(2600.0, c.sr), 0.7071, 0.01) << c.sr;
    EXPECT_NEAR(d.highpass.magnitude(45.0, c.rate), 0.7071, 0.01) << c.sr;
  }
}

TEST(Detector, SearchRanges) {
  const struct {
    float lo, hi;
    uint64_t min_lag, max_lag;
  } cases[] = {{90, 720, 16, 134}, {65, 1000, 12, 185}, {10, 20000, 3, 258}, {60, 1200, 10, 200},
               // Nonsense ranges still give lags within 3..258.
               {0, 0, 258, 258},   {-5, -5, 3, 3},      {NAN, NAN, 3, 3}};
  for (const auto& c : cases) {
    Detector d;
    d.prepare(48000);
    d.set_range(c.lo, c.hi);
    EXPECT_EQ(d.min_lag, c.min_lag) << c.lo << ".." << c.hi;
    EXPECT_EQ(d.max_lag, c.max_lag) << c.lo << ".." << c.hi;
  }
}

TEST(Detector, SteadyToneLocksAndConverges) {
  Detector d = prepared(48000);
  Tone tone;
  size_t clock = 0;
  const auto a = run(d, tone.make(220, 48000, 48000, 0.5), clock);
  ASSERT_GT(a.size(), 10u);
  // The lock comes with the third accepted analysis in a row.
  size_t first_locked = a.size(), accepted_before = 0, run_of_accepted = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    run_of_accepted = a[i].clarity > 0 ? run_of_accepted + 1 : 0;
    if (a[i].locked) {
      first_locked = i;
      accepted_before = run_of_accepted;
      break;
    }
  }
  ASSERT_LT(first_locked, a.size());
  EXPECT_EQ(accepted_before, 3u);
  // Analyses every 48 decimated samples (192 input samples) before the lock, 24 after.
  for (size_t i = 1; i < a.size(); ++i) {
    const size_t gap = a[i].at - a[i - 1].at;
    EXPECT_EQ(gap, a[i - 1].locked ? 96u : 192u) << i;
  }
  // Converged: period 12000 / 220 decimated samples, 218.18 input samples.
  for (size_t i = a.size() / 2; i < a.size(); ++i) {
    EXPECT_TRUE(a[i].locked);
    EXPECT_NEAR(a[i].period, 54.545f, 0.05f) << i;
    EXPECT_NEAR(a[i].period * float(d.decim), 218.18f, 0.2f);
    EXPECT_GT(a[i].clarity, 0.9f);
  }
}

TEST(Detector, EnergyGate) {
  // Digital silence, and a tone with a window power of 2.5e-7 or less, are rejected.
  for (double amp : {0.0, 6e-4}) {
    Detector d = prepared(48000);
    Tone tone;
    size_t clock = 0;
    const auto a = run(d, tone.make(220, 48000, 24000, amp), clock);
    ASSERT_FALSE(a.empty());
    for (const auto& r : a) {
      EXPECT_EQ(r.period, 0.0f) << amp;
      EXPECT_EQ(r.clarity, 0.0f) << amp;
      EXPECT_FALSE(r.locked) << amp;
    }
  }
  {
    // Just above the absolute gate a tone is found.
    Detector d = prepared(48000);
    Tone tone;
    size_t clock = 0;
    const auto a = run(d, tone.make(220, 48000, 24000, 3e-3), clock);
    EXPECT_TRUE(a.back().locked);
  }
  {
    // 40 dB below a loud tone is more than 36 dB below the decaying peak: rejected until the
    // peak has decayed, then found again.
    Detector d = prepared(48000);
    Tone tone;
    size_t clock = 0;
    run(d, tone.make(220, 48000, 24000, 0.5), clock);
    ASSERT_TRUE(d.locked);
    const auto quiet = run(d, tone.make(220, 48000, 48000, 0.005), clock);
    for (size_t i = 4; i < 30; ++i) {
      EXPECT_EQ(quiet[i].clarity, 0.0f) << i;
      EXPECT_FALSE(quiet[i].locked) << i;
    }
    EXPECT_TRUE(quiet.back().locked);
    EXPECT_NEAR(quiet.back().period, 54.545f, 0.05f);
  }
}

TEST(Detector, LockedFollowsGlidesAndConfirmsJumps) {
  Detector d = prepared(48000);
  Tone tone;
  size_t clock = 0;
  run(d, tone.make(220, 48000, 24000, 0.5), clock);
  ASSERT_TRUE(d.locked);
  // 220 -> 240 Hz (9 %): followed by the first analyses over the new tone, without a jump.
  const auto glide = run(d, tone.make(240, 48000, 4800, 0.5), clock);
  for (const auto& r : glide) {
    EXPECT_TRUE(r.locked);
    EXPECT_EQ(r.jumps, 0u);
  }
  // The window (1.25 periods, 68 decimated samples) is new after about three analyses.
  EXPECT_NEAR(glide[5].period, 50.0f, 0.05f);
  EXPECT_NEAR(glide.back().period, 50.0f, 0.05f);

  // An octave up: the peak at the last period wins over the higher one at half of it.
  const auto octave = run(d, tone.make(480, 48000, 4800, 0.5), clock);
  for (const auto& r : octave) EXPECT_TRUE(r.locked);
  EXPECT_NEAR(octave.back().period, 50.0f, 0.05f);
}

TEST(Detector, LockedJumpTakenOnTheThirdAgreeingAnalysis) {
  // The detector runs over a 360 Hz tone (period 33.3) with the state of a lock at 220 Hz
  // (period 54.5): no peak lies within ±20 % of it.
  Detector d = prepared(48000);
  Tone tone;
  size_t clock = 0;
  run(d, tone.make(360, 48000, 4800, 0.5), clock);
  d.locked = true;
  d.period = 54.545f;
  d.consistent = 3;
  d.jumps = 0;
  const auto jump = run(d, tone.make(360, 48000, 960, 0.5), clock);
  ASSERT_GE(jump.size(), 4u);
  for (const auto& r : jump) EXPECT_TRUE(r.locked);
  EXPECT_EQ(jump[0].period, 54.545f);
  EXPECT_EQ(jump[0].jumps, 1u);
  EXPECT_GT(jump[0].clarity, 0.9f);  // the key candidate's height
  EXPECT_EQ(jump[1].period, 54.545f);
  EXPECT_EQ(jump[1].jumps, 2u);
  EXPECT_NEAR(jump[2].period, 33.333f, 0.05f);
  EXPECT_NEAR(jump[3].period, 33.333f, 0.05f);
  EXPECT_EQ(jump[3].jumps, 0u);  // now followed as the last period
}

TEST(Detector, UnrelatedJumpsRestartTheCount) {
  Detector d = prepared(48000);
  Tone tone;
  size_t clock = 0;
  run(d, tone.make(360, 48000, 4800, 0.5), clock);
  d.locked = true;
  d.period = 54.545f;
  d.consistent = 3;
  // Proposals more than 8 % apart never reach three in a row.
  d.jumps = 2;
  d.jump_period = 25.0f;
  const auto a = run(d, tone.make(360, 48000, 200, 0.5), clock);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a[0].period, 54.545f);
  EXPECT_EQ(a[0].jumps, 1u);
  EXPECT_NEAR(d.jump_period, 33.333f, 0.05f);
}

TEST(Detector, OneRejectionIsToleratedWhileLocked) {
  Detector d = prepared(48000);
  Tone tone;
  size_t clock = 0;
  run(d, tone.make(220, 48000, 24000, 0.5), clock);
  ASSERT_TRUE(d.locked);
  const auto a = run(d, std::vector<float>(4800, 0.0f), clock);
  size_t first_rejected = a.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].clarity == 0.0f) {
      first_rejected = i;
      break;
    }
  ASSERT_LT(first_rejected + 1, a.size());
  ASSERT_GE(first_rejected, 1u);
  const float held = a[first_rejected - 1].period;
  EXPECT_GT(held, 50.0f);
  EXPECT_TRUE(a[first_rejected].locked);
  EXPECT_EQ(a[first_rejected].period, held);
  EXPECT_FALSE(a[first_rejected + 1].locked);
  EXPECT_EQ(a[first_rejected + 1].period, 0.0f);
}

TEST(Detector, PreparationClearsAndFeedAllocatesNothing) {
  Detector d = prepared(48000);
  Tone tone;
  const auto x = tone.make(220, 48000, 24000, 0.5);
  std::vector<float> noise(24000);
  uint32_t seed = 1;
  for (float& s : noise) {
    seed = seed * 1664525u + 1013904223u;
    s = float(int32_t(seed)) / 2147483648.0f;
  }
  {
    testing_support::AllocCounter count;
    for (float s : x) d.feed(s);
    for (float s : noise) d.feed(s);
    EXPECT_EQ(count.allocations(), 0u);
  }
  size_t c0 = 0;
  run(d, x, c0);
  ASSERT_TRUE(d.locked);
  d.prepare(48000);
  EXPECT_FALSE(d.locked);
  EXPECT_EQ(d.period, 0.0f);
  EXPECT_EQ(d.written, 0u);
  EXPECT_EQ(d.lowpass.s1, 0.0f);
  for (float v : d.ring) ASSERT_EQ(v, 0.0f);
  // A prepared detector repeats itself exactly.
  Detector fresh = prepared(48000);
  d.set_range(90, 720);
  size_t c1 = 0, c2 = 0;
  const auto a = run(d, x, c1), b = run(fresh, x, c2);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].period, b[i].period);
}

}  // namespace
