/*
 * Checks the dB curve that response_db computes from a Settings value, a sample rate and a
 * frequency, without rendering audio. Fixed figures pin single points, pairs of settings that must
 * read alike pin the clamping, and a scan over frequency finds the formant peaks. The settings
 * helper feeds the tests and leaves drive at its default.
 */
#include "engine/dsp/ondril/filter/response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

namespace f = dsp::ondril::filter;

f::Settings settings(uint32_t mode, float cutoff, float res, float morph = 0.0f, float mix = 1.0f) {
  f::Settings s;
  s.mode = mode;
  s.cutoff = cutoff;
  s.res = res;
  s.morph = morph;
  s.mix = mix;
  return s;
}

TEST(FilterResponse, ReadsTheDesignedMagnitudes) {
  // The figures follow from Q: 20 log10(28.28) is 29.03 dB for lp12 at res 1, and peak has twice
  // that gain, 35.05 dB. With mix 0.5 and nothing left of the filtered half, 20 log10(0.5) gives
  // -6.02 dB.
  const struct {
    const char* what;
    f::Settings s;
    float freq, db, tol;
  } cases[] = {
      {"lp12 at the cutoff (Q 0.707)", settings(f::lp12, 1000, 0), 1000, -3.012f, 0.001f},
      {"lp12 an octave up", settings(f::lp12, 1000, 0), 2000, -12.376f, 0.001f},
      {"lp12 at res 1 (Q 28.28)", settings(f::lp12, 1000, 1), 1000, 29.03f, 0.01f},
      {"lp24 at the cutoff", settings(f::lp24, 1000, 0), 1000, -6.022f, 0.001f},
      {"hp12 at the cutoff", settings(f::hp12, 1000, 0), 1000, -3.012f, 0.001f},
      {"bp at its centre, res 0", settings(f::bp, 1000, 0), 1000, 0.0f, 0.001f},
      {"bp at its centre, res 1", settings(f::bp, 1000, 1), 1000, 0.0f, 0.001f},
      {"notch at its centre is the floor", settings(f::notch, 1000, 0.5f), 1000, -180.0f, 0.001f},
      {"peak at res 1", settings(f::peak, 1000, 1), 1000, 35.05f, 0.01f},
      {"ladder's bass loss at res 1", settings(f::ladder, 5000, 1), 50, -4.41f, 0.01f},
      {"mix 0.5 over a full stop band", settings(f::lp24, 100, 0, 0, 0.5f), 20000, -6.02f, 0.01f},
      {"formant u, first", settings(f::formant, 1000, 0, 1), 300, 6.09f, 0.01f},
      {"formant u, second", settings(f::formant, 1000, 0, 1), 870, 1.82f, 0.01f},
      {"formant u, third", settings(f::formant, 1000, 0, 1), 2240, -2.55f, 0.01f},
      {"mode 12 is formant", settings(12, 1000, 0, 1), 300, 6.09f, 0.01f},
  };
  for (const auto& c : cases) EXPECT_NEAR(f::response_db(c.s, 48000.0f, c.freq), c.db, c.tol) << c.what;
}

TEST(FilterResponse, MixZeroIsFlatAndCutoffsAreClamped) {
  for (uint32_t mode = 0; mode <= 9; ++mode) {
    for (float freq : {20.0f, 440.0f, 1000.0f, 9000.0f, 20000.0f})
      EXPECT_EQ(f::response_db(settings(mode, 1000, 1, 0.5f, 0.0f), 48000.0f, freq), 0.0f) << mode << " " << freq;
    for (float freq : {20.0f, 100.0f, 5000.0f, 21000.0f}) {
      EXPECT_EQ(f::response_db(settings(mode, 5, 0.3f), 48000.0f, freq),
                f::response_db(settings(mode, 16, 0.3f), 48000.0f, freq));
      // At 48 kHz the ceiling is 22080 Hz, 0.46 of the rate; the 23 Hz expected below at a rate of
      // 50 Hz is the same fraction.
      EXPECT_EQ(f::response_db(settings(mode, 30000, 0.3f), 48000.0f, freq),
                f::response_db(settings(mode, 22080, 0.3f), 48000.0f, freq));
    }
  }
  // At rates below 67 Hz the clamp's bounds cross: the upper one wins.
  EXPECT_EQ(f::cutoff_of(settings(f::lp12, 1000, 0), 50.0f), 23.0f);
  EXPECT_TRUE(std::isfinite(f::response_db(settings(f::formant, 1000, 0), 50.0f, 10.0f)));
}

// The local maxima of the formant curve on a fine logarithmic grid.
std::vector<float> peaks_of(const f::Settings& s) {
  std::vector<float> freq, db;
  for (double x = 100.0; x < 8000.0; x *= 1.001) {
    freq.push_back(float(x));
    db.push_back(f::response_db(s, 48000.0f, float(x)));
  }
  std::vector<float> out;
  // A peak must rise strictly from the left but may stay level to the right, so a flat top counts
  // once: 1, 2, 2, 1 yields only the first 2. The two end points are never candidates.
  for (size_t i = 1; i + 1 < db.size(); ++i)
    if (db[i] > db[i - 1] && db[i] >= db[i + 1]) out.push_back(freq[i]);
  return out;
}

TEST(FilterResponse, FormantPeaksFollowTheVowelAndScaleWithTheCutoff) {
  const struct {
    float cutoff;
    float at[3];
  } cases[] = {{1000, {300, 870, 2240}}, {2000, {600, 1740, 4480}}};
  for (const auto& c : cases) {
    const std::vector<float> p = peaks_of(settings(f::formant, c.cutoff, 1, 1));
    ASSERT_EQ(p.size(), 3u) << c.cutoff;
    // Dividing by the target makes the tolerance relative: 3% is 9 Hz at 300 Hz and about 134 Hz
    // at 4480 Hz.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[size_t(i)] / c.at[i], 1.0, 0.03) << c.cutoff << " formant " << i;
  }
}

}  // namespace
