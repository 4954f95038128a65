/*
 * Runs sines, impulses, noise and silence through Filter, which processes a stereo pair in place,
 * one block at a time. Steady gains are held against response_db, comb echoes against hand-worked
 * samples, and state handling against a second Filter that must match bit for bit. The filter
 * carries section states, comb memory and the previous block's parameter values from call to call,
 * so the number and size of the blocks matter as much as the samples. The comb filters only after
 * prepare, which sizes its memory.
 */
#include "engine/dsp/ondril/filter/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/dsp/ondril/filter/response.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

namespace f = dsp::ondril::filter;
namespace ts = testing_support;
using f::Filter;

constexpr float kRate = 48000.0f;

f::Settings settings(uint32_t mode, float cutoff, float res, float drive = 0.0f, float morph = 0.0f, float mix = 1.0f) {
  f::Settings s;
  s.mode = mode;
  s.cutoff = cutoff;
  s.res = res;
  s.drive = drive;
  s.morph = morph;
  s.mix = mix;
  return s;
}

Filter prepared(float rate = kRate) {
  Filter flt;
  flt.prepare(rate);
  return flt;
}

// Runs both channels through in blocks of `block` frames with the same settings.
void run(Filter& flt, const f::Settings& s, std::vector<float>& l, std::vector<float>& r, size_t block = 64) {
  for (size_t i = 0; i < l.size(); i += block) {
    // The last block is cut to what is left: 2000 frames in blocks of 37 make 54 full blocks and
    // one of 2.
    const size_t n = std::min(block, l.size() - i);
    flt.process(s, std::span<float>(l.data() + i, n), std::span<float>(r.data() + i, n));
  }
}

// Correlates the samples from `from` onward with a complex exponential at freq, in effect one DFT
// bin. A real sine puts half its amplitude at the positive frequency, hence the factor 2. Other
// frequencies and DC cancel fully only when the window holds whole cycles, which 48000 frames at
// kRate do for integer frequencies.
double amplitude(const std::vector<float>& x, double freq, size_t from) {
  std::complex<double> acc = 0.0;
  for (size_t i = from; i < x.size(); ++i) acc += double(x[i]) * std::polar(1.0, -2.0 * M_PI * freq * double(i) / kRate);
  return 2.0 * std::abs(acc) / double(x.size() - from);
}

// A steady sine's gain in dB: one second to settle, one second measured (a whole number of
// cycles of every integer frequency).
double measured_db(uint32_t mode, float cutoff, float res, float freq, double level_db, float morph = 0.0f) {
  Filter flt = prepared();
  const double a = std::pow(10.0, level_db / 20.0);
  std::vector<float> l = ts::sine(freq, kRate, 96000, a), r = ts::sine(freq, kRate, 96000, a, 1.0);
  run(flt, settings(mode, cutoff, res, 0.0f, morph), l, r);
  // Dividing by the input amplitude makes this a gain, so it compares with response_db whatever
  // level_db was. Only the left channel is measured.
  return ts::to_db(amplitude(l, freq, 48000) / a);
}

TEST(VoiceFilter, SteadySinesReadTheResponseCurve) {
  int compared = 0;
  for (uint32_t mode : {f::lp12, f::lp24, f::hp12, f::hp24, f::bp, f::notch, f::peak, f::ladder})
    for (float cutoff : {200.0f, 1000.0f, 8000.0f})
      for (float res : {0.0f, 0.5f, 1.0f})
        for (float freq : {30.0f, cutoff, 10000.0f}) {
          if (mode == f::notch && freq == cutoff) continue;  // the null
          const float expect = f::response_db(settings(mode, cutoff, res), kRate, freq);
          // For example, hp24 with its cutoff at 8000 Hz lies nearly 100 dB down at 30 Hz when res
          // is 0.
          if (expect < -80.0f) continue;  // below what a float filter's rounding resolves
          // The ladder saturates inside its feedback path: at -60 dBFS it reads the linear curve
          // except at its +29 dB peak at res 1, which the saturation there lowers by 0.85 dB; at
          // -80 dBFS the peak reads within 0.02 dB.
          const bool lad = mode == f::ladder;
          const double level = !lad ? -40.0 : res == 1.0f && freq == cutoff ? -80.0 : -60.0;
          const double got = measured_db(mode, cutoff, res, freq, level);
          EXPECT_NEAR(got, expect, lad ? 0.2 : 0.05) << "mode " << mode << " cutoff " << cutoff << " res " << res
                                                     << " at " << freq << " Hz";
          ++compared;
        }
  // Guards against the two skips quietly emptying the comparison. The loops make 8 * 3 * 3 * 3 =
  // 216 cases, the notch null removes 9, and the -80 dB floor may remove only some of the rest.
  EXPECT_GT(compared, 170);
  for (float freq : {300.0f, 870.0f, 2240.0f})
    EXPECT_NEAR(measured_db(f::formant, 1000, 0.5f, freq, -40.0, 1.0f),
                f::response_db(settings(f::formant, 1000, 0.5f, 0, 1), kRate, freq), 0.05)
        << freq;
  for (float freq : {110.0f, 440.0f, 660.0f, 5000.0f})
    EXPECT_NEAR(measured_db(f::comb, 440, 0.8f, freq, -40.0, 0.5f),
                f::response_db(settings(f::comb, 440, 0.8f, 0, 0.5f), kRate, freq), 0.05)
        << freq;
}

TEST(VoiceFilter, CombDelaysByTheSamplePeriodOfItsPitch) {
  Filter flt = prepared();
  std::vector<float> l = ts::impulse(256), r(256, 0.0f);
  run(flt, settings(f::comb, 440, 1), l, r);
  const float k = 0.985f, first = 1.0f - k / 2.0f;  // 0.5075
  // The period of 440 Hz is 109.0909 samples, so linear interpolation splits the echo between two
  // neighbours: 0.5075 * 0.985 * 0.9091 = 0.4544 at sample 109 and 0.0454 at sample 110.
  const float frac = 48000.0f / 440.0f - 109.0f;     // 0.0909
  EXPECT_NEAR(l[0], first, 1e-6);
  EXPECT_NEAR(l[109], first * k * (1.0f - frac), 1e-5);
  EXPECT_NEAR(l[110], first * k * frac, 1e-5);
  for (size_t i = 1; i < 109; ++i) ASSERT_EQ(l[i], 0.0f) << i;
  for (float v : r) ASSERT_EQ(v, 0.0f);
}

TEST(VoiceFilter, CombMemoryFitsTheRateAndTheLongestDelayStaysInItsChannel) {
  const struct {
    float rate;
    uint32_t length;
  } cases[] = {{44100, 2048}, {48000, 2048}, {96000, 4096}};
  for (const auto& c : cases) {
    EXPECT_EQ(Filter::comb_length(c.rate), c.length);
    Filter flt = prepared(c.rate);
    // Both channels share one buffer, each owning `length` entries. A delay running past its half
    // would read the other channel's samples, which the zero checks below would catch.
    EXPECT_EQ(flt.memory.size(), 2u * c.length);
    // Cutoff 16 asks for more delay than the memory holds: the delay is held at N - 2.
    std::vector<float> l = ts::impulse(c.length + 16), r(c.length + 16, 0.0f);
    // The right impulse sits 3 frames later than the left one, so each channel's echo has its own
    // place. At 48 kHz the left echo falls on 2046 and the right on 2049, and a leak lands on a
    // sample that must be zero.
    const std::vector<float> rl = ts::impulse(c.length + 16, 3);
    r = rl;
    std::vector<float> lcopy = l;
    flt.process(settings(f::comb, 16, 1), lcopy, r);
    const size_t echo = c.length - 2;
    for (size_t i = 1; i < lcopy.size(); ++i)
      if (i != echo) ASSERT_EQ(lcopy[i], 0.0f) << c.rate << " at " << i;
    EXPECT_NEAR(lcopy[echo], 0.5075f * 0.985f, 1e-6) << c.rate;
    for (size_t i = 0; i < r.size(); ++i)
      if (i != 3 && i != echo + 3) ASSERT_EQ(r[i], 0.0f) << c.rate << " right at " << i;
  }
}

TEST(VoiceFilter, AnUnpreparedCombPassesItsInput) {
  Filter flt;
  std::vector<float> l = ts::noise(300, 1), r = ts::noise(300, 2);
  const std::vector<float> l0 = l, r0 = r;
  // The drive of 0.7 is deliberate input here: the pass-through has to be bit exact even with
  // settings that would otherwise shape the signal.
  run(flt, settings(f::comb, 440, 1, 0.7f), l, r);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
}

// Every field of the filter, for before/after comparisons.
void expect_same(const Filter& a, const Filter& b) {
  EXPECT_EQ(a.memory, b.memory);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(a.channels[c].sv, b.channels[c].sv);
    EXPECT_EQ(a.channels[c].ladder, b.channels[c].ladder);
    EXPECT_EQ(a.channels[c].damp, b.channels[c].damp);
  }
  EXPECT_EQ(a.write_pos, b.write_pos);
  EXPECT_EQ(a.prev_g, b.prev_g);
  EXPECT_EQ(a.prev_k, b.prev_k);
  EXPECT_EQ(a.prev_drive, b.prev_drive);
  EXPECT_EQ(a.prev_mix, b.prev_mix);
  EXPECT_EQ(a.prev_cutoff, b.prev_cutoff);
  EXPECT_EQ(a.started, b.started);
}

TEST(VoiceFilter, AnEmptyBlockChangesNothing) {
  for (uint32_t mode = 0; mode <= 9; ++mode) {
    Filter flt = prepared();
    std::vector<float> l = ts::noise(256, 5), r = ts::noise(256, 6);
    run(flt, settings(mode, 700, 0.6f, 0.4f, 0.3f), l, r);
    const Filter before = flt;
    // Cutoff, res, drive, morph and mix all differ from the run before, so storing any of them on
    // an empty block would show. A stored drive of 0.9, for instance, would become the start of
    // the next block's ramp.
    flt.process(settings(mode, 3000, 0.1f, 0.9f, 0.9f, 0.2f), {}, {});
    expect_same(flt, before);
  }
}

TEST(VoiceFilter, ChangingTheModeKeepsTheSectionStates) {
  const std::vector<float> burst = ts::noise(512, 9), next = ts::noise(64, 10);
  Filter flt = prepared();
  std::vector<float> l = burst, r = burst;
  run(flt, settings(f::lp24, 900, 0.4f), l, r);
  const auto states = flt.channels[0].sv;
  std::vector<float> a = next, b = next;
  // Cutoff and res stay as they were, so the mode is the only thing that changes and no parameter
  // ramp can blur the comparison.
  flt.process(settings(f::hp24, 900, 0.4f), a, b);

  Filter fresh = prepared();
  // Copying the left channel's states is enough because only the left outputs, a and c, are
  // compared.
  fresh.channels[0].sv = states;  // the same states, not the same filter
  std::vector<float> c = next, d = next;
  fresh.process(settings(f::hp24, 900, 0.4f), c, d);
  EXPECT_EQ(a, c);

  // The control: starting from zero states must give different first samples, which proves that
  // the equality above depends on the carried states.
  Filter reset = prepared();
  std::vector<float> e = next, g = next;
  reset.process(settings(f::hp24, 900, 0.4f), e, g);
  EXPECT_NE(a[0], e[0]);
  EXPECT_NE(a[1], e[1]);
}

TEST(VoiceFilter, DriveShapesOnlyWhileItOrItsRampIsAboveZero) {
  for (uint32_t mode : {f::lp12, f::hp24, f::ladder, f::comb, f::formant}) {
    // Linear without drive: twice the input gives exactly twice the output. Not with drive. (The
    // ladder saturates in its feedback path at any drive.)
    const std::vector<float> x = ts::noise(256, 11, 0.9);
    std::vector<float> x2(x.size());
    // Doubling only raises the exponent of a float, so a linear filter doubles its output bit for
    // bit and the test can use == without a tolerance.
    for (size_t i = 0; i < x.size(); ++i) x2[i] = 2.0f * x[i];
    for (float drive : {0.0f, 0.5f}) {
      Filter a = prepared(), b = prepared();
      std::vector<float> l1 = x, r1 = x, l2 = x2, r2 = x2;
      run(a, settings(mode, 1200, 0.5f, drive, 0.3f), l1, r1);
      run(b, settings(mode, 1200, 0.5f, drive, 0.3f), l2, r2);
      bool doubled = true;
      for (size_t i = 0; i < x.size(); ++i) doubled = doubled && l2[i] == 2.0f * l1[i];
      EXPECT_EQ(doubled, drive == 0.0f && mode != f::ladder) << "mode " << mode << " drive " << drive;
    }
    // Silence passes the shaper as silence, so the states stay zero: after a silent driven
    // block the next block (drive back at 0) still shapes while the drive ramps down, and the
    // one after it does not.
    for (int blocks_after : {1, 2}) {
      Filter a = prepared(), b = prepared();
      std::vector<float> z(64, 0.0f), z2(64, 0.0f);
      a.process(settings(mode, 1200, 0.5f, 0.8f, 0.3f), z, z2);
      // The partner gets the same number of silent blocks at drive 0, so the two filters differ
      // only in the drive value they remember, 0.8 against 0.
      b.process(settings(mode, 1200, 0.5f, 0.0f, 0.3f), z, z2);
      if (blocks_after == 2) {
        a.process(settings(mode, 1200, 0.5f, 0.0f, 0.3f), z, z2);
        b.process(settings(mode, 1200, 0.5f, 0.0f, 0.3f), z, z2);
      }
      std::vector<float> la = ts::noise(64, 12, 0.9), ra = la, lb = la, rb = la;
      a.process(settings(mode, 1200, 0.5f, 0.0f, 0.3f), la, ra);
      b.process(settings(mode, 1200, 0.5f, 0.0f, 0.3f), lb, rb);
      if (blocks_after == 1)
        EXPECT_NE(la, lb) << "mode " << mode;
      else
        EXPECT_EQ(la, lb) << "mode " << mode;
    }
  }
}

TEST(VoiceFilter, ResetGivesTheSameOutputAgainWithoutAllocating) {
  const std::vector<float> dirt = ts::noise(3000, 21), in_l = ts::noise(2000, 22, 0.5), in_r = ts::sine(300, kRate, 2000);
  for (uint32_t mode = 0; mode <= 9; ++mode) {
    const f::Settings s = settings(mode, 800, 0.9f, 0.6f, 0.4f, 0.8f);
    Filter fresh = prepared();
    std::vector<float> l0 = in_l, r0 = in_r;
    // Parameters ramp per block, so both runs must use the same block size to match. The odd 37
    // also exercises uneven and very short blocks.
    run(fresh, s, l0, r0, 37);

    Filter used = prepared();
    std::vector<float> dl = dirt, dr = dirt;
    // Different settings and louder use leave the filter's states, its comb memory and its
    // previous parameter values all unlike a fresh filter's, so a field that reset forgets would
    // change the output.
    run(used, settings(mode, 3000, 1, 1, 1, 1), dl, dr);
    std::vector<float> l1 = in_l, r1 = in_r;
    {
      // The counter starts after the vectors are built and ends with this scope, so it sees reset
      // and processing alone.
      ts::AllocCounter count;
      used.reset();
      run(used, s, l1, r1, 37);
      EXPECT_EQ(count.allocations(), 0u) << mode;
    }
    EXPECT_EQ(l0, l1) << mode;
    EXPECT_EQ(r0, r1) << mode;
    EXPECT_NE(l0, r0);
  }
}

TEST(VoiceFilter, SilenceAfterALoudBurstEndsInZerosInEveryMode) {
  for (uint32_t mode = 0; mode <= 9; ++mode) {
    Filter flt = prepared();
    std::vector<float> l = ts::noise(48000, 31), r = ts::noise(48000, 32);
    const f::Settings s = settings(mode, 1000, 1, 0.5f, 0.5f);
    run(flt, s, l, r);
    std::vector<float> zl(64), zr(64);
    bool clean = true;
    // 7500 blocks of 64 frames are 10 s. For the comb at 1000 Hz that is about 10000 passes, and
    // 0.985 to the power 10000 is near 1e-66, far below the 1e-30 limit.
    for (int b = 0; b < 10 * 48000 / 64; ++b) {
      // process overwrites its buffers, so without this refill the last block's output would be
      // fed back in as input.
      std::fill(zl.begin(), zl.end(), 0.0f);
      std::fill(zr.begin(), zr.end(), 0.0f);
      flt.process(s, zl, zr);
      clean = clean && ts::all_clean(zl) && ts::all_clean(zr);
    }
    EXPECT_TRUE(clean) << mode;
    for (size_t i = 0; i < 64; ++i) {
      ASSERT_LT(std::fabs(zl[i]), 1e-30f) << mode;
      ASSERT_LT(std::fabs(zr[i]), 1e-30f) << mode;
    }
    for (const auto& ch : flt.channels) {
      // These states must be exactly zero, not merely small. The output limit above is looser.
      for (float v : ch.sv) EXPECT_EQ(v, 0.0f) << mode;
      for (float v : ch.ladder) EXPECT_EQ(v, 0.0f) << mode;
    }
  }
}

TEST(VoiceFilter, StaysBoundedWhileTheCutoffJumpsEveryBlock) {
  for (uint32_t mode = 0; mode <= 9; ++mode) {
    Filter flt = prepared();
    std::vector<float> l = ts::noise(48000, 41), r = ts::noise(48000, 42);
    uint32_t seed = 7;
    double biggest = 0.0;
    for (size_t i = 0; i < l.size(); i += 16) {
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits of the wrapping 32-bit seed, divided by 2^24, give a fraction from 0 to 1,
      // which spreads the cutoff evenly in pitch from 20 Hz to 20 kHz: 0.5 gives about 632 Hz. The
      // fixed start value repeats the same jumps for each mode.
      const float cutoff = 20.0f * std::pow(1000.0f, float(seed >> 8) / 16777216.0f);
      flt.process(settings(mode, cutoff, 1, 1, 0.5f), std::span<float>(l.data() + i, 16),
                  std::span<float>(r.data() + i, 16));
    }
    EXPECT_TRUE(ts::all_clean(l) && ts::all_clean(r)) << mode;
    biggest = std::max(ts::peak(l), ts::peak(r));
    // The limit leaves room for honest resonance: at res 1 the peak mode already has a steady gain
    // of about 57 (35.05 dB).
    EXPECT_LT(biggest, 100.0) << mode;
  }
}

}  // namespace
