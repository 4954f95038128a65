// The synth rack's distortion unit on its own: curve shapes, the bitcrush/downsample hold,
// aliasing with and without oversampling, compensation latency, the pre and tone filters, the
// crossover's upper split, level-following dynamics, reset, allocation and silence.
#include "engine/dsp/ondril/fx/dist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <complex>
#include <vector>

#include "engine/dsp/color/saturator.h"
#include "engine/dsp/fft.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/rack_unit_rig.h"
#include "tests/support/signals.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using fx::Dist;

enum Param { kType, kDrive, kTone, kMix, kPre, kDynamics, kQuality, kBands, kLowHz, kHighHz, kLowDb, kHighDb };

struct Params {
  std::vector<float> v = {0, 12, 20000, 1, 20, 0, 0, 0, 150, 3000, -12, -6};
  Params& set(Param p, float x) {
    v[p] = x;
    return *this;
  }
};

using Out = ts::Stereo;

Out run(Dist& d, const Params& p, std::vector<float> l, std::vector<float> r, size_t chunk = 16, float rate = 48000) {
  return ts::run_unit(d, p.v, std::move(l), std::move(r), chunk, rate);
}

Out fresh(const Params& p, const std::vector<float>& x, float rate = 48000) {
  Dist d;
  d.prepare(64, rate);
  return run(d, p, x, x, 16, rate);
}

// The amplitude of the sine at `freq` in x[from, from + len), through a Hann window.
double line(const std::vector<float>& x, double freq, double rate = 48000, size_t from = 12000, size_t len = 48000) {
  std::complex<double> acc = 0.0;
  double wsum = 0.0;
  for (size_t i = 0; i < len; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(len));
    acc += w * double(x[from + i]) * std::polar(1.0, -2 * M_PI * freq * double(i) / rate);
    wsum += w;
  }
  return 2.0 * std::abs(acc) / wsum;
}

// The frequency of the strongest line in x[from, from + len) above 20 Hz: the largest bin of a
// Hann-windowed transform, refined by a search of the windowed spectrum within one bin.
double strongest(const std::vector<float>& x, double rate = 48000, size_t from = 12000, size_t len = 48000) {
  const auto plan = dsp::fft::Plan<double>::forward(len);
  std::vector<std::complex<double>> buf(len), scratch(len);
  for (size_t i = 0; i < len; ++i) buf[i] = double(x[from + i]) * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(len)));
  plan.transform(buf, scratch);
  const double bin = rate / double(len);
  size_t best = size_t(20 / bin);
  for (size_t k = best; k < len / 2; ++k)
    if (std::abs(buf[k]) > std::abs(buf[best])) best = k;
  double f_best = double(best) * bin, a_best = 0.0;
  for (int s = -50; s <= 50; ++s) {
    const double f = (double(best) + s / 50.0) * bin;
    const double a = line(x, f, rate, from, len);
    if (a > a_best) a_best = a, f_best = f;
  }
  return f_best;
}

double db(double a) { return 20.0 * std::log10(a); }

TEST(DistShape, CurvesOfTheTable) {
  for (float x : {-0.7f, -0.01f, 0.0f, 0.3f, 2.0f}) EXPECT_EQ(fx::dist_shape(fx::kDownsample, x, 30.0f), x);

  // Fold at G x = 1 gives the compensation, never below 0.35.
  EXPECT_NEAR(fx::dist_shape(fx::kFold, std::pow(10.0f, -12.0f / 20), 12.0f), 0.5012, 1e-4);
  EXPECT_NEAR(fx::dist_shape(fx::kFold, std::pow(10.0f, -36.0f / 20), 36.0f), 0.35, 1e-6);
  // It folds back down: G x = 3 (and -1) sits at the bottom of the triangle.
  EXPECT_NEAR(fx::dist_shape(fx::kFold, 3.0f, 0.0f), -1.0, 1e-6);
  EXPECT_NEAR(fx::dist_shape(fx::kFold, -1.0f, 0.0f), -1.0, 1e-6);
  EXPECT_NEAR(fx::dist_shape(fx::kFold, -2.5f, 0.0f), 0.5, 1e-6);

  // Bitcrush: 4096 steps at drive 0, 2^2.5 at 36 dB, halves away from zero.
  EXPECT_EQ(fx::dist_shape(fx::kBitcrush, 0.30001f, 0.0f), 1229.0f / 4096.0f);
  EXPECT_NEAR(fx::dist_shape(fx::kBitcrush, 0.30001f, 0.0f), 0.300049, 1e-6);
  const float step36 = 1.0f / std::exp2(2.5f);
  EXPECT_NEAR(1.0f / step36, 5.657, 1e-3);
  EXPECT_FLOAT_EQ(fx::dist_shape(fx::kBitcrush, 0.1f, 36.0f), step36);
  EXPECT_FLOAT_EQ(fx::dist_shape(fx::kBitcrush, -0.51f * step36, 36.0f), -step36);
  EXPECT_EQ(fx::dist_shape(fx::kBitcrush, 0.49f * step36, 36.0f), 0.0f);

  EXPECT_NEAR(fx::dist_shape(fx::kAsymmetric, 0.0f, 0.0f), 0.0, 1e-7);
  EXPECT_NEAR(fx::dist_shape(fx::kAsymmetric, 0.0f, 24.0f), 0.0, 1e-7);
  for (float x : {-1.0f, -0.2f, 0.0f, 0.05f, 0.8f})
    for (float d : {0.0f, 12.0f, 36.0f}) {
      EXPECT_EQ(fx::dist_shape(12, x, d), fx::dist_shape(fx::kAsymmetric, x, d));
      const float g = std::pow(10.0f, d / 20.0f), c = 1.0f / std::sqrt(g);
      for (uint32_t t = 0; t <= 3; ++t)
        EXPECT_FLOAT_EQ(fx::dist_shape(t, x, d), c * dsp::color::saturator::shape(uint8_t(t), g * x)) << t;
      // Diode: exponential above zero, a softer rational tanh below.
      const float z = g * x;
      const float u = std::clamp(z / 2, -3.0f, 3.0f);
      const float diode = z > 0 ? 1 - std::exp(-1.6f * z) : 1.2f * u * (u * u + 27) / (9 * u * u + 27);
      EXPECT_NEAR(fx::dist_shape(fx::kDiode, x, d), c * diode, 1e-6);
      EXPECT_NEAR(fx::dist_shape(fx::kSineFold, x, d), std::sin(z * M_PI / 2) * std::max(c, 0.35f), 1e-6);
    }
}

TEST(DistHold, LengthsAtDriveAndRate) {
  const struct {
    uint32_t type;
    float drive, rate, hold;
  } cases[] = {
      {fx::kBitcrush, 0, 48000, 1}, {fx::kDownsample, 0, 48000, 1},   {fx::kBitcrush, 36, 48000, 25},
      {fx::kBitcrush, 36, 96000, 49}, {fx::kDownsample, 36, 48000, 61}, {fx::kDownsample, 36, 96000, 121},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(Dist::hold_length(c.type, c.drive, c.rate), c.hold);
    if (c.hold == 1) continue;
    // Holding a 1 kHz tone for H frames folds it to rate/H - 1 kHz, which the output shows.
    const auto x = ts::sine(1000, c.rate, size_t(1.5 * c.rate), 0.5);
    const Out y = fresh(Params().set(kType, float(c.type)).set(kDrive, c.drive), x, c.rate);
    const double folded = c.rate / c.hold - 1000.0, near_miss = c.rate / (c.hold + 1) - 1000.0;
    const size_t from = size_t(c.rate / 4), len = size_t(c.rate);
    EXPECT_GT(line(y.l, folded, c.rate, from, len), 0.15) << c.type << " " << c.rate;
    EXPECT_LT(line(y.l, near_miss, c.rate, from, len), 0.01) << c.type << " " << c.rate;
  }
}

TEST(DistHold, BitcrushAtDriveZeroRenewsEveryFrameOn4096Steps) {
  // Against the downsample curve at drive 0 (no hold, no curve) the only difference is the
  // rounding to 1/4096, filtered by the tone low-pass.
  const auto x = ts::noise(4800, 3, 0.5);
  const Out crushed = fresh(Params().set(kType, fx::kBitcrush).set(kDrive, 0), x);
  const Out plain = fresh(Params().set(kType, fx::kDownsample).set(kDrive, 0), x);
  const double diff = ts::max_diff(crushed.l, plain.l);
  EXPECT_GT(diff, 1e-5);
  EXPECT_LT(diff, 1.5 / 8192);
}

TEST(DistHold, DownsampleFoldsAOneKilohertzTone) {
  const auto x = ts::sine(1000, 48000, 72000, 0.5);
  const Out y = fresh(Params().set(kType, fx::kDownsample).set(kDrive, 36).set(kMix, 1), x);
  const double f = strongest(y.l);
  EXPECT_NEAR(f, 213.1, 1.0);
  const double folded = db(line(y.l, 48000.0 / 61 - 1000)), tone = db(line(y.l, 1000));
  EXPECT_NEAR(folded, -7.1, 0.3);
  EXPECT_NEAR(folded - tone, 13.4, 0.3);
  EXPECT_EQ(y.l, y.r);
}

TEST(DistLatency, CompensationDelaysEverythingByTheOversamplersDelay) {
  const struct {
    float quality, bands;
    uint32_t latency;
  } cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 31}, {1, 1, 31}, {2, 0, 39}, {2, 1, 39}};
  const auto x = ts::impulse(400, 100);
  for (const auto& c : cases) {
    Dist d;
    d.prepare(64, 48000);
    const Params p = Params().set(kQuality, c.quality).set(kBands, c.bands).set(kMix, 0);
    const Out y = run(d, p, x, x);
    EXPECT_EQ(d.latency(), c.latency) << c.quality;
    EXPECT_EQ(y.l, ts::impulse(400, 100 + c.latency)) << c.quality << " " << c.bands;
    EXPECT_EQ(y.r, y.l);
  }
  Dist d;
  d.configure(Params().set(kQuality, 1).v);
  EXPECT_EQ(d.latency(), 31u);
  d.configure(std::vector<float>(6, 2.0f));  // no quality in the slice
  EXPECT_EQ(d.latency(), 0u);
}

TEST(DistLatency, TheWetPathLinesUpWithTheDryPath) {
  // Downsample at drive 0 holds nothing: at 2x and 4x the held wet, the clean low part and the
  // dry signal are the direct path's, delayed, bit for bit.
  const auto x = ts::noise(2400, 5, 0.5), x2 = ts::noise(2400, 6, 0.5);
  for (float pre : {20.0f, 300.0f})
    for (float q : {1.0f, 2.0f}) {
      const Params direct = Params().set(kType, fx::kDownsample).set(kDrive, 0).set(kPre, pre).set(kMix, 0.7f);
      Dist a, b;
      const Out plain = run(a, direct, x, x2);
      const Out over = run(b, Params(direct).set(kQuality, q), x, x2);
      const uint32_t lag = b.latency();
      for (size_t i = 0; i + lag < x.size(); ++i) {
        ASSERT_EQ(over.l[i + lag], plain.l[i]) << i;
        ASSERT_EQ(over.r[i + lag], plain.r[i]) << i;
      }
    }
  // An oversampled curve that stays linear (hard clip below full scale at drive 0) matches the
  // direct path shifted by the latency but for the oversamplers' passband ripple.
  const auto s = ts::sine(997, 48000, 9600, 0.25);
  for (float q : {1.0f, 2.0f}) {
    const Params hard = Params().set(kType, fx::kHardClip).set(kDrive, 0);
    Dist a, b;
    const Out plain = run(a, hard, s, s);
    const Out over = run(b, Params(hard).set(kQuality, q), s, s);
    std::vector<float> residue;
    for (size_t i = 4800; i + 39 < s.size(); ++i) residue.push_back(over.l[i + b.latency()] - plain.l[i]);
    EXPECT_LT(ts::to_db(ts::rms(residue) / ts::rms(s, 4800)), -80.0) << q;
  }
}

TEST(DistLatency, AChangeOfFactorKeepsTheDelayLines) {
  // The impulse is inside the 31-sample dry delay when the factor moves to 4: it leaves 39
  // samples after it entered.
  Dist d;
  const auto x = ts::impulse(300, 100);
  Out y = run(d, Params().set(kQuality, 1).set(kMix, 0), std::vector<float>(x.begin(), x.begin() + 112),
              std::vector<float>(x.begin(), x.begin() + 112));
  const Out rest = run(d, Params().set(kQuality, 2).set(kMix, 0), std::vector<float>(x.begin() + 112, x.end()),
                       std::vector<float>(x.begin() + 112, x.end()));
  y.l.insert(y.l.end(), rest.l.begin(), rest.l.end());
  EXPECT_EQ(y.l, ts::impulse(300, 139));
  EXPECT_EQ(d.oversampler(1, 2).factor(), 4u);
  EXPECT_EQ(d.factor(), 4u);
}

TEST(DistOversampling, HardClipAliasesLessAt2xAnd4x) {
  const auto x = ts::sine(5000, 48000, 72000, 0.5);
  double plain[3] = {};
  for (float q : {0.0f, 1.0f, 2.0f}) {
    const Out y = fresh(Params().set(kType, fx::kHardClip).set(kDrive, 36).set(kQuality, q), x);
    const double alias = db(line(y.l, 3000)), f5 = db(line(y.l, 5000)), f15 = db(line(y.l, 15000));
    if (q == 0) {
      EXPECT_NEAR(alias, -36.0, 1.5);
      EXPECT_NEAR(f5, -15.9, 0.3);
      EXPECT_NEAR(f15, -25.6, 0.5);
      plain[0] = alias, plain[1] = f5, plain[2] = f15;
      continue;
    }
    EXPECT_LT(alias, plain[0] - 10.0) << q;
    EXPECT_NEAR(f5, plain[1], 0.5) << q;
    EXPECT_NEAR(f15, plain[2], 0.5) << q;
  }
}

TEST(DistFilters, PreAndToneCorners) {
  // Pre at 25 Hz or below is bypassed: nothing is split off (20 and 25 give the same output,
  // 26 does not).
  const auto n = ts::noise(4800, 8, 0.5);
  const Params hard = Params().set(kType, fx::kHardClip).set(kDrive, 30);
  EXPECT_EQ(fresh(Params(hard).set(kPre, 25), n).l, fresh(Params(hard).set(kPre, 20), n).l);
  EXPECT_NE(fresh(Params(hard).set(kPre, 26), n).l, fresh(Params(hard).set(kPre, 20), n).l);

  // Bitcrush at 36 dB rounds a 0.02 signal to 0, so all that leaves is the clean low part,
  // x - highpass(x): whole far below the pre frequency, +1.76 dB at it, falling above it.
  const struct {
    double freq, low_db, high_db;
  } pre_cases[] = {{40, -0.05, 0.05}, {1000, 1.66, 1.86}, {8000, -100, -15}};
  for (const auto& c : pre_cases) {
    const auto s = ts::sine(c.freq, 48000, 60000, 0.02);
    const Out y = fresh(Params().set(kType, fx::kBitcrush).set(kDrive, 36).set(kPre, 1000), s);
    const double gain = db(line(y.l, c.freq) / 0.02);
    EXPECT_GT(gain, c.low_db) << c.freq;
    EXPECT_LT(gain, c.high_db) << c.freq;
  }
  // A 50 Hz tone under a 2 kHz pre filter passes hard clipping at 36 dB almost untouched.
  const auto low = ts::sine(50, 48000, 60000, 0.5);
  const Out y = fresh(Params().set(kType, fx::kHardClip).set(kDrive, 36).set(kPre, 2000), low);
  EXPECT_NEAR(db(line(y.l, 50) / 0.5), 0.0, 0.1);
  EXPECT_LT(line(y.l, 150), 0.005);

  // The tone low-pass after the curve is 3 dB down at its frequency.
  for (float tone : {1000.0f, 5000.0f}) {
    const auto s = ts::sine(tone, 48000, 60000, 0.25);
    const Out t = fresh(Params().set(kType, fx::kDownsample).set(kDrive, 0).set(kTone, tone), s);
    EXPECT_NEAR(db(line(t.l, tone) / 0.25), -3.01, 0.05) << tone;
  }
}

TEST(DistFilters, TheHighSplitStaysAtLeastOneAndAHalfTimesTheLowSplit) {
  const auto n = ts::noise(4800, 9, 0.5);
  const Params bands = Params().set(kType, fx::kHardClip).set(kDrive, 24).set(kBands, 1).set(kLowHz, 1000);
  const auto at1500 = fresh(Params(bands).set(kHighHz, 1500), n).l;
  EXPECT_EQ(fresh(Params(bands).set(kHighHz, 1000), n).l, at1500);
  EXPECT_EQ(fresh(Params(bands).set(kHighHz, 1200), n).l, at1500);
  EXPECT_NE(fresh(Params(bands).set(kHighHz, 1600), n).l, at1500);
}

TEST(DistDynamics, OutputFollowsTheInputLevel) {
  const auto x = ts::sine(1000, 48000, 48000, 0.1);
  auto mean_abs = [](const std::vector<float>& v, size_t from) {
    double s = 0;
    for (size_t i = from; i < v.size(); ++i) s += std::fabs(v[i]);
    return s / double(v.size() - from);
  };
  const size_t from = 9600;  // 200 ms
  const Params hard = Params().set(kType, fx::kHardClip).set(kDrive, 36);
  for (float q : {0.0f, 1.0f}) {
    Dist d;
    const Out y = run(d, Params(hard).set(kDynamics, 1).set(kQuality, q), x, x);
    EXPECT_NEAR(db(mean_abs(y.l, from) / mean_abs(x, from)), 0.0, 0.3) << q;
    std::array<float, 8> m{};
    d.meters(m);
    EXPECT_NEAR(m[0], 0.2 / M_PI, 0.004);  // the rectified mean of a 0.1 sine
    EXPECT_NEAR(m[1], 1.0 / std::sqrt(std::pow(10.0, 36.0 / 20)), 0.01);  // the wet level before the gain
  }
  const Out loud = fresh(hard, x);
  EXPECT_GT(db(mean_abs(loud.l, from) / mean_abs(x, from)), 5.0);
}

// Every path a setting can take, with every curve (or, when `every` is clear, each curve in one
// of the paths and the held curves in all).
std::vector<Params> paths(bool every = true) {
  std::vector<Params> out;
  for (uint32_t type = 0; type <= 9; ++type) {
    const Params p = Params().set(kType, float(type));
    const Params settings[4] = {
        Params(p).set(kPre, 200).set(kTone, 6000),
        Params(p).set(kDrive, 30).set(kQuality, 1).set(kDynamics, 0.5f),
        Params(p).set(kDrive, 20).set(kQuality, 2).set(kBands, 1).set(kPre, 80),
        Params(p).set(kBands, 1).set(kDynamics, 1).set(kMix, 0.6f),
    };
    for (uint32_t s = 0; s < 4; ++s)
      if (every || type == fx::kBitcrush || type == fx::kDownsample || s == type % 4) out.push_back(settings[s]);
  }
  return out;
}

TEST(DistLifecycle, ResetGivesTheSameOutputAsAFreshUnit) {
  const auto dirt = ts::noise(3000, 11, 1.0), dirt_r = ts::noise(3000, 12, 1.0);
  const auto x = ts::noise(2000, 13, 0.7), x_r = ts::sine(330, 48000, 2000, 0.6);
  for (const Params& p : paths()) {
    Dist used, clean;
    used.prepare(64, 44100);
    clean.prepare(64, 44100);
    run(used, p, dirt, dirt_r, 16, 44100);
    used.reset();
    const Out a = run(used, p, x, x_r, 16, 44100), b = run(clean, p, x, x_r, 16, 44100);
    EXPECT_EQ(a.l, b.l) << p.v[kType] << " " << p.v[kQuality];
    EXPECT_EQ(a.r, b.r);
    EXPECT_NE(a.l, a.r);
  }
}

TEST(DistLifecycle, RunAndConfigureAllocateNothing) {
  for (const Params& p : paths()) {
    Dist d;
    d.prepare(64, 48000);
    std::vector<float> l = ts::noise(64, 1), r = ts::noise(64, 2);
    const dsp::ProcessCtx block{};
    const fx::RunCtx ctx{block, 48000, 220};
    ts::AllocCounter count;
    d.configure(p.v);
    d.run(p.v, l, r, ctx);
    EXPECT_EQ(count.allocations(), 0u);
  }
}

TEST(DistLifecycle, SilenceAfterABurstEndsInZerosEverywhere) {
  const auto burst = ts::noise(48000, 14, 1.0), burst_r = ts::noise(48000, 15, 1.0);
  for (const Params& p : paths(false)) {
    Dist d;
    run(d, p, burst, burst_r);
    const std::vector<float> silence(48000, 0.0f);
    Out y;
    for (int s = 0; s < 10; ++s) {
      y = run(d, p, silence, silence);
      ASSERT_TRUE(ts::all_clean(y.l) && ts::all_clean(y.r)) << p.v[kType] << " second " << s;
    }
    EXPECT_LT(ts::peak(y.l, 47000), 1e-30) << p.v[kType] << " " << p.v[kQuality];
    EXPECT_LT(ts::peak(y.r, 47000), 1e-30);
    std::array<float, 8> m{};
    d.meters(m);
    EXPECT_LT(m[0], 1e-30f);
    EXPECT_LT(m[1], 1e-30f);
  }
}

TEST(DistLifecycle, ASliceShorterThanThePathIsABrokenInvariant) {
  Dist d;
  std::vector<float> l(16), r(16);
  const dsp::ProcessCtx block{};
  const fx::RunCtx ctx{block, 48000, 220};
  const std::vector<float> five(5, 0.0f);
  EXPECT_DEATH(d.run(five, l, r, ctx), "fewer than six");
  std::vector<float> eleven = Params().set(kBands, 1).v;
  eleven.pop_back();
  EXPECT_DEATH(d.run(eleven, l, r, ctx), "fewer than twelve");
  const std::vector<float> six = {2, 24, 8000, 1, 20, 0};
  d.run(six, l, r, ctx);  // the direct path reads six
}

}  // namespace

namespace {

// FNV-1a over the bits of both channels.
uint64_t render_hash(const Out& o) {
  uint64_t h = 1469598103934665603ull;
  for (const std::vector<float>* ch : {&o.l, &o.r})
    for (float v : *ch) {
      uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      for (int b = 0; b < 4; ++b) h = (h ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
    }
  return h;
}

// The oversampled paths render the very floats they rendered when each input sample ran the
// whole oversampler chain on its own: hashes of those renders, per curve, factor, bands and
// dynamics, over blocks of 100 frames (runs of 64 and a remainder). The tube curve, whose
// exponentials now run in vector lanes, nulls against that chain in the test after this one.
TEST(DistOversampling, RunsRenderTheFloatsOfThePerSampleChain) {
  struct Case {
    float type, quality, bands, dynamics;
    uint64_t hash;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 16956952943392695810ull},
      {2, 2, 1, 0, 8521754025539836098ull},
      {3, 2, 0, 0.3f, 6885122530253659287ull},
      {4, 1, 0, 0, 11270276316632368712ull},
      {6, 2, 0, 0, 9007696796551133313ull},
      {7, 2, 1, 0, 4058625067230291731ull},
      {9, 1, 0, 0, 17211215393815197621ull},
      {5, 2, 0, 0, 7103655833469617888ull},
      {8, 1, 1, 0, 9700992640199631944ull},
  };
  std::vector<float> l = ts::noise(5000, 41, 0.3), r(l.size());
  for (size_t i = 0; i < l.size(); ++i) {
    r[i] = 0.6f * float(std::sin(0.031 * double(i))) - 0.5f * l[i];
    l[i] += 0.4f * float(std::sin(0.017 * double(i)));
  }
  for (const Case& c : cases) {
    Params p;
    p.set(kType, c.type).set(kQuality, c.quality).set(kBands, c.bands).set(kDynamics, c.dynamics).set(kPre, 60);
    p.set(kTone, 9000);
    Dist d;
    d.prepare(128, 48000);
    const Out o = run(d, p, l, r, 100);
    EXPECT_EQ(render_hash(o), c.hash) << c.type << " " << c.quality << " " << c.bands << " " << c.dynamics;
  }
}

}  // namespace

namespace {

// The tube curve at 2x or 4x without bands, pre filter or dynamics as it was evaluated one input
// sample at a time: the per-sample oversampler chain around the library-exp curve, the tone
// low-pass, the 12 Hz DC tracker and the dry signal's delay.
std::vector<float> old_tube(const std::vector<float>& x, uint32_t factor, float drive_db, float tone_hz) {
  dsp::ondril::oversample::Oversampler os;
  os.set_factor(factor);
  const size_t delay = dsp::ondril::oversample::latency(factor);
  dsp::Biquad tone;
  tone.set(dsp::FilterKind::LowPass, 48000.0f, tone_hz, 0.707f, 0.0f);
  const fx::Drive d = fx::Drive::at(drive_db);
  const float dc_coef = 1.0f - std::exp(-2.0f * float(M_PI) * 12.0f / 48000.0f);
  float dc = 0.0f;
  std::vector<float> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const float s = os.run(x[i], [&](float u) {
      return d.comp * (d.gain * u >= 0.0f ? 1.0f - std::exp(-(d.gain * u))
                                          : (1.0f - std::exp(0.7f * (d.gain * u))) / -0.7f);
    });
    const float y = tone.tick(0.0f + s);
    dc += dc_coef * (y - dc);
    const float wet = 0.0f + (y - dc);
    const float dry = i >= delay ? x[i - delay] : 0.0f;
    out[i] = dry + 1.0f * (wet - dry);
  }
  return out;
}

// The oversampled tube curve in vector lanes nulls against that evaluation below -120 dBFS, at
// drives from gentle to hard and both factors, over blocks of 100 frames.
TEST(DistOversampling, TheTubeCurveInLanesNullsAgainstThePerSampleChain) {
  const std::vector<float> x = [] {
    std::vector<float> v = ts::noise(8000, 29, 0.25);
    for (size_t i = 0; i < v.size(); ++i) v[i] += 0.6f * float(std::sin(0.021 * double(i)));
    return v;
  }();
  for (auto [quality, drive] : {std::pair{2.0f, 0.0f}, {2.0f, 12.0f}, {2.0f, 30.0f}, {2.0f, 48.0f}, {1.0f, 24.0f}}) {
    Params p;
    p.set(kType, 1).set(kQuality, quality).set(kDrive, drive).set(kTone, 8000);
    Dist d;
    d.prepare(128, 48000);
    const Out o = run(d, p, x, x, 100);
    const std::vector<float> want = old_tube(x, Dist::factor_of(quality), drive, 8000);
    double worst = 0.0, peak = 0.0;
    size_t same = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      worst = std::max(worst, std::fabs(double(o.l[i]) - double(want[i])));
      peak = std::max(peak, std::fabs(double(want[i])));
      same += o.l[i] == want[i];
      ASSERT_EQ(o.l[i], o.r[i]);
    }
    EXPECT_GT(peak, 0.1) << drive;
    EXPECT_LT(20.0 * std::log10(worst + 1e-30), -120.0) << drive << " " << same;
  }
}

}  // namespace

namespace {

// Renders with parameter moves at fixed frames (drive, tone and pre filter, dynamics, the low
// band's drive, a switch of the factor and back) in host blocks of 1, 64, 333 and 1024 frames,
// split at the moves: every block size gives the same floats, pinned to hashes of the renders
// of the oversampler's earlier form (two stages of doubled ring histories, one run of values at
// a time through each filter).
TEST(DistOversampling, RendersWithParameterMovesKeepTheirFloatsAtEveryBlockSize) {
  struct Case {
    float type, quality, bands;
    uint64_t hash;
  };
  const Case cases[] = {
      {1, 2, 0, 17631887371804118316ull}, {1, 1, 1, 11120549444790577267ull}, {1, 2, 1, 4074825836384825931ull},
      {0, 2, 1, 11938832209149689125ull}, {3, 2, 0, 7995230298979447302ull},  {3, 1, 1, 7117972333900663981ull},
      {6, 2, 0, 1892441804161076297ull},  {6, 1, 0, 18102995767765593354ull},
  };
  const size_t frames = 9000;
  std::vector<float> l = ts::noise(frames, 53, 0.35), r(frames);
  for (size_t i = 0; i < frames; ++i) {
    r[i] = 0.5f * float(std::sin(0.013 * double(i))) - 0.4f * l[i];
    l[i] += 0.3f * float(std::sin(0.029 * double(i)));
  }
  struct Move {
    size_t at;
    Param p;
    float v;
  };
  for (const Case& c : cases) {
    const Move moves[] = {{2000, kDrive, 30}, {3000, kTone, 6000},  {3000, kPre, 80},
                          {4000, kDynamics, 0.4f}, {5000, kLowDb, -3}, {6000, kQuality, 3 - c.quality},
                          {7000, kQuality, c.quality}};
    for (size_t block : {1u, 64u, 333u, 1024u}) {
      Params p;
      p.set(kType, c.type).set(kQuality, c.quality).set(kBands, c.bands).set(kDrive, 18).set(kTone, 12000);
      Dist d;
      d.prepare(1024, 48000);
      const fx::RunCtx ctx{dsp::ProcessCtx{}, 48000.0f, 220.0f};
      Out o{l, r};
      size_t next = 0;
      for (size_t at = 0; at < frames;) {
        while (next < std::size(moves) && moves[next].at == at) p.set(moves[next].p, moves[next].v), ++next;
        d.configure(p.v);
        const size_t end = std::min({at + block, frames, next < std::size(moves) ? moves[next].at : frames});
        d.run(p.v, std::span<float>(o.l).subspan(at, end - at), std::span<float>(o.r).subspan(at, end - at), ctx);
        at = end;
      }
      EXPECT_EQ(render_hash(o), c.hash) << c.type << " " << c.quality << " " << c.bands << " " << block;
    }
  }
}

}  // namespace
