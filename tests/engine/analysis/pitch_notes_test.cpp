// Pitch tracks and the sung notes found in them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/analysis/pitch_track.h"
#include "engine/analysis/sung_notes.h"
#include "tests/support/signals.h"

namespace {

using analysis::PitchTrack;
using testing_support::sine;

float hz_of(double midi) { return float(440.0 * std::pow(2.0, (midi - 69.0) / 12.0)); }

TEST(PitchTrack, SineAndSilence) {
  const auto t = analysis::pitch_track(sine(220, 44100, 44100, 0.5), 44100);
  EXPECT_EQ(t.hop, 256u);
  ASSERT_EQ(t.hz.size(), (44100u - 2048u) / 256u + 1u);
  for (size_t i = 0; i < t.hz.size(); ++i) EXPECT_NEAR(t.hz[i], 220.0f, 0.2f) << i;
  const auto s = analysis::pitch_track(std::vector<float>(20000, 0.0f), 44100);
  ASSERT_FALSE(s.hz.empty());
  for (float v : s.hz) EXPECT_EQ(v, 0.0f);
  // Short signals: one frame of their own length; lengths 0 and 1 give none.
  EXPECT_TRUE(analysis::pitch_track({}, 44100).hz.empty());
  EXPECT_TRUE(analysis::pitch_track(std::vector<float>(1, 0.5f), 44100).hz.empty());
  const auto one = analysis::pitch_track(sine(441, 44100, 1500, 0.5), 44100);
  ASSERT_EQ(one.hz.size(), 1u);
  EXPECT_NEAR(one.hz[0], 441.0f, 0.5f);
}

TEST(PitchTrack, APitchedFrameBetweenUnpitchedOnesBecomesZero) {
  // Three frames (0, 256, 512 of 2048). Loud noise where only frame 0 looks, and where only
  // frame 2 looks at its first period: frame 1 alone is pitched before smoothing.
  auto x = sine(220, 44100, 2560, 0.1);
  const auto noise = testing_support::noise(2560, 7, 1.0);
  auto with_noise = [&](std::vector<float> y, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) y[i] += noise[i];
    return y;
  };
  const auto head = with_noise(x, 0, 200);
  const auto lone = analysis::pitch_track(with_noise(head, 1500, 1735), 44100);
  ASSERT_EQ(lone.hz.size(), 3u);
  EXPECT_EQ(lone.hz[0], 0.0f);
  EXPECT_EQ(lone.hz[1], 0.0f);
  EXPECT_EQ(lone.hz[2], 0.0f);
  // Without the second noise frames 1 and 2 are pitched and stay so.
  const auto pair = analysis::pitch_track(head, 44100);
  ASSERT_EQ(pair.hz.size(), 3u);
  EXPECT_EQ(pair.hz[0], 0.0f);
  EXPECT_NEAR(pair.hz[1], 220.0f, 0.5f);
  EXPECT_NEAR(pair.hz[2], 220.0f, 0.5f);
}

TEST(PitchTrack, NonFiniteSamplesCountAsZero) {
  auto x = sine(220, 44100, 8192, 0.5);
  auto zeroed = x;
  const size_t spots[] = {100, 3000, 3001, 7000};
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (size_t i = 0; i < 4; ++i) {
    x[spots[i]] = bad[i];
    zeroed[spots[i]] = 0.0f;
  }
  const auto t = analysis::pitch_track(x, 44100);
  EXPECT_EQ(t.hz, analysis::pitch_track(zeroed, 44100).hz);
  for (float v : t.hz) EXPECT_TRUE(std::isfinite(v));
}

PitchTrack track_of(const std::vector<double>& midi) {
  PitchTrack t;
  for (double m : midi) t.hz.push_back(m > 0 ? hz_of(m) : 0.0f);
  return t;
}

std::vector<double> steady(double midi, size_t n) { return std::vector<double>(n, midi); }

std::vector<double> cat(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SungNotes, MinimumLength) {
  // 12 frames at 44100 Hz with hop 256; a run of 11 is dropped.
  const auto notes = analysis::notes_from_pitch(
      track_of(cat({steady(0, 5), steady(57, 12), steady(0, 5), steady(60, 11), steady(0, 5)})), 44100);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].start_frame, 5u);
  EXPECT_EQ(notes[0].end_frame, 17u);
  EXPECT_EQ(notes[0].start, 5u * 256u);
  EXPECT_EQ(notes[0].end, 17u * 256u);
  EXPECT_EQ(notes[0].note, 57);
}

TEST(SungNotes, SteadyNote) {
  const auto notes = analysis::notes_from_pitch(track_of(steady(57, 200)), 44100);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].note, 57);
  EXPECT_LT(std::fabs(notes[0].cents), 2.0f);
  EXPECT_NEAR(notes[0].pitch, 57.0f, 0.02f);
  EXPECT_LT(notes[0].drift_cents, 0.5f);
  EXPECT_LT(notes[0].wobble_cents, 0.5f);
  // From a real pitch track of a 220 Hz sine.
  const auto sung = analysis::notes_from_pitch(analysis::pitch_track(sine(220, 44100, 44100, 0.5), 44100), 44100);
  ASSERT_EQ(sung.size(), 1u);
  EXPECT_EQ(sung[0].note, 57);
  EXPECT_LT(std::fabs(sung[0].cents), 2.0f);
}

TEST(SungNotes, SlowLineHalfWidth) {
  // A slow rise of s semitones per frame over n frames: the slow line runs from the mean of the
  // first t + h + 1 values to the mean of the last, so the drift is s × (n − t − 1 − h) with
  // t = 8 trimmed frames and h = 15 at 44100 Hz.
  std::vector<double> ramp;
  const double s = 0.001;
  for (size_t i = 0; i < 100; ++i) ramp.push_back(57.0 + s * double(i));
  const auto notes = analysis::notes_from_pitch(track_of(ramp), 44100);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NEAR(notes[0].drift_cents, 100.0 * s * (100 - 8 - 1 - 15), 0.03);
  // Median without the 8 frames at each end: the value at index 42 of the 84 left.
  EXPECT_NEAR(notes[0].pitch, 57.0 + s * (8 + 42), 1e-3);
}

TEST(SungNotes, VibratoIsOneNoteAndAStepIsTwo) {
  std::vector<double> vib;
  const double fps = 44100.0 / 256.0;
  for (size_t i = 0; i < 400; ++i) vib.push_back(60.0 + 0.5 * std::sin(2.0 * M_PI * 5.5 * double(i) / fps));
  const auto one = analysis::notes_from_pitch(track_of(vib), 44100);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].note, 60);
  EXPECT_EQ(one[0].end_frame - one[0].start_frame, 400u);
  EXPECT_NEAR(one[0].wobble_cents, 50.0 / std::sqrt(2.0), 8.0);
  EXPECT_LT(one[0].drift_cents, 15.0f);

  const auto two = analysis::notes_from_pitch(track_of(cat({steady(57, 100), steady(58, 100)})), 44100);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].note, 57);
  EXPECT_EQ(two[1].note, 58);
  EXPECT_EQ(two[0].end_frame, 100u);
  EXPECT_EQ(two[1].start_frame, 100u);
}

TEST(SungNotes, ZeroHopAndNonFiniteValues) {
  PitchTrack t = track_of(steady(57, 100));
  t.hop = 0;
  EXPECT_TRUE(analysis::notes_from_pitch(t, 44100).empty());
  // A non-finite value is unpitched: it splits the run like a 0.
  t = track_of(steady(57, 100));
  t.hz[50] = std::numeric_limits<float>::quiet_NaN();
  t.hz[20] = std::numeric_limits<float>::infinity();
  t.hz[80] = -std::numeric_limits<float>::infinity();
  const auto notes = analysis::notes_from_pitch(t, 44100);
  ASSERT_EQ(notes.size(), 4u);
  const uint64_t starts[] = {0, 21, 51, 81};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(notes[i].start_frame, starts[i]);
    EXPECT_EQ(notes[i].note, 57);
    EXPECT_TRUE(std::isfinite(notes[i].wobble_cents));
  }
}

}  // namespace
