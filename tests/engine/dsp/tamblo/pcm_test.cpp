#include "engine/dsp/tamblo/pcm.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using dsp::tamblo::pcm::Pcm;
namespace ts = testing_support;

using Channels = std::vector<std::vector<float>>;

std::shared_ptr<const Pcm> encode(const Channels& in, float rate = 48000.0f) { return Pcm::encode(in, rate); }

TEST(TambloPcm, EncodeStoresWhatItMust) {
  const auto n = ts::noise(1000, 7, 0.8);
  auto nudged = n;
  // One step of the float grid (at most 6e-8 below 1.0) on every third frame.
  for (size_t i = 0; i < nudged.size(); i += 3) nudged[i] = std::nextafter(nudged[i], 2.0f);
  auto apart = n;
  apart[500] += 1e-6f;
  const struct {
    const char* what;
    Channels in;
    size_t frames, channels, blocks;
    bool source_stereo;
  } cases[] = {
      {"nothing", {}, 0, 0, 1, false},
      {"mono", {n}, 1000, 1, 4, false},
      {"two identical channels", {n, n}, 1000, 1, 4, true},
      {"two channels within 1e-7", {n, nudged}, 1000, 1, 4, true},
      {"two channels 1e-6 apart once", {n, apart}, 1000, 2, 4, true},
      {"three channels", {n, ts::noise(1000, 8), ts::noise(1000, 9)}, 1000, 2, 4, true},
      {"256 frames", {std::vector<float>(256, 0.3f)}, 256, 1, 1, false},
      {"257 frames", {std::vector<float>(257, 0.3f)}, 257, 1, 2, false},
      {"0 frames", {std::vector<float>{}}, 0, 1, 1, false},
      {"0 frames in two", {std::vector<float>{}, std::vector<float>{}}, 0, 1, 1, true},
  };
  for (const auto& c : cases) {
    const auto p = encode(c.in, 44100.0f);
    EXPECT_EQ(p->frames, c.frames) << c.what;
    EXPECT_EQ(p->channels, c.channels) << c.what;
    EXPECT_EQ(p->blocks, c.blocks) << c.what;
    EXPECT_EQ(p->source_stereo, c.source_stereo) << c.what;
    EXPECT_EQ(p->rate, 44100.0f) << c.what;
    EXPECT_EQ(p->samples.size(), c.channels * c.frames) << c.what;
    EXPECT_EQ(p->scales.size(), c.channels * c.blocks) << c.what;
    if (c.frames == 0) {
      for (float s : p->scales) EXPECT_EQ(s, 0.0f) << c.what;
    }
    if (c.channels == 1 && c.source_stereo) {
      for (double pos : {0.0, 10.0, 333.25, 998.5}) EXPECT_EQ(p->read(0, pos), p->read(1, pos)) << c.what;
    }
    if (c.channels == 2) {
      // The second stored channel is the second input, not the third.
      EXPECT_NEAR(p->read(1, 700.0), c.in[1][700], 1e-4f) << c.what;
    }
  }
}

TEST(TambloPcm, EachBlockScalesToItsOwnPeak) {
  // Block 0: exact silence; block 1 peaks at +1.0, block 2 at -1.0; block 3 (the partial last
  // block of one frame) holds 0.25.
  std::vector<float> x(3 * 256 + 1, 0.0f);
  for (size_t i = 256; i < 512; ++i) x[i] = 0.5f * std::sin(0.1f * float(i));
  x[300] = 1.0f;
  for (size_t i = 512; i < 768; ++i) x[i] = 0.25f;
  x[600] = -1.0f;
  x[768] = 0.25f;
  const auto p = encode({x});
  ASSERT_EQ(p->blocks, 4u);
  EXPECT_EQ(p->scales[0], 0.0f);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(p->samples[i], 0) << i;
  EXPECT_FLOAT_EQ(p->scales[1], 1.0f / 32767.0f);
  EXPECT_EQ(p->samples[300], 32767);
  EXPECT_EQ(p->samples[600], -32767);
  EXPECT_EQ(p->samples[512], 8192);  // 0.25 x 32767 = 8191.75
  EXPECT_FLOAT_EQ(p->scales[3], 0.25f / 32767.0f);
  EXPECT_EQ(p->samples[768], 32767);
  for (int16_t s : p->samples) ASSERT_GE(s, -32767);
}

TEST(TambloPcm, ValuesThatAreNotFiniteAreStoredAsZero) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> x = ts::sine(1000.0, 48000.0, 512, 0.5);
  x[10] = inf;
  x[20] = -inf;
  x[300] = nan;
  const auto p = encode({x});
  float peak = 0.0f;
  for (size_t i = 0; i < 256; ++i)
    if (std::isfinite(x[i])) peak = std::max(peak, std::fabs(x[i]));
  EXPECT_EQ(p->scales[0], peak / 32767.0f);
  for (double pos = 0.0; pos < 512.0; pos += 0.25) ASSERT_TRUE(std::isfinite(p->read(0, pos))) << pos;
  EXPECT_EQ(p->read(0, 10.0), 0.0f);
  EXPECT_EQ(p->read(0, 20.0), 0.0f);
  EXPECT_EQ(p->read(0, 300.0), 0.0f);
  EXPECT_NEAR(p->read(0, 11.0), x[11], 1e-4f);
  // A block of nothing but infinities is silence.
  const auto q = encode({std::vector<float>(256, inf)});
  EXPECT_EQ(q->scales[0], 0.0f);
  EXPECT_EQ(q->read(0, 100.0), 0.0f);
}

TEST(TambloPcm, AShorterSecondChannelEndsInSilence) {
  // The second channel stops after 300 of 600 frames: its missing frames are 0, and encoding
  // never reads past its end (AddressSanitizer watches the exact-size vector).
  Channels in{ts::noise(600, 11, 0.5), ts::noise(300, 12, 0.5)};
  in[1].shrink_to_fit();
  const auto p = encode(in);
  ASSERT_EQ(p->channels, 2u);
  ASSERT_EQ(p->frames, 600u);
  EXPECT_NEAR(p->read(1, 299.0), in[1][299], 1e-4f);
  for (size_t i = 300; i < 600; ++i) ASSERT_EQ(p->samples[600 + i], 0) << i;
  EXPECT_EQ(p->scales[1 * p->blocks + 2], 0.0f);  // frames 512..599 of the right
  // A second channel equal to the first over its length is dual mono.
  Channels same{ts::noise(600, 11, 0.5), ts::noise(600, 11, 0.5)};
  same[1].resize(200);
  same[1].shrink_to_fit();
  EXPECT_EQ(encode(same)->channels, 1u);
}

TEST(TambloPcm, ReadInterpolatesAndFadesIntoSilenceAtBothEnds) {
  const auto x = ts::noise(1000, 13, 0.7);
  const auto p = encode({x});
  // Integer positions give the stored value exactly.
  for (size_t i : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(998), size_t(999)})
    EXPECT_EQ(p->read(0, double(i)), p->value(0, i)) << i;
  // Outside the reach of any frame: silence.
  for (double pos : {-2.0, -5.5, 1001.0, 1001.5, 1e12, -1e300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
    EXPECT_EQ(p->read(0, pos), 0.0f) << pos;
  // Between -2 and 0 and between the last frame and frames + 1 the ends fade in and out.
  EXPECT_NE(p->read(0, -0.5), 0.0f);
  EXPECT_NE(p->read(0, 999.5), 0.0f);
  // A constant 0.5 read half a frame past its last frame blends halfway to silence.
  const auto half = encode({std::vector<float>(300, 0.5f)});
  EXPECT_NEAR(half->read(0, 299.5), 0.25f, 1e-6f);
  EXPECT_NEAR(half->read(0, 150.5), 0.5f, 1e-6f);
  // A one-channel sample answers for channel 1 and beyond.
  EXPECT_EQ(p->read(5, 123.4), p->read(0, 123.4));
  // Catmull-Rom follows a slow sine between its frames far closer than a straight line would.
  const auto s = encode({ts::sine(480.0, 48000.0, 4800, 0.9)});
  double worst = 0.0;
  for (double pos = 100.0; pos < 4700.0; pos += 0.37)
    worst = std::max(worst, std::fabs(double(s->read(0, pos)) - 0.9 * std::sin(2.0 * M_PI * 480.0 * pos / 48000.0)));
  EXPECT_LT(worst, 2e-4);
}

TEST(TambloPcm, ReadPairAndReadRunGiveTheSameFloatsAsTwoReads) {
  const auto mono = encode({ts::noise(1000, 21, 0.7)});
  const auto stereo = encode({ts::noise(1000, 22, 0.7), ts::noise(1000, 23, 0.5)});
  const auto tiny = encode({{0.5f, -0.25f, 0.125f}, {0.1f, 0.2f, 0.3f}});
  for (const auto& p : {mono, stereo, tiny, encode({})}) {
    std::vector<double> at = {-2.5, -2.0, -0.5, 0.0, 0.75, 1.0, 254.9, 255.5, 256.0, 511.99, 996.99, 997.0,
                              997.5, 998.25, 999.5, 1000.5, 1e12, std::numeric_limits<double>::quiet_NaN()};
    for (double pos = 0.0; pos < 1001.0; pos += 0.731) at.push_back(pos);
    for (double pos : at) {
      float l = -1.0f, r = -1.0f;
      p->read_pair(pos, l, r);
      EXPECT_EQ(l, p->read(0, pos)) << p->channels << " " << pos;
      EXPECT_EQ(r, p->read(1, pos)) << p->channels << " " << pos;
    }
    // A run of every position, and shorter runs from every start, one call each.
    for (size_t from = 0; from < at.size(); from += 37) {
      const size_t n = at.size() - from;
      std::vector<float> l(n, -1.0f), r(n, -1.0f);
      p->read_run(at.data() + from, n, l.data(), r.data());
      for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(l[k], p->read(0, at[from + k])) << p->channels << " " << at[from + k];
        EXPECT_EQ(r[k], p->read(1, at[from + k])) << p->channels << " " << at[from + k];
      }
    }
  }
}

void read_runs_of_every_length_and_pitch() {
  Channels loud_quiet{ts::noise(3000, 31, 0.9), ts::noise(3000, 32, 0.4)};
  for (size_t i = 1000; i < 2000; ++i) loud_quiet[0][i] *= 0.001f;  // blocks of a much smaller scale
  const auto stereo = encode(loud_quiet);
  const auto mono = encode({ts::noise(3000, 33, 0.8)});
  const double steps[] = {0.013, 0.5, 1.0, 1.0 / 3.0 + 1.0, 2.7, 7.9, 9.5, -1.0, -2.3};
  const double starts[] = {-3.0, 0.2, 1.0, 255.3, 1000.7, 2950.25, 2996.5};
  for (const auto& p : {stereo, mono})
    for (double step : steps)
      for (double start : starts)
        for (size_t n = 1; n <= 70; n += (n < 36 ? 1 : 17)) {
          std::vector<double> at(n);
          double x = start;
          for (double& a : at) a = x, x += step;
          std::vector<float> l(n, -1.0f), r(n, -1.0f);
          p->read_run(at.data(), n, l.data(), r.data());
          for (size_t k = 0; k < n; ++k) {
            ASSERT_EQ(l[k], p->read(0, at[k])) << p->channels << " " << step << " " << start << " " << n << " " << k;
            ASSERT_EQ(r[k], p->read(1, at[k])) << p->channels << " " << step << " " << start << " " << n << " " << k;
          }
        }
}

// Runs as the voices take them: every length up to 70, rising and falling at pitches from a
// crawl to more than the run's frame span holds, across the 256-frame scale blocks, into both
// ends of the sample; each value the float `read` gives, on every vector target.
TEST(TambloPcm, ReadRunsOfEveryLengthAndPitchGiveTheFloatsOfRead) {
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    read_runs_of_every_length_and_pitch();
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST(TambloPcm, AnEmptySampleReadsSilence) {
  for (const auto& p : {encode({}), encode({std::vector<float>{}}), encode({std::vector<float>{}, {}})})
    for (size_t ch : {0u, 1u, 7u})
      for (double pos : {-1.0, 0.0, 0.5, 3.0}) EXPECT_EQ(p->read(ch, pos), 0.0f) << p->channels << " " << ch;
}

TEST(TambloPcm, AQuietTailAfterALoudClickKeepsSixteenBitDetail) {
  // A full-scale click in the first block, then a -80 dBFS 1 kHz tail: each block's 16 bits span
  // its own peak, so the tail comes back more than 90 dB below its own level.
  const double amp = std::pow(10.0, -80.0 / 20.0);
  std::vector<float> x = ts::sine(1000.0, 48000.0, 48000, amp);
  for (size_t i = 0; i < 256; ++i) x[i] = 0.0f;
  x[0] = 1.0f;
  const auto p = encode({x});
  double err = 0.0, sig = 0.0;
  for (size_t i = 256; i < x.size(); ++i) {
    const double d = double(p->read(0, double(i))) - double(x[i]);
    err += d * d;
    sig += double(x[i]) * double(x[i]);
  }
  EXPECT_LT(ts::to_db(std::sqrt(err / sig)), -90.0);
  EXPECT_EQ(p->read(0, 0.0), 1.0f);
}

TEST(TambloPcm, MemoryIsTwoBytesASamplePlusFourABlock) {
  const size_t n = 48000 * 3 + 17;
  const size_t blocks = (n + 255) / 256;
  const auto st = encode({ts::noise(n, 14), ts::noise(n, 15)});
  EXPECT_EQ(st->bytes(), 2 * (2 * n) + 4 * (2 * blocks));
  const auto x = ts::noise(n, 16);
  const auto dual = encode({x, x});
  EXPECT_EQ(dual->bytes(), 2 * n + 4 * blocks);
  EXPECT_LT(double(dual->bytes()), 0.51 * double(n * sizeof(float)));
}

TEST(TambloPcm, ReadAllocatesNothingAndIsTheSameFromEightThreads) {
  const auto p = encode({ts::noise(20000, 17, 0.9), ts::noise(20000, 18, 0.9)});
  std::vector<float> expected(4000);
  for (size_t k = 0; k < expected.size(); ++k) expected[k] = p->read(k % 2, double(k) * 4.93 + 0.31);
  {
    ts::AllocCounter count;
    float sum = 0.0f;
    for (size_t k = 0; k < expected.size(); ++k) sum += p->read(k % 2, double(k) * 4.93 + 0.31);
    EXPECT_EQ(count.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
  }
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t, held = p] {
      for (int round = 0; round < 20; ++round)
        for (size_t k = 0; k < expected.size(); ++k)
          mismatches[size_t(t)] += held->read(k % 2, double(k) * 4.93 + 0.31) != expected[k];
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << t;
}

TEST(TambloPcm, ItIsFreedWithItsLastHolder) {
  std::weak_ptr<const Pcm> watch;
  {
    auto a = encode({ts::noise(1000, 19)});
    auto b = a;
    watch = a;
    a.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
