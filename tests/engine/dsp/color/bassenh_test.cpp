/*
 * Checks the bass enhancer, which splits its input at a crossover, sets the level of the low band
 * and adds harmonics generated from it. Tones, noise and impulses go in, and results are read from
 * the output, the meter words and three rings: input, output and added harmonics, the first two as
 * the average of left and right. Process works in chunks of 32 frames at 48 kHz and the crossover
 * takes one gliding step per chunk, which is why many calls use blocks of 32. The crossover is
 * designed in the first process call, not in set_params.
 */
#include "engine/dsp/color/bassenh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "engine/dsp/color/factory.h"
#include "engine/dsp/color/family.h"
#include "engine/dsp/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"
#include "tests/support/sine_gain.h"

namespace {

using dsp::ParamMap;
using dsp::color::bassenh::BassEnh;
using testing_support::params;
using testing_support::Stereo;

constexpr float kRate = 48000.0f;

std::unique_ptr<BassEnh> make(const ParamMap& m, float rate = kRate) {
  return testing_support::prepared<BassEnh>(m, rate);
}

// The amplitude of the component at `freq_hz` in `x`, Hann-windowed (sidelobes far below the
// levels measured for components 50 Hz apart over 8192 samples).
double amplitude_at(const std::vector<float>& x, double freq_hz, double rate = kRate) {
  std::complex<double> acc = 0.0;
  double wsum = 0.0;
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    // Over 8192 samples at 48 kHz one bin is 5.9 Hz, so partials 50 Hz apart sit more than eight
    // bins from each other, well clear of the window's main lobe of two bins to each side.
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
    acc += double(x[i]) * w * std::polar(1.0, -2.0 * M_PI * freq_hz * double(i) / rate);
    wsum += w;
  }
  // Dividing by the window's sum undoes its loss of level; the 2 brings back the half of a real
  // sine that lies at the negative frequency.
  return 2.0 * std::abs(acc) / wsum;
}

TEST(BassEnh, IsTheBassEnhancerRowMadeByTheColourFactory) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("bassenh");
  ASSERT_NE(info, nullptr);
  // Compares addresses: the registry must hand out the family's own record, not a copy of it.
  EXPECT_EQ(info, &dsp::color::bassenh_device());
  EXPECT_EQ(info->name, "Bass Enhancer");
  const char* names[] = {"freq", "harmonics", "bass_db", "output_db"};
  ASSERT_EQ(info->params.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  EXPECT_EQ(info->params[0].min, 40);
  EXPECT_EQ(info->params[0].max, 250);
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "BsEn");
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
  ASSERT_EQ(info->plugin->features.size(), 2u);
  EXPECT_STREQ(info->plugin->features[0], "mixing");
  EXPECT_STREQ(info->plugin->features[1], "stereo");
  EXPECT_EQ(info->plugin->vst3_subcategory, "Fx|Restoration");
  EXPECT_FALSE(info->plugin->sidechain);
  // The temporary owner lives until the end of the whole expression, so the raw pointer is still
  // valid during the cast and the comparison.
  EXPECT_NE(dynamic_cast<BassEnh*>(dsp::color::create("bassenh").get()), nullptr);
  EXPECT_NE(dynamic_cast<BassEnh*>(dsp::create("bassenh").get()), nullptr);
  EXPECT_EQ(dsp::color::create("BassEnh"), nullptr);
  auto d = dsp::create("bassenh");
  EXPECT_EQ(d->latency(), 0u);
  EXPECT_EQ(d->tap()->rings.size(), 3u);
}

TEST(BassEnh, WithoutHarmonicsTheSplitRecombinesFlat) {
  // White noise in, the transfer from the device's impulse response (the device is linear with
  // no harmonics) at log-spaced frequencies from 20 Hz to 20 kHz.
  auto d = make(params({{"harmonics", 0}, {"bass_db", 0}}));
  const auto noise = testing_support::noise(48000, 4, 0.5);
  const auto y = testing_support::run_mono(*d, noise);
  EXPECT_NEAR(testing_support::to_db(testing_support::rms(y, 4800) / testing_support::rms(noise, 4800)), 0.0, 0.05);
  // Clears the filter states left by the noise, which would otherwise ring on into the impulse
  // response.
  d->reset();
  const auto ir = testing_support::run_mono(*d, testing_support::impulse(48000, 0));
  for (double f = 20.0; f <= 20000.0; f *= 1.25) {
    std::complex<double> h = 0.0;
    for (size_t i = 0; i < ir.size(); ++i) h += double(ir[i]) * std::polar(1.0, -2.0 * M_PI * f * double(i) / kRate);
    EXPECT_NEAR(testing_support::to_db(std::abs(h)), 0.0, 0.05) << f << " Hz";
  }
}

TEST(BassEnh, TheLowBandPlaysAtBassDb) {
  const struct {
    double freq, db, tol;
  } cases[] = {{30, -23.0, 0.2}, {100, -5.5, 0.2}, {1000, 0.0, 0.05}};
  // At the crossover each band carries half the signal, in phase. With -24 dB (a factor of 0.063)
  // on the low one, the sum is 0.5 * 0.063 + 0.5 = 0.53, or -5.5 dB. At 30 Hz the little that the
  // high band still passes lifts the result from -24 to -23 dB.
  for (const auto& k : cases) {
    auto d = make(params({{"harmonics", 0}, {"bass_db", -24}, {"freq", 100}}));
    EXPECT_NEAR(testing_support::sine_gain_db(*d, k.freq), k.db, k.tol) << k.freq << " Hz";
  }
}

TEST(BassEnh, AFiftyHertzSineGetsItsSecondThirdAndFourthHarmonics) {
  auto d = make(params({{"harmonics", 1}, {"freq", 100}}));
  testing_support::run_mono(*d, testing_support::sine(50, kRate, 48000, 1.0));
  // The ring keeps the newest 8192 of the 48000 samples, so the onset of the tone is long gone
  // from what is measured.
  const auto added = testing_support::ring_values(*d->tap(), 2);
  ASSERT_EQ(added.size(), 8192u);
  const struct {
    double freq, dbfs;
  } parts[] = {{100, -4.8}, {150, -5.0}, {200, -11.5}};
  for (const auto& p : parts) EXPECT_NEAR(testing_support::to_db(amplitude_at(added, p.freq)), p.dbfs, 1.0) << p.freq;
  // Steps of 50 Hz fall exactly on the multiples of the input tone, where any unwanted higher
  // harmonics would gather.
  for (double f = 1000.0; f <= 12000.0; f += 50.0)
    EXPECT_LT(testing_support::to_db(amplitude_at(added, f)), -60.0) << f << " Hz";
  EXPECT_GT(d->tap()->load(0), 0.5f);   // envelope of the low band
  EXPECT_GT(d->tap()->load(1), 0.3f);   // harmonics peak
  EXPECT_GT(d->tap()->load(2), 0.5f);   // output peak
}

TEST(BassEnh, RingsHoldInputOutputAndTheAddedHarmonics) {
  auto d = make(params({{"harmonics", 0.7}, {"output_db", -3}}));
  // Different signals left and right, so a ring fed from one channel alone could not pass.
  Stereo in{testing_support::sine(60, kRate, 4096, 0.8), testing_support::noise(4096, 2, 0.1)};
  const Stereo out = testing_support::run(*d, in, 1024);
  const auto r0 = testing_support::ring_values(*d->tap(), 0);
  const auto r1 = testing_support::ring_values(*d->tap(), 1);
  ASSERT_EQ(r0.size(), 4096u);
  for (size_t i = 0; i < 4096; ++i) {
    ASSERT_FLOAT_EQ(r0[i], (in.l[i] + in.r[i]) * 0.5f) << i;
    ASSERT_FLOAT_EQ(r1[i], (out.l[i] + out.r[i]) * 0.5f) << i;
  }
  // With blocks of 1024 the last one starts at frame 3072; the output meter holds the peak of that
  // block, not of the whole run.
  const double last_peak = std::max(testing_support::peak(out.l, 3072), testing_support::peak(out.r, 3072));
  EXPECT_FLOAT_EQ(d->tap()->load(2), float(last_peak));
}

TEST(BassEnh, SilenceLetsTheEnvelopeDecayAndThenNothingIsGenerated) {
  auto d = make(params({{"harmonics", 1}, {"bass_db", 6}}));
  testing_support::run_mono(*d, testing_support::sine(70, kRate, 24000, 0.9));
  const float start = d->envelope();
  EXPECT_GT(start, 0.5f);
  // Once the low band's own tail has passed, 100 ms of the 60 ms release.
  testing_support::run_mono(*d, std::vector<float>(4800, 0.0f));
  const float later = d->envelope();
  EXPECT_LT(later, 0.5f * start);
  testing_support::run_mono(*d, std::vector<float>(4800, 0.0f));
  // Another 4800 frames are 100 ms, so a pure 60 ms release leaves exp(-100 / 60) = 0.19 of the
  // envelope. The ratio is taken from the second silent stretch because the low band still feeds
  // the envelope during the first.
  EXPECT_NEAR(d->envelope() / later, std::exp(-0.1 / 0.06), 0.01);
  const auto y = testing_support::run_mono(*d, std::vector<float>(10 * 48000, 0.0f));
  EXPECT_LE(d->envelope(), 1e-5f);
  EXPECT_LE(d->tap()->load(0), 1e-5f);
  const auto added = testing_support::ring_values(*d->tap(), 2);
  // Exactly zero, not just small: with the envelope at 1e-5 or less the generator adds nothing at
  // all.
  EXPECT_EQ(testing_support::peak(added), 0.0);
  EXPECT_TRUE(testing_support::all_clean(y));
  EXPECT_LT(testing_support::peak(y, 9 * 48000), 1e-30);
}

TEST(BassEnh, TheDeviceTakesCrossoversFromTwentyToFourHundredHertz) {
  const struct {
    double freq;
    float used;
  } cases[] = {{300, 300}, {1000, 400}, {5, 20}, {100, 100}};
  // The device holds the crossover to 20 to 400 Hz, wider than the 40 to 250 Hz of its parameter
  // row, so 300 passes unchanged while 1000 becomes 400. Before the first process call it reads
  // not-a-number, and that call takes the target at once instead of gliding to it.
  for (const auto& k : cases) {
    auto d = make(params({{"freq", k.freq}}));
    EXPECT_TRUE(std::isnan(d->crossover()));
    std::vector<float> l(32, 0.0f), r(32, 0.0f);
    d->process(l.data(), r.data(), 32, {});
    EXPECT_FLOAT_EQ(d->crossover(), k.used) << k.freq;
  }
  // At 300 Hz the low band (alone, at -24 dB) is half of the sum at the crossover: -6 dB each.
  auto d = make(params({{"freq", 300}, {"harmonics", 0}, {"bass_db", -24}}));
  EXPECT_LT(testing_support::sine_gain_db(*d, 100), -20.0);
}

TEST(BassEnh, TheCrossoverGlidesAndRedesignsOnlyWhenItMoves) {
  auto d = make(params({{"freq", 100}}));
  std::vector<float> l(32, 0.0f), r(32, 0.0f);
  d->process(l.data(), r.data(), 32, {});
  d->set_params(params({{"freq", 200}}));
  d->process(l.data(), r.data(), 32, {});
  const float one = d->crossover();
  // 30 ms at 1500 chunks per second.
  EXPECT_NEAR((one - 100.0f) / 100.0f, 1.0 - std::exp(-1.0 / 45.0), 1e-4);
  std::vector<float> lz(48000, 0.0f), rz(48000, 0.0f);
  // One second is 1500 chunks, about 33 time constants, so the glide has gone as far as it will.
  // It may stop up to 0.01 Hz short of 200, hence the tolerance just above that.
  d->process(lz.data(), rz.data(), 48000, {});
  const float settled = d->crossover();
  EXPECT_NEAR(settled, 200.0f, 0.011f);
  d->process(lz.data(), rz.data(), 48000, {});
  EXPECT_EQ(d->crossover(), settled);  // the last 0.01 Hz move no longer redesigns
}

TEST(BassEnh, RunsBeforePrepareAndAtAnyPositiveRate) {
  BassEnh fresh;
  fresh.set_params({});
  const auto x = testing_support::sine(60, kRate, 9600, 0.5);
  const auto y = testing_support::run_mono(fresh, x);
  auto prepared = make({});
  EXPECT_LT(testing_support::max_diff(y, testing_support::run_mono(*prepared, x)), 1e-5);
  // At the lowest rates 250 Hz is far above half the sample rate, so the filter design has to cope
  // with a crossover that the rate cannot represent. Here the output is checked for clean values,
  // not for its sound.
  for (float rate : {1.0f, 8.0f, 20.0f, 21.0f, 100.0f, 44100.0f, 192000.0f}) {
    auto d = make(params({{"harmonics", 1}, {"freq", 250}}), rate);
    const auto out = testing_support::run_mono(*d, testing_support::noise(4096, 3, 0.5), 256);
    EXPECT_TRUE(testing_support::all_clean(out)) << rate;
  }
}

TEST(BassEnh, ResetThenTheSameInputGivesTheSameOutput) {
  auto d = make(params({{"harmonics", 0.9}, {"bass_db", -6}}));
  const Stereo in{testing_support::noise(8192, 1, 0.7), testing_support::sine(55, kRate, 8192, 0.6)};
  const Stereo first = testing_support::run(*d, in, 512);
  // A louder signal in blocks of 300 leaves states unlike those of a new device, so the reset has
  // something to clear.
  testing_support::run(*d, testing_support::scaled(in, 1.3f), 300);
  d->reset();
  const Stereo again = testing_support::run(*d, in, 512);
  EXPECT_EQ(first.l, again.l);
  EXPECT_EQ(first.r, again.r);
}

TEST(BassEnh, BlockSizesDifferOnlyByTheChunkRule) {
  const Stereo in{testing_support::noise(4096, 8, 0.5), testing_support::sine(45, kRate, 4096, 0.7)};
  const ParamMap a = params({{"harmonics", 0.8}, {"freq", 150}});
  std::vector<Stereo> outs;
  for (uint32_t block : {1u, 32u, 1024u}) {
    auto d = make(a);
    outs.push_back(testing_support::run(*d, in, block));
  }
  for (size_t i = 1; i < outs.size(); ++i) {
    EXPECT_LT(testing_support::max_diff(outs[0].l, outs[i].l), 1e-6) << i;
    EXPECT_LT(testing_support::max_diff(outs[0].r, outs[i].r), 1e-6) << i;
  }
  Stereo g[2];
  int k = 0;
  // Both sizes are whole multiples of the 32-frame chunk, so parameter steps fall on the same
  // frames in both runs; blocks of 1 would step at other places and are left out.
  for (uint32_t block : {32u, 1024u}) {
    auto d = make(a);
    d->set_params(params({{"freq", 60}, {"harmonics", 0.2}}));
    g[k++] = testing_support::run(*d, in, block);
  }
  EXPECT_LT(testing_support::max_diff(g[0].l, g[1].l), 1e-6);
}

TEST(BassEnh, ProcessAndSetParamsAllocateNothing) {
  auto d = make({});
  const ParamMap next = params({{"freq", 60}, {"harmonics", 1}, {"bass_db", -12}});
  Stereo in{testing_support::noise(4096, 1, 0.5), testing_support::noise(4096, 2, 0.5)};
  // Built last, so that the device, the map and the input buffers are not counted.
  testing_support::AllocCounter count;
  d->set_params(next);
  testing_support::process_blocks(*d, in.l.data(), in.r.data(), in.size(), 512);
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
