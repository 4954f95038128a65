// Short-time spectra and onsets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/analysis/onsets.h"
#include "engine/analysis/stft.h"
#include "tests/support/signals.h"

namespace {

using testing_support::sine;

TEST(Stft, FramesAndMagnitudes) {
  // 1000 samples cannot fill one frame of 1024, and a partial frame is not padded.
  EXPECT_TRUE(analysis::stft(std::vector<float>(1000, 0.5f), 1024, 256).frames.empty());
  // A sine on bin 8 of a 64-point frame: a periodic Hann window splits it 1/4, 1/2, 1/4 of
  // n / 2 over bins 7, 8, 9; no scaling.
  const auto x = sine(8.0 * 48000.0 / 64.0, 48000, 64 + 3 * 16);
  const auto s = analysis::stft(x, 64, 16);
  EXPECT_EQ(s.n, 64u);
  EXPECT_EQ(s.hop, 16u);
  // The 112 samples hold (112 − 64) / 16 + 1 = 4 whole frames. A hop of 16 is two periods of the
  // sine, so each frame sees the same phase.
  ASSERT_EQ(s.frames.size(), 4u);
  for (const auto& f : s.frames) {
    // A real signal of 64 points has 64 / 2 + 1 = 33 distinct bins, DC to Nyquist.
    ASSERT_EQ(f.size(), 33u);
    EXPECT_NEAR(f[8], 16.0f, 1e-3f);
    EXPECT_NEAR(f[7], 8.0f, 1e-3f);
    EXPECT_NEAR(f[9], 8.0f, 1e-3f);
    EXPECT_NEAR(f[0], 0.0f, 1e-3f);
    EXPECT_NEAR(f[20], 0.0f, 1e-3f);
  }
  // A constant: DC is the window's sum, n / 2.
  EXPECT_NEAR(analysis::stft(std::vector<float>(64, 1.0f), 64, 1).frames.at(0)[0], 32.0f, 1e-4f);
}

TEST(Stft, DegenerateSizesGiveNoFrames) {
  const std::vector<float> x(100, 1.0f);
  // A frame of one sample is refused even with a valid hop, and a hop of 0 would never advance.
  for (auto [n, hop] : {std::pair<size_t, size_t>{0, 1}, {1, 1}, {16, 0}, {0, 0}})
    EXPECT_TRUE(analysis::stft(x, n, hop).frames.empty()) << n << " " << hop;
  // Two samples are enough for a frame: (100 − 2) / 1 + 1 = 99.
  EXPECT_EQ(analysis::stft(x, 2, 1).frames.size(), 99u);
}

TEST(Stft, NonFiniteSamplesCountAsZero) {
  auto x = sine(3000, 48000, 256);
  auto bad = x;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  bad[10] = nan;
  bad[100] = inf;
  bad[200] = -inf;
  x[10] = x[100] = x[200] = 0.0f;
  const auto a = analysis::stft(x, 128, 32), b = analysis::stft(bad, 128, 32);
  // Stops the test on a mismatch, because the loop below indexes both lists by the first one's
  // length.
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (size_t f = 0; f < a.frames.size(); ++f) EXPECT_EQ(a.frames[f], b.frames[f]);
}

// A silent signal with single samples of 1.0 at the given positions, each of which must be below
// the length.
std::vector<float> clicks(size_t frames, std::initializer_list<size_t> at) {
  std::vector<float> x(frames, 0.0f);
  for (size_t p : at) x[p] = 1.0f;
  return x;
}

TEST(Onsets, TooShortGivesNothing) {
  // 1792 is 7 × 256. One sample less gives nothing, although the click at 1000 is well inside both
  // signals.
  EXPECT_TRUE(analysis::onsets(clicks(1791, {1000}), 44100, 1.0f).empty());
  EXPECT_EQ(analysis::onsets(clicks(1792, {1000}), 44100, 1.0f).size(), 1u);
}

TEST(Onsets, AClickInSilenceAtItsBlock) {
  for (size_t at : {5000u, 5001u, 10017u, 20031u, 30000u, 40000u}) {
    const auto o = analysis::onsets(clicks(44100, {at}), 44100, 1.0f);
    ASSERT_EQ(o.size(), 1u) << at;
    // The onset may be at most 31 samples before the click and never after it: for a click at
    // 5000, any answer from 4969 to 5000 passes.
    EXPECT_LE(o[0], at) << at;
    EXPECT_GT(o[0] + 32, at) << at;
  }
}

TEST(Onsets, GapPerRate) {
  // Two clicks 10.5 frames of 256 apart: two onsets at 44100 Hz (a gap of 10 frames), one at
  // 48000 Hz (a gap of 11).
  const size_t first = 10000, second = first + 256 * 10 + 128;
  // The clicks are 2688 samples apart: more than 10 frames (2560), less than 11 (2816). Only the
  // rate differs between the two calls.
  EXPECT_EQ(analysis::onsets(clicks(44100, {first, second}), 44100, 1.0f).size(), 2u);
  EXPECT_EQ(analysis::onsets(clicks(48000, {first, second}), 48000, 1.0f).size(), 1u);
  // Two clicks 40 ms apart keep only the first.
  const auto o = analysis::onsets(clicks(44100, {first, first + 1764}), 44100, 1.0f);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_LE(o[0], first);
  EXPECT_GT(o[0] + 32, first);
  // Far apart, both.
  EXPECT_EQ(analysis::onsets(clicks(44100, {first, first + 8000}), 44100, 1.0f).size(), 2u);
}

TEST(Onsets, NonFiniteSamplesCountAsZero) {
  auto x = clicks(44100, {10000, 30000});
  const auto want = analysis::onsets(x, 44100, 1.0f);
  // These three positions are silent in the original, so reading them as 0 restores the signal
  // that gave the expected onsets.
  x[2000] = std::numeric_limits<float>::quiet_NaN();
  x[2001] = std::numeric_limits<float>::infinity();
  x[20000] = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(analysis::onsets(x, 44100, 1.0f), want);
  // Makes sure that the equality above did not compare two empty lists.
  EXPECT_EQ(want.size(), 2u);
}

}  // namespace
