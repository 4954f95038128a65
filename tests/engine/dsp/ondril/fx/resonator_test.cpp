// The resonator: its five strings tuned to a chord on the note, and their decay time.
#include "engine/dsp/ondril/fx/resonator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

// The size is a power of two that covers a twentieth of a second: 48000 / 20 = 2400 goes up to
// 4096, and 96000 / 20 = 4800 up to 8192. A rate of zero still gives a line of 8.
TEST(Resonator, LinesHoldAtLeastATwentiethOfASecond) {
  EXPECT_EQ(fx::Resonator::line_length(48000.0f), 4096u);
  EXPECT_EQ(fx::Resonator::line_length(44100.0f), 4096u);
  EXPECT_EQ(fx::Resonator::line_length(96000.0f), 8192u);
  EXPECT_EQ(fx::Resonator::line_length(0.0f), 8u);
}

TEST(Resonator, MajorChordOnTheNoteRingsAtItsFiveFrequencies) {
  fx::Resonator res;
  res.prepare(64, kRate);
  const float p[] = {0, 3, 0.8f, 0, 1};  // tune, chord major, decay, damping, mix
  Transport t;
  t.note_hz = 440.0f;
  const Stereo y = run(res, p, both(ts::impulse(size_t(kRate) * 2, 0, 1.0f)), t);
  // The major chord lies 0, 4, 7, 12 and 16 semitones above the note. A string's length is one
  // period, so 440 Hz needs 109.09 samples, and the fraction has to be kept to stay in tune.
  const double hz[5] = {440.0, 554.37, 659.26, 880.0, 1108.73};
  for (uint32_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(res.length(k), 48000.0 / hz[k], 0.01) << k;
    EXPECT_GE(res.length(k), 2.0f);
    EXPECT_LE(res.length(k), 4092.0f);
    // A peak: a quarter tone either side lies well below it.
    const std::vector<float> mono = [&] {
      // Both channels are added, so that a string heard mostly on one side is still measured.
      std::vector<float> m(y.l.size());
      for (size_t i = 0; i < m.size(); ++i) m[i] = y.l[i] + y.r[i];
      return m;
    }();
    const double on = line_db(mono, 0, std::round(hz[k]));
    EXPECT_GT(on - line_db(mono, 0, std::round(hz[k] * std::exp2(1.0 / 24))), 20.0) << hz[k];
    EXPECT_GT(on - line_db(mono, 0, std::round(hz[k] * std::exp2(-1.0 / 24))), 20.0) << hz[k];
  }
}

TEST(Resonator, DecayHalfFallsBySixtyDecibelsIn155Seconds) {
  fx::Resonator res;
  res.prepare(64, kRate);
  const float p[] = {0, 0, 0.5f, 0, 1};  // unison chord on 480 Hz: whole-sample lengths 100, 50, 25
  Transport t;
  t.note_hz = 480.0f;
  const Stereo y = run(res, p, both(ts::impulse(size_t(kRate) * 2, 0, 1.0f)), t);
  const size_t w = 4800;
  const double a = ts::rms(y.l, 9600, 9600 + w), b = ts::rms(y.l, 57600, 57600 + w);  // 0.2 s and 1.2 s
  // The windows start 48000 frames, one second, apart, so the difference in level is the fall per
  // second. A fall of about 38.7 dB gives 60 / 38.7 = 1.55 seconds.
  const double t60 = 60.0 / (ts::to_db(a) - ts::to_db(b));
  EXPECT_NEAR(t60, 1.55, 1.55 * 0.05);
}

TEST(Resonator, ANoteChangeGlidesOverTwentyMilliseconds) {
  fx::Resonator res;
  res.prepare(64, kRate);
  const float p[] = {0, 2, 0.5f, 0.3f, 0.4f};
  Transport t;
  t.note_hz = 480.0f;
  run(res, p, both(std::vector<float>(640, 0.0f)), t);
  // 640 frames are less than one time constant of the glide, so a length of exactly 100 shows that
  // the first note is taken at once.
  EXPECT_FLOAT_EQ(res.length(0), 100.0f);
  t.note_hz = 240.0f;
  run(res, p, both(std::vector<float>(960, 0.0f)), t);  // 20 ms: 1 - 1/e of the way
  // Halving the pitch doubles the length from 100 to 200. After one time constant 1/e of the way
  // is left, so the length is about 163.2.
  EXPECT_NEAR(res.length(0), 200.0 - 100.0 / M_E, 0.1);
}

TEST(Resonator, RunsAtATinyRateWithDefinedLengths) {
  fx::Resonator res;
  res.prepare(64, 50.0f);
  const float p[] = {24, 1, 1, 1, 1};
  dsp::ProcessCtx block;
  // At this rate 8000 Hz has a period of 0.00625 samples, so the lower limit of 2 has to catch
  // every string.
  const fx::RunCtx ctx{block, 50.0f, 8000.0f};
  std::vector<float> l = ts::noise(256, 1), r = ts::noise(256, 2);
  res.run(p, l, r, ctx);
  EXPECT_TRUE(ts::all_clean(l));
  EXPECT_TRUE(ts::all_clean(r));
  for (uint32_t k = 0; k < 5; ++k) EXPECT_GE(res.length(k), 2.0f);
}

}  // namespace
