/*
 * Tests the modulation clock, which gives each block a start phase, a phase step per sample and a
 * rate in Hz, and the naming of note lengths. A sync of 0 runs freely at the given rate; a
 * positive sync is the cycle length in beats and follows the song. The clock carries its phase and
 * beat from one call to the next, so the order and sizes of the blocks matter.
 */
#include "engine/dsp/modfx/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/dsp/modfx/note_name.h"

namespace {

using dsp::modfx::Clock;

dsp::ProcessCtx song(double tempo, uint64_t position, bool playing) {
  dsp::ProcessCtx ctx;
  ctx.tempo = tempo;
  ctx.position = position;
  ctx.playing = playing;
  return ctx;
}

// Distance between two phases on the circle.
double phase_gap(double a, double b) {
  // Phases just below 1 and just above 0 are neighbours: 0.99 and 0.01 are 0.02 apart, not 0.98.
  const double d = std::fmod(std::fabs(a - b), 1.0);
  return std::min(d, 1.0 - d);
}

TEST(ModfxClock, LockedFollowsTheSongPosition) {
  Clock c;
  // At 120 BPM a beat lasts 24000 samples, so position 36000 is beat 1.5 and phase 0.5. The free
  // rate of 3 Hz is ignored.
  const auto b = c.block(song(120.0, 36000, true), 512, 48000.0f, 3.0f, 1.0f);
  EXPECT_DOUBLE_EQ(b.inc, 1.0 / 24000.0);
  EXPECT_FLOAT_EQ(b.rate, 2.0f);
  EXPECT_NEAR(b.start, 0.5, 1e-12);
  EXPECT_NEAR(c.last_beat, 1.5 + 512.0 / 24000.0, 1e-12);
}

TEST(ModfxClock, LockedAndStoppedCountsOnFromTheLastBeat) {
  Clock c;
  c.block(song(120.0, 48000, true), 1000, 48000.0f, 1.0f, 4.0f);  // beats 2 .. 2 + 1/24
  double expect = (2.0 + 1000.0 / 24000.0) / 4.0;
  for (int k = 0; k < 50; ++k) {
    // The position stands still while stopped; the phase does not.
    const auto b = c.block(song(120.0, 48000, false), 1000, 48000.0f, 1.0f, 4.0f);
    EXPECT_NEAR(b.start, std::fmod(expect, 1.0), 1e-9) << k;
    // Each block adds 1/24 beat, or 1/96 of the four-beat cycle.
    expect += 1000.0 / 24000.0 / 4.0;
  }
}

TEST(ModfxClock, ATempoBelow20OrNotANumberCountsAs20) {
  // Not-a-number compares false with everything, so a plain "below 20" test would miss it.
  for (double tempo : {0.0, -5.0, 5.0, std::numeric_limits<double>::quiet_NaN()}) {
    Clock c;
    const auto b = c.block(song(tempo, 0, true), 256, 48000.0f, 1.0f, 1.0f);
    EXPECT_DOUBLE_EQ(b.inc, 20.0 / 60.0 / 48000.0) << tempo;
    EXPECT_NEAR(b.rate, 20.0f / 60.0f, 1e-6f) << tempo;
  }
}

TEST(ModfxClock, FreeRunsDoNotDriftAndRateChangesContinue) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> size(1, 1024);
  Clock c;
  uint64_t done = 0;
  while (done < 48000) {
    // The last block is cut to end at exactly 48000 frames, one full cycle at 1 Hz.
    const uint32_t n = std::min<uint32_t>(size(rng), uint32_t(48000 - done));
    c.block(song(120.0, 0, false), n, 48000.0f, 1.0f, 0.0f);
    done += n;
  }
  EXPECT_LT(phase_gap(c.last_phase, 0.0), 1e-9);

  // Half a second at 1 Hz, then 3 Hz: the 3 Hz run starts where the 1 Hz run ended.
  Clock d;
  const auto first = d.block(song(120.0, 0, false), 24000, 48000.0f, 1.0f, 0.0f);
  EXPECT_NEAR(first.start + 24000 * first.inc, 0.5, 1e-12);
  const auto next = d.block(song(120.0, 0, false), 100, 48000.0f, 3.0f, 0.0f);
  EXPECT_NEAR(next.start, 0.5, 1e-12);
  EXPECT_NEAR(next.inc, 3.0 / 48000.0, 1e-15);
  const auto after = d.block(song(120.0, 0, false), 100, 48000.0f, 3.0f, 0.0f);
  EXPECT_NEAR(after.start, 0.5 + 300.0 / 48000.0, 1e-12);
}

TEST(ModfxNoteName, NamesNoteLengthsWithin0004) {
  // 16.003 still counts as 4 bars, but 1.006 is too far from 1 and is printed as a number.
  const struct {
    double beats;
    const char* label;
  } cases[] = {{0.3333, "1/8 T"}, {0.4, "0.40 beats"}, {16.003, "4 bars"}, {0.75, "1/8 D"}, {0.125, "1/32"},
               {2.0 / 3.0, "1/4 T"}, {4.0, "1 bar"}, {8.0, "2 bars"}, {1.5, "1/4 D"}, {3.0, "3.00 beats"},
               {1.006, "1.01 beats"}};
  for (const auto& c : cases) EXPECT_EQ(dsp::modfx::note_name(c.beats), c.label) << c.beats;
}

}  // namespace
