/*
 * Covers the level meter and the generated test phrases that are set to a level with it. Loudness
 * is measured in chunks of 1024 samples with quiet chunks gated out, and the phrase tests use that
 * same meter to confirm their -24 dB level. Phrases must be repeatable, since whole sample buffers
 * from separate builds are compared for equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/kavori/excite/loudness.h"
#include "engine/kavori/excite/phrase.h"

namespace {

namespace ex = kavori::excite;

// Builds a signal from runs of whole 1024-sample chunks, so each pair sets how many chunks the
// meter sees at one constant value.
std::vector<float> chunks(const std::vector<std::pair<size_t, float>>& runs) {
  std::vector<float> v;
  for (auto [n, value] : runs) v.insert(v.end(), n * 1024, value);
  return v;
}

TEST(ActiveLoudness, GatesQuietChunksAgainstTheLoudEnd) {
  std::vector<float> sine(48000);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = float(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
  // The second chunk has only 476 samples but weighs as much as the first: the mean of powers 1.0
  // and 0.25 is 0.625, or -2.0412 dB. Weighting by samples would give about -1.18 dB.
  std::vector<float> steps(1500, 0.5f);
  std::fill(steps.begin(), steps.begin() + 1024, 1.0f);
  struct Case {
    const char* what;
    std::vector<float> samples;
    float db;
  };
  const std::vector<Case> cases = {
      {"empty", {}, -120.0f},
      {"zeros", std::vector<float>(4096, 0.0f), -200.0f},
      {"constant 0.5", std::vector<float>(5000, 0.5f), -6.0206f},
      {"full-scale sine", sine, -3.0103f},
      {"chunks of their own length", steps, -2.0412f},
      {"nine silent, one loud", chunks({{9, 0.0f}, {1, 0.5f}}), -6.0206f},
      {"20 dB lower chunks kept", chunks({{10, 1.0f}, {10, 0.1f}}), -2.9671f},
      {"40 chunks: the third loudest is the reference", chunks({{37, 1.0f}, {3, std::sqrt(1e-5f)}}), 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(ex::active_rms_db(c.samples), c.db, 2e-3f) << c.what;

  std::vector<float> x(4096, 0.1f);
  // A constant 0.1 measures -20 dB and the target is 0.5 in amplitude, so the returned gain is 5.
  // The samples are scaled in place.
  const float g = ex::normalize(x, -6.0206f);
  EXPECT_NEAR(g, 5.0f, 1e-4f);
  EXPECT_NEAR(x[100], 0.5f, 1e-5f);
}

TEST(ExcitationPhrase, NoiseAndPluck) {
  ex::Noise n;
  EXPECT_FLOAT_EQ(n.next(), -0.36681294f);
  EXPECT_FLOAT_EQ(n.next(), 0.75141394f);
  EXPECT_FLOAT_EQ(n.next(), -0.033399701f);
  ex::Noise m;
  const std::vector<float> b = ex::pluck(2.5f, 0.5f, 0.5f, m);
  ASSERT_EQ(b.size(), 4u);
  // Comparing generator states shows how many draws pluck makes: a fresh generator advanced twice
  // must end in the same state as the one passed in.
  EXPECT_EQ(m.state, [] {
    ex::Noise k;
    k.next();
    k.next();
    return k.state;
  }());  // two noise draws
}

TEST(ExcitationPhrase, GuitarAndBassPhrasesHaveTheirShape) {
  const ex::Phrase g = ex::built_in(false, std::nullopt, 48000.0f);
  EXPECT_EQ(g.samples.size(), 708544u);
  EXPECT_EQ(g.name, "built-in");
  ASSERT_GE(g.segments.size(), 2u);
  EXPECT_EQ(g.segments[0].start, 0u);
  // At 48 kHz this is 280 ms of sound, and the next segment starts at 320 ms, leaving a 40 ms gap.
  EXPECT_EQ(g.segments[0].length, 13440u);
  EXPECT_EQ(g.segments[1].start, 15360u);
  EXPECT_NEAR(g.segments[0].pitch, 82.4069f, 1e-3f);
  EXPECT_NEAR(48000.0f / g.segments[0].pitch, 582.48f, 0.01f);
  // Segment 9: the sixth note starts 70 ms after the first; all six end with the segment. Notes
  // are listed segment by segment: 1, 1, 2, 2, 3, 3, 3, 1 and 2 notes come before it.
  const size_t first = 18;
  ASSERT_GT(g.segments.size(), first + 5);
  const ex::Segment& a = g.segments[first];
  const ex::Segment& f = g.segments[first + 5];
  EXPECT_EQ(f.start - a.start, 3360u);
  EXPECT_EQ(a.start + a.length, f.start + f.length);
  EXPECT_NEAR(ex::active_rms_db(g.samples), -24.0f, 0.01f);

  const ex::Phrase b = ex::built_in(true, std::nullopt, 48000.0f);
  EXPECT_EQ(b.samples.size(), 457984u);
  EXPECT_NEAR(ex::active_rms_db(b.samples), -24.0f, 0.01f);

  // A range that leaves fewer than 8 segments plays the whole table.
  const ex::Phrase narrow = ex::built_in(false, std::pair{1000.0f, 1100.0f}, 48000.0f);
  // Exact equality also requires the noise to restart from the same state for each phrase.
  EXPECT_EQ(narrow.samples, g.samples);
  const ex::Phrase wide = ex::built_in(false, std::pair{50.0f, 1000.0f}, 48000.0f);
  EXPECT_EQ(wide.samples, g.samples);
  // This range leaves some segments out but still enough to avoid the fallback, so the phrase is
  // shorter than the full one.
  const ex::Phrase low = ex::built_in(false, std::pair{60.0f, 120.0f}, 48000.0f);
  EXPECT_LT(low.samples.size(), g.samples.size());
}

}  // namespace
