#include "engine/dsp/pelkin/measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using dsp::pelkin::note_name;
using dsp::pelkin::pitch_of;
using dsp::pelkin::zero_cross;

TEST(ZeroCross, NearestRisingCrossingWithinTheWindow) {
  // Rising crossings (first positive sample after one <= 0) at 3, 8 and 14.
  const std::vector<float> x = {0.5f, 0.2f, -0.1f, 0.3f, 0.4f, 0.1f, -0.2f, 0.0f, 0.6f, 0.2f,
                                0.1f, -0.3f, -0.4f, -0.1f, 0.2f, 0.3f};
  struct Case {
    size_t n, w, want;
  };
  const Case cases[] = {
      {3, 4, 3},    // on a crossing
      {5, 4, 3},    // 3 and 8 are 2 and 3 away
      {6, 4, 8},    // 3 is 3 away, 8 is 2
      {11, 4, 8},   // 8 and 14 are both 3 away: the smaller index
      {12, 3, 14},  // [9, 15) holds only 14
      {11, 3, 8},   // the window [8, 14) holds only 8
      {5, 1, 5},    // nothing within [4, 6)
      {0, 3, 0},    // [1, 3): none, so 0 stays
      {0, 4, 3},    // [1, 4): 3
      {15, 100, 14},
      {100, 2, 100},  // beyond the end: none in range
  };
  for (const auto& c : cases) EXPECT_EQ(zero_cross(x, c.n, c.w), c.want) << c.n << " " << c.w;
  EXPECT_EQ(zero_cross({}, 7, 96), 7u);
  EXPECT_EQ(zero_cross(x, 5, std::numeric_limits<size_t>::max()), 3u);
}

TEST(ZeroCross, EqualDistanceTakesTheSmallerIndex) {
  // Crossings at 2 and 6, n = 4.
  const std::vector<float> x = {0.1f, -0.1f, 0.2f, 0.1f, -0.1f, -0.2f, 0.3f, 0.1f};
  EXPECT_EQ(zero_cross(x, 4, 3), 2u);
  // A cut at 0 moves only to a crossing inside the first 96 samples.
  std::vector<float> y(400, -0.1f);
  y[96] = 0.5f;
  EXPECT_EQ(zero_cross(y, 0, 96), 0u);
  y[95] = 0.5f;
  EXPECT_EQ(zero_cross(y, 0, 96), 95u);
}

TEST(Rms, OfRunsAndOfNothing) {
  EXPECT_EQ(dsp::pelkin::rms({}), 0.0f);
  const std::vector<float> x = {3.0f, -4.0f, 0.0f, 0.0f};
  EXPECT_FLOAT_EQ(dsp::pelkin::rms(x), 2.5f);
  const std::vector<float> bad = {3.0f, std::numeric_limits<float>::quiet_NaN(), -4.0f,
                                  std::numeric_limits<float>::infinity()};
  EXPECT_FLOAT_EQ(dsp::pelkin::rms(bad), 2.5f);
}

analysis::PitchTrack track(std::vector<float> hz) {
  analysis::PitchTrack t;
  t.hz = std::move(hz);
  return t;
}

float hz_of(float midi) { return 440.0f * std::exp2((midi - 69.0f) / 12.0f); }

TEST(PitchOf, VoicedShareAndMedian) {
  const float a = 440.0f;
  // 3 voiced of 10 frames pass; 2 of 10 and 3 of 11 do not.
  EXPECT_NEAR(pitch_of(track({a, a, a, 0, 0, 0, 0, 0, 0, 0}), 0, 2560).value_or(0), 69.0f, 1e-4f);
  EXPECT_FALSE(pitch_of(track({a, a, 0, 0, 0, 0, 0, 0, 0, 0}), 0, 2560));
  EXPECT_FALSE(pitch_of(track({a, a, a, 0, 0, 0, 0, 0, 0, 0, 0}), 0, 2816));
  // Upper middle of an even count.
  const auto p = pitch_of(track({hz_of(65), hz_of(60), hz_of(64), hz_of(62)}), 0, 1024);
  ASSERT_TRUE(p);
  EXPECT_NEAR(*p, 64.0f, 1e-3f);
  // The frame range: a / hop up to min(b / hop, frames).
  const auto t = track({0, 0, hz_of(50), hz_of(50), hz_of(50), hz_of(70), hz_of(70), hz_of(70)});
  EXPECT_NEAR(pitch_of(t, 512, 1280).value_or(0), 50.0f, 1e-3f);  // frames 2, 3, 4
  EXPECT_NEAR(pitch_of(t, 1279, 99999).value_or(0), 70.0f, 1e-3f);  // frames 4 .. 7
  EXPECT_FALSE(pitch_of(t, 2048, 4096));  // no frames
  EXPECT_FALSE(pitch_of(t, 600, 500));
  EXPECT_FALSE(pitch_of(track({}), 0, 1000));
  analysis::PitchTrack no_hop = t;
  no_hop.hop = 0;
  EXPECT_FALSE(pitch_of(no_hop, 0, 4096));
}

TEST(NoteName, SharpsAndOctaves) {
  struct Case {
    float pitch;
    const char* name;
  };
  const Case cases[] = {{60.0f, "C4"},  {36.0f, "C2"}, {69.4f, "A4"}, {59.5f, "C4"}, {59.49f, "B3"},
                        {-0.5f, "B-1"}, {61.0f, "C#4"}, {0.0f, "C-1"}, {127.0f, "G9"}, {70.6f, "B4"}};
  for (const auto& c : cases) EXPECT_EQ(note_name(c.pitch), c.name) << c.pitch;
}

}  // namespace
