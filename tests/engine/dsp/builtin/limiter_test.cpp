#include "engine/dsp/builtin/limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "engine/dsp/builtin/sliding_min.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::builtin::Limiter;
using dsp::builtin::SlidingMin;
using testing_support::run_blocks;

Limiter make(float rate, double gain_db = 0.0, double ceiling_db = -1.0, double release_ms = 120.0) {
  Limiter lim;
  lim.prepare(1024, rate);
  lim.set_params({{"gain_db", gain_db}, {"ceiling_db", ceiling_db}, {"release_ms", release_ms}});
  return lim;
}

TEST(Limiter, LatencyIsFiveMillisecondsTruncated) {
  struct Case { float rate; uint32_t latency; };
  for (const Case c : {Case{48000, 240}, Case{44100, 220}, Case{96000, 480}, Case{192000, 960}, Case{100, 0}}) {
    Limiter lim;
    lim.prepare(512, c.rate);
    EXPECT_EQ(lim.latency(), c.latency) << c.rate;
  }
  auto created = dsp::create("limiter");
  ASSERT_NE(created, nullptr);
  created->prepare(512, 44100);
  EXPECT_EQ(created->latency(), 220u);
}

TEST(Limiter, AClickAtFrameZeroComesOutAtFrameL) {
  for (float rate : {48000.0f, 44100.0f, 96000.0f}) {
    Limiter lim = make(rate, 0.0, 0.0);
    const uint32_t L = lim.latency();
    std::vector<float> l = testing_support::impulse(4096, 0, 0.5f), r = l;
    run_blocks(lim, l, r, 100);
    for (size_t i = 0; i < l.size(); ++i) {
      ASSERT_EQ(l[i], i == L ? 0.5f : 0.0f) << rate << " frame " << i;
      ASSERT_EQ(r[i], l[i]);
    }
  }
}

TEST(Limiter, QuietMaterialPassesUnchangedOnlyDelayed) {
  Limiter lim = make(48000, 0.0, 0.0);
  const auto x = testing_support::sine(997.0, 48000, 9600, 0.9);
  std::vector<float> l = x, r = x;
  run_blocks(lim, l, r, 333);
  for (size_t i = 240; i < x.size(); ++i) ASSERT_EQ(l[i], x[i - 240]) << i;
}

TEST(Limiter, TwentyFourDbIntoNoiseNeverPassesTheCeiling) {
  Limiter lim = make(48000, 24.0, -1.0, 50.0);
  std::vector<float> l = testing_support::noise(48000 * 2, 7, 1.0);
  std::vector<float> r = testing_support::noise(48000 * 2, 8, 1.0);
  run_blocks(lim, l, r, 512);
  EXPECT_LE(testing_support::peak(l), 0.8913);
  EXPECT_LE(testing_support::peak(r), 0.8913);
  EXPECT_GT(lim.tap()->load(0), 15.0f) << "gain reduction in dB";
}

TEST(Limiter, PeaksBetweenSamplesLowerTheGain) {
  // A full-scale sine at a quarter of the rate sampled 45 degrees off its crests: every sample
  // is +-0.707, below the -1 dB ceiling, but the waveform between them reaches 1.
  Limiter lim = make(48000);
  auto x = testing_support::sine(12000.0, 48000, 9600, 1.0, M_PI / 4);
  std::vector<float> l = x, r = x;
  run_blocks(lim, l, r);
  EXPECT_NEAR(testing_support::peak(x), 0.7071, 1e-3);
  EXPECT_LT(testing_support::peak(l, 4800), 0.65);
  // The output's true peak lands near the -1 dB ceiling, not at the 0 dB of the input.
  EXPECT_LT(lim.tap()->load(4), -0.9f);
  EXPECT_GT(lim.tap()->load(4), -2.5f);
}

TEST(Limiter, ASineAtMinus20DbfsReadsItsLoudness) {
  Limiter lim = make(48000);
  const auto x = testing_support::sine(997.0, 48000, 48000 * 3, 0.1);
  std::vector<float> l = x, r = x;
  run_blocks(lim, l, r, 1024);
  EXPECT_NEAR(lim.tap()->load(2), -20.0f, 0.05f) << "momentary";
  EXPECT_NEAR(lim.tap()->load(3), -20.0f, 0.05f) << "short-term";
}

// The loudness meter's compliance cases of EBU Tech 3341 that are stereo 1 kHz sines: each a
// run of stretches at stated peak levels per channel, and the momentary (word 2) and short-term
// (word 3) readings required within +-0.1 LU wherever their window (400 ms, 3 s) lies inside a
// span. Case 9 alternates -20 and -30 dBFS so that every 3 s window holds one whole cycle.
struct Stretch {
  double dbfs, seconds;
};
struct Reading {
  int word;  // 2 momentary, 3 short-term
  double from_s, to_s, lufs;
};
struct EbuCase {
  int number;
  std::vector<Stretch> signal;
  std::vector<Reading> readings;
};

std::vector<Reading> both(double from_s, double to_s, double lufs) { return {{2, from_s, to_s, lufs}, {3, from_s, to_s, lufs}}; }

std::vector<Reading> concat(std::initializer_list<std::vector<Reading>> parts) {
  std::vector<Reading> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<EbuCase>& ebu_cases() {
  static const std::vector<EbuCase> cases = [] {
    std::vector<Stretch> nine;
    for (int i = 0; i < 5; ++i) nine.insert(nine.end(), {{-20.0, 1.34}, {-30.0, 1.66}});
    return std::vector<EbuCase>{
        {1, {{-23.0, 20.0}}, both(0, 20, -23.0)},
        {2, {{-33.0, 20.0}}, both(0, 20, -33.0)},
        {3, {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, concat({both(0, 10, -36.0), both(10, 70, -23.0), both(70, 80, -36.0)})},
        {4,
         {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}},
         concat({both(0, 10, -72.0), both(10, 20, -36.0), both(20, 80, -23.0), both(80, 90, -36.0), both(90, 100, -72.0)})},
        {5, {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, concat({both(0, 20, -26.0), both(20, 40.1, -20.0), both(40.1, 60.1, -26.0)})},
        {9, nine, {{3, 0, 15, -23.0}}},
    };
  }();
  return cases;
}

TEST(Limiter, LoudnessWordsMeetTheEbuToneCasesAtEveryRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (const EbuCase& c : ebu_cases()) {
      Limiter lim = make(rate, 0.0, 0.0);
      // Blocks of the meter's 100 ms, so that after block k exactly k readings have been made,
      // the newest over the output frames up to k x block: the input up to that less the
      // look-ahead.
      const uint32_t block = uint32_t(0.1 * double(rate));
      const double latency_s = lim.latency() / double(rate);
      std::vector<float> amp;
      for (const Stretch& st : c.signal) amp.resize(amp.size() + size_t(std::lround(st.seconds * rate)), float(std::pow(10.0, st.dbfs / 20.0)));
      std::vector<float> l(block), r(block);
      // The 1 kHz sine as a turning phasor, one step per frame.
      const std::complex<double> step = std::polar(1.0, 2.0 * M_PI * 1000.0 / rate);
      std::complex<double> phasor = 1.0;
      size_t checked = 0;
      for (size_t k = 1; k * block <= amp.size(); ++k) {
        for (uint32_t i = 0; i < block; ++i) {
          l[i] = r[i] = float(amp[(k - 1) * block + i] * phasor.imag());
          phasor *= step;
        }
        run_blocks(lim, l, r, block);
        const double end_s = double(k * block) / rate - latency_s;
        for (const Reading& want : c.readings) {
          const size_t blocks = want.word == 2 ? 4 : 30;
          const double start_s = end_s - double(blocks * block) / rate;
          if (k < blocks || start_s < want.from_s || end_s > want.to_s) continue;
          ++checked;
          EXPECT_NEAR(lim.tap()->load(want.word), want.lufs, 0.1)
              << "case " << c.number << " at " << rate << " Hz, word " << want.word << " at " << end_s << " s";
        }
      }
      EXPECT_GT(checked, 0u) << "case " << c.number;
    }
  }
}

TEST(Limiter, TruePeakMaximumHoldsWhileTheDecayingPeakFalls) {
  Limiter lim = make(48000, 0.0, 0.0);
  std::vector<float> l = testing_support::sine(1000.0, 48000, 4800, 0.5), r = l;
  run_blocks(lim, l, r, 480);
  const float hold = lim.tap()->load(1), max = lim.tap()->load(4);
  EXPECT_NEAR(max, -6.02f, 0.1f);
  std::vector<float> sl(48000, 0.0f), sr(48000, 0.0f);
  run_blocks(lim, sl, sr, 480);
  // One second of silence: 20 dB lower (the word shows the value before the last block's fall).
  EXPECT_NEAR(lim.tap()->load(1), hold - 20.0f + 0.2f, 0.3f);
  EXPECT_EQ(lim.tap()->load(4), max);
  EXPECT_EQ(lim.tap()->load(2), -120.0f) << "silence reads -120 once its blocks fill the window";
}

TEST(Limiter, BeforePrepareItRunsAt48kHz) {
  Limiter lim;
  lim.set_params({{"ceiling_db", 0.0}});
  std::vector<float> l = testing_support::impulse(1024, 0, 0.5f), r = l;
  run_blocks(lim, l, r);
  EXPECT_EQ(lim.latency(), 240u);
  EXPECT_EQ(l[240], 0.5f);
}

TEST(Limiter, BelowTwoHundredHertzItIsTransparent) {
  Limiter lim = make(150);
  EXPECT_EQ(lim.latency(), 0u);
  const auto x = testing_support::noise(1000, 3, 2.0);
  std::vector<float> l = x, r = x;
  run_blocks(lim, l, r);
  EXPECT_EQ(l, x);
  EXPECT_EQ(lim.tap()->load(2), 0.0f) << "meters untouched";
}

// The constant-time window minimum must give exactly what scanning the window gives.
TEST(SlidingMin, MatchesAPlainScanOfTheWindow) {
  std::mt19937 rng(5);
  for (uint32_t window : {1u, 2u, 3u, 17u, 240u, 960u}) {
    SlidingMin q;
    q.resize(window);
    std::vector<float> seen;
    // Coarse values so that ties are frequent, plus runs of rising and falling values.
    std::uniform_int_distribution<int> level(0, 12);
    for (int n = 0; n < 20000; ++n) {
      float v;
      if (n % 3000 < 500) v = float(n % 500);           // rising run
      else if (n % 3000 < 1000) v = float(1000 - n % 3000);  // falling run
      else v = float(level(rng)) * 0.125f;
      if (n == 9000) q.clear(), seen.clear();
      seen.push_back(v);
      const size_t from = seen.size() > window ? seen.size() - window : 0;
      const float scan = *std::min_element(seen.begin() + from, seen.end());
      ASSERT_EQ(q.push(v), scan) << "window " << window << " value " << n;
    }
  }
}

// The limiter exactly as a plain scan of its gain line gives it, for the identity test below.
struct ScanLimiter {
  uint32_t L;
  std::vector<float> dl, dr, line;
  uint32_t pos = 0;
  float hist[2][12] = {};
  Limiter::Table table = Limiter::make_table();
  float gain, ceiling, release, attack, g = 1.0f;

  ScanLimiter(float rate, float gain_db, float ceiling_db, float release_ms)
      : L(uint32_t(rate * 0.005f)), dl(L, 0.0f), dr(L, 0.0f), line(L, 1.0f),
        gain(std::pow(10.0f, gain_db / 20.0f)), ceiling(std::pow(10.0f, ceiling_db / 20.0f)),
        release(std::exp(-1.0f / (std::max(release_ms, 0.01f) * 0.001f * rate))),
        attack(std::exp(-1.0f / (rate * 0.0012f))) {}

  void frame(float& l, float& r) {
    const float x[2] = {l * gain, r * gain};
    float p = std::max(std::fabs(x[0]), std::fabs(x[1]));
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < 11; ++k) hist[c][k] = hist[c][k + 1];
      hist[c][11] = x[c];
      for (const auto& ph : table) {
        float acc = 0.0f;
        for (int k = 0; k < 12; ++k) acc += ph[k] * hist[c][k];
        p = std::max(p, 1.02f * std::fabs(acc));
      }
    }
    line[pos] = p > ceiling ? ceiling / p : 1.0f;
    float m = 1.0f;
    for (float v : line) m = std::min(m, v);
    g = m + (m < g ? attack : release) * (g - m);
    const float yl = dl[pos], yr = dr[pos];
    dl[pos] = x[0];
    dr[pos] = x[1];
    pos = (pos + 1) % L;
    const float G = std::min(g, m);
    l = std::clamp(G * yl, -ceiling, ceiling);
    r = std::clamp(G * yr, -ceiling, ceiling);
  }
};

TEST(Limiter, OutputIsIdenticalToScanningTheWholeGainLine) {
  struct Case { float rate; float gain_db, ceiling_db, release_ms; };
  for (const Case c : {Case{48000, 24, -1, 120}, Case{44100, 12, -6, 10}, Case{96000, 18, -3, 400}}) {
    Limiter lim = make(c.rate, c.gain_db, c.ceiling_db, c.release_ms);
    ScanLimiter ref(c.rate, c.gain_db, c.ceiling_db, c.release_ms);
    ASSERT_EQ(ref.L, lim.latency());
    // Noise bursts with quiet gaps, so the gain both clamps down and recovers.
    auto l = testing_support::noise(40000, 11, 1.0), r = testing_support::noise(40000, 12, 1.0);
    for (size_t i = 0; i < l.size(); ++i)
      if ((i / 4000) % 2) l[i] *= 0.01f, r[i] *= 0.01f;
    auto el = l, er = r;
    for (size_t i = 0; i < el.size(); ++i) ref.frame(el[i], er[i]);
    run_blocks(lim, l, r, 300);
    // The same arithmetic, but a compiler may fuse the detector's multiply-adds differently in
    // the two copies: a last-bit difference (far below -120 dB) is all that may remain.
    for (size_t i = 0; i < l.size(); ++i) {
      ASSERT_NEAR(l[i], el[i], 1e-6) << c.rate << " frame " << i;
      ASSERT_NEAR(r[i], er[i], 1e-6) << c.rate << " frame " << i;
    }
  }
}

}  // namespace
