/*
 * Checks a stereo tube equaliser at three levels: its row in the device registry, the plain
 * functions that turn a parameter map into a curve and a sample into added harmonics, and the
 * running device. The device tests mostly get a prepared device from make, run audio through it,
 * and compare the output, meters or rings with fixed numbers or with a second device. Settings
 * given at preparation hold from the first sample, while a later set_params is approached in steps
 * of 32 frames as audio is processed. Since process overwrites its buffers, a test that needs the
 * input again keeps its own copy.
 */
#include "engine/dsp/color/tubeeq.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/color/factory.h"
#include "engine/dsp/color/family.h"
#include "engine/dsp/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"
#include "tests/support/sine_gain.h"

namespace {

using dsp::ParamMap;
using dsp::color::tubeeq::Curve;
using dsp::color::tubeeq::TubeEq;
using testing_support::params;
using testing_support::Stereo;

constexpr float kRate = 48000.0f;

// Nothing but the DC high-pass: every gain 0 and no drive.
const ParamMap kFlat = params({{"low_boost_db", 0}, {"low_atten_db", 0}, {"high_boost_db", 0},
                               {"high_atten_db", 0}, {"drive", 0}});

std::unique_ptr<TubeEq> make(const ParamMap& m, float rate = kRate) {
  return testing_support::prepared<TubeEq>(m, rate);
}

TEST(TubeEq, IsTheTubeEqRowMadeByTheColourFactory) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("tubeeq");
  ASSERT_NE(info, nullptr);
  // Addresses are compared, so the registry must hand out the factory's own row and not an equal
  // copy.
  EXPECT_EQ(info, &dsp::color::tubeeq_device());
  EXPECT_EQ(info->name, "Tube EQ");
  const char* names[] = {"low_freq", "low_boost_db",    "low_atten_db",  "high_freq", "high_boost_db",
                         "high_bw",  "high_atten_freq", "high_atten_db", "drive",     "output_db"};
  ASSERT_EQ(info->params.size(), 10u);
  // Parameters are also reached by index, as in set_param_real(0, 1.0) below, so their order
  // matters: index 0 is low_freq and index 5 is high_bw.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  EXPECT_EQ(info->params[0].kind, dsp::RowKind::Choice);
  EXPECT_EQ(info->params[5].kind, dsp::RowKind::Continuous);
  // Stops the test when the row has no plugin part, because the checks below dereference it.
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "TbEQ");
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
  ASSERT_EQ(info->plugin->features.size(), 3u);
  EXPECT_STREQ(info->plugin->features[0], "equalizer");
  EXPECT_STREQ(info->plugin->features[1], "mixing");
  EXPECT_STREQ(info->plugin->features[2], "stereo");
  EXPECT_EQ(info->plugin->vst3_subcategory, "Fx|EQ");
  EXPECT_FALSE(info->plugin->sidechain);
  EXPECT_NE(dynamic_cast<TubeEq*>(dsp::color::create("tubeeq").get()), nullptr);
  EXPECT_NE(dynamic_cast<TubeEq*>(dsp::create("tubeeq").get()), nullptr);
  // The lookup minds case: the id is tubeeq, and the same letters in another case find nothing.
  EXPECT_EQ(dsp::color::create("TubeEQ"), nullptr);
  auto d = dsp::create("tubeeq");
  EXPECT_EQ(d->latency(), 0u);
  EXPECT_FALSE(d->set_param_real(0, 1.0));
  EXPECT_EQ(d->tap()->rings.size(), 2u);
}

TEST(TubeEqCurve, TakesTheStepsAndDefaultsOfItsRows) {
  const Curve c = Curve::from_params({});
  EXPECT_EQ(c.low_freq, 60.0f);
  EXPECT_EQ(c.low_boost_db, 3.0f);
  EXPECT_EQ(c.low_cut_db, 2.0f);
  EXPECT_EQ(c.high_freq, 10000.0f);
  EXPECT_EQ(c.high_boost_db, 2.0f);
  EXPECT_FLOAT_EQ(c.high_width, 0.6f);
  // Q falls as the width grows. The points checked here fit 2.4 * 0.17^width: 2.4 at 0, 0.8289 at
  // the default 0.6 and 0.408 at 1. A high_bw of 7 ends at the same Q as 1, so values above the
  // top are clamped.
  EXPECT_NEAR(Curve::bell_q(c.high_width), 0.8289, 1e-4);
  EXPECT_EQ(c.high_cut_db, 0.0f);
  EXPECT_EQ(c.high_cut_freq, 20000.0f);
  EXPECT_NEAR(Curve::bell_q(Curve::from_params(params({{"high_bw", 1}})).high_width), 0.408, 1e-4);
  EXPECT_NEAR(Curve::bell_q(Curve::from_params(params({{"high_bw", 7}})).high_width), 0.408, 1e-4);
  EXPECT_FLOAT_EQ(Curve::bell_q(0.0f), 2.4f);

  struct Case {
    const char* name;
    double value;
    // A pointer to member lets one loop check a different field of Curve in each row.
    float Curve::*field;
    float expected;
  };
  // Choice values are rounded and then clamped to the list: 2.5 becomes step 3 (8000) while 2.49
  // becomes step 2 (5000), and 9 and -1 land on the last and first steps. NaN lands on the first
  // step, 5000, and not on the row's default of 20000.
  const Case cases[] = {
      {"high_freq", 9, &Curve::high_freq, 16000},      {"high_freq", -1, &Curve::high_freq, 3000},
      {"high_freq", 2.5, &Curve::high_freq, 8000},     {"high_freq", 2.49, &Curve::high_freq, 5000},
      {"low_freq", 0, &Curve::low_freq, 20},           {"low_freq", 1, &Curve::low_freq, 30},
      {"low_freq", 3, &Curve::low_freq, 100},          {"low_freq", 8, &Curve::low_freq, 100},
      {"high_atten_freq", 0, &Curve::high_cut_freq, 5000}, {"high_atten_freq", 1, &Curve::high_cut_freq, 10000},
      {"high_atten_freq", NAN, &Curve::high_cut_freq, 5000},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Curve::from_params(params({{k.name, k.value}})).*k.field, k.expected) << k.name << " " << k.value;
}

TEST(TubeEq, ResponsesAtDriveZero) {
  struct Case {
    ParamMap map;
    double freq, db, tol;
  };
  // Only the low cut shapes this curve. Asking for 10 dB measures about -6 dB at 40 and 100 Hz, so
  // the parameter is not the depth heard there.
  const ParamMap cut = params({{"drive", 0}, {"low_freq", 2}, {"low_boost_db", 0}, {"low_atten_db", 10},
                               {"high_boost_db", 0}, {"high_atten_db", 0}});
  // Low boost (3) and low cut (2) are both on by default, yet 60 Hz measures 2.09 dB and not their
  // difference of 1, so the two do not simply cancel.
  const ParamMap defaults = params({{"drive", 0}});
  const Case cases[] = {
      {cut, 40, -6.08, 0.1},     {cut, 100, -6.24, 0.1},      {cut, 240, -3.0, 0.1}, {cut, 2000, 0.0, 0.05},
      {defaults, 60, 2.09, 0.1}, {defaults, 10000, 2.0, 0.1}, {defaults, 1000, 0.03, 0.1},
  };
  for (const Case& k : cases) {
    // A new device for each case keeps filter state and gliding settings from leaking into the
    // next measurement.
    auto d = make(k.map);
    EXPECT_NEAR(testing_support::sine_gain_db(*d, k.freq), k.db, k.tol) << k.freq << " Hz";
  }
}

TEST(TubeEq, TheTubeStageAddsEvenHarmonicsOfTheClampedSignal) {
  using dsp::color::tubeeq::tube_harmonics;
  EXPECT_EQ(tube_harmonics(0.7f, 0.0f), 0.0f);
  EXPECT_NEAR(tube_harmonics(1.0f, 1.0f), 0.17f, 1e-7);
  // The signal is limited to 1.5 either way before the harmonics are formed, so louder input adds
  // no more of them.
  EXPECT_EQ(tube_harmonics(2.0f, 1.0f), tube_harmonics(1.5f, 1.0f));
  // At half drive this shows that the limit acts on the signal itself: limiting signal times drive
  // would give 1.5 for 9.0 but 0.75 for 1.5.
  EXPECT_EQ(tube_harmonics(9.0f, 0.5f), tube_harmonics(1.5f, 0.5f));
  EXPECT_EQ(tube_harmonics(-3.0f, 1.0f), tube_harmonics(-1.5f, 1.0f));
  // The curve is not symmetric: 0.17 at +1 and 0.27 at -1 make an even part of 0.22 and an odd
  // part of -0.05.
  EXPECT_NEAR(tube_harmonics(-1.0f, 1.0f), 0.27f, 1e-7);

  // Through the device with a flat curve: one sample, taken by the first section of the DC
  // high-pass (whose b0 scales it); the harmonics meter holds |h| itself.
  for (float x : {1.0f, 1.5f, 2.0f, -2.0f}) {
    auto clean = make(kFlat);
    auto driven = make(params({{"low_boost_db", 0}, {"low_atten_db", 0}, {"high_boost_db", 0},
                               {"high_atten_db", 0}, {"drive", 1}}));
    float l0 = x, r0 = x, l1 = x, r1 = x;
    clean->process(&l0, &r0, 1, {});
    driven->process(&l1, &r1, 1, {});
    const float h = tube_harmonics(x, 1.0f);
    // Both filters start from zero state, so each first output is b0 times its input and b0
    // divides out. For x = 1 the ratio is 1.17. For x = 2 only h comes from the clamped value; the
    // dry x stays 2.
    EXPECT_NEAR(l1 / l0, (x + h) / x, 1e-5) << x;
    EXPECT_NEAR(driven->tap()->load(0), std::fabs(h), 1e-6) << x;
    EXPECT_EQ(clean->tap()->load(0), 0.0f);
  }
  EXPECT_NEAR(dsp::color::tubeeq::tube_harmonics(1.0f, 1.0f), 0.17f, 1e-7);

  // At drive 0 the output is the input through the DC high-pass alone, sample for sample.
  auto d = make(kFlat);
  const auto x = testing_support::sine(220, kRate, 4800, 0.9);
  const auto y = testing_support::run_mono(*d, x, 256);
  dsp::Biquad dc;
  dc.set(dsp::FilterKind::HighPass, kRate, 5.0f, 0.707f, 0.0f);
  // The reference adds 1e-20 to its input, far below the tolerance of 1e-6.
  for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], dc.tick(x[i] + 1e-20f), 1e-6) << i;
}

TEST(TubeEq, RingsAndMetersShowInputOutputAndPeaks) {
  auto d = make(params({{"drive", 1}, {"output_db", -6}}));
  // With the right channel silent, the mean of both inputs is half the left one, which is what
  // ring 0 must hold.
  Stereo in{testing_support::sine(500, kRate, 1024, 0.8), std::vector<float>(1024, 0.0f)};
  // One block covers the whole signal, so the meters of the last block can be compared with the
  // peak of all the output.
  const Stereo out = testing_support::run(*d, in, 1024);
  const auto r0 = testing_support::ring_values(*d->tap(), 0);
  const auto r1 = testing_support::ring_values(*d->tap(), 1);
  ASSERT_EQ(r0.size(), 1024u);
  for (size_t i = 0; i < 1024; ++i) {
    ASSERT_FLOAT_EQ(r0[i], in.l[i] * 0.5f) << i;
    ASSERT_FLOAT_EQ(r1[i], (out.l[i] + out.r[i]) * 0.5f) << i;
  }
  // Meter 1 shows the left channel's own peak, not that of the halved mean stored in ring 1.
  EXPECT_FLOAT_EQ(d->tap()->load(1), float(testing_support::peak(out.l)));
  EXPECT_GT(d->tap()->load(0), 0.05f);
  EXPECT_LT(d->tap()->load(0), 0.17f);
  // Peaks are of the last block only.
  testing_support::run_mono(*d, std::vector<float>(4800, 0.0f));
  std::vector<float> z(64, 0.0f), z2(64, 0.0f);
  d->process(z.data(), z2.data(), 64, {});
  // The loud run left more than 0.05 here, so a meter that held its peak would fail.
  EXPECT_LT(d->tap()->load(0), 1e-6f);
}

TEST(TubeEq, RunsAtFortyEightKilohertzBeforePrepare) {
  TubeEq d;
  d.set_params({});
  const auto x = testing_support::sine(1000, kRate, 9600, 0.5);
  const auto y = testing_support::run_mono(d, x, 512);
  auto prepared = make({});
  const auto z = testing_support::run_mono(*prepared, x, 512);
  // A 0.5 sine has an rms of about 0.354. Without this check two silent outputs would also agree;
  // the first half is skipped so that the start does not count.
  EXPECT_GT(testing_support::rms(y, 4800), 0.3);
  EXPECT_LT(testing_support::max_diff(y, z), 1e-5);
}

TEST(TubeEq, RunsAtAnyPositiveRate) {
  // From 1 to 100 Hz, half the rate is at most 50 Hz, below the 100 Hz chosen by low_freq 3; at 1
  // and 8 Hz even the 5 Hz high-pass lies above it.
  for (float rate : {1.0f, 8.0f, 20.0f, 21.0f, 100.0f, 44100.0f, 192000.0f}) {
    auto d = make(params({{"low_freq", 3}, {"high_freq", 6}, {"drive", 1}}), rate);
    const auto y = testing_support::run_mono(*d, testing_support::noise(4096, 3, 0.5), 256);
    EXPECT_TRUE(testing_support::all_clean(y)) << rate;
  }
}

TEST(TubeEq, SilenceAfterABurstEndsInCleanTinyValues) {
  auto d = make(params({{"drive", 1}, {"low_boost_db", 12}, {"high_boost_db", 12}}));
  testing_support::run_mono(*d, testing_support::noise(48000, 5, 0.9));
  const auto y = testing_support::run_mono(*d, std::vector<float>(10 * 48000, 0.0f));
  EXPECT_TRUE(testing_support::all_clean(y));
  // Only the tenth second is judged. A 5 Hz high-pass with Q 0.707 decays by roughly e^-22 each
  // second, so nine seconds are ample.
  EXPECT_LT(testing_support::peak(y, 9 * 48000), 1e-30);
}

TEST(TubeEq, ResetThenTheSameInputGivesTheSameOutput) {
  auto d = make(params({{"drive", 0.8}}));
  const Stereo in{testing_support::noise(8192, 1, 0.7), testing_support::noise(8192, 2, 0.7)};
  const Stereo first = testing_support::run(*d, in, 512);
  // Louder input in blocks of another size leaves different state behind, which reset has to
  // clear.
  testing_support::run(*d, testing_support::scaled(in, 1.3f), 300);
  d->reset();
  const Stereo again = testing_support::run(*d, in, 512);
  // Equality is exact, and no map is set after reset, so reset must keep the settings while it
  // clears the signal state.
  EXPECT_EQ(first.l, again.l);
  EXPECT_EQ(first.r, again.r);
  // The inputs differ per channel; this rules out one channel's output being copied to both.
  EXPECT_GT(testing_support::max_diff(first.l, first.r), 0.1);
}

TEST(TubeEq, BlockSizesDifferOnlyByTheChunkRule) {
  const Stereo in{testing_support::noise(4096, 8, 0.5), testing_support::noise(4096, 9, 0.5)};
  const ParamMap a = params({{"drive", 0.7}, {"high_bw", 0.2}});
  // Steady settings: every block size gives the same output.
  std::vector<Stereo> outs;
  for (uint32_t block : {1u, 32u, 1024u}) {
    auto d = make(a);
    outs.push_back(testing_support::run(*d, in, block));
  }
  for (size_t i = 1; i < outs.size(); ++i) {
    EXPECT_LT(testing_support::max_diff(outs[0].l, outs[i].l), 1e-6) << i;
    EXPECT_LT(testing_support::max_diff(outs[0].r, outs[i].r), 1e-6) << i;
  }
  // A glide: blocks of 32 and of 1024 start their chunks on the same frames.
  const ParamMap b = params({{"low_freq", 0}, {"high_freq", 0}, {"low_boost_db", 10}, {"drive", 0}});
  Stereo g[2];
  int k = 0;
  // Blocks of one frame are left out because their chunks would start on other frames; 1024 is
  // exactly 32 chunks of 32.
  for (uint32_t block : {32u, 1024u}) {
    auto d = make(a);
    d->set_params(b);
    g[k++] = testing_support::run(*d, in, block);
  }
  EXPECT_LT(testing_support::max_diff(g[0].l, g[1].l), 1e-6);
}

TEST(TubeEq, TheCurveGlidesInChunkSteps) {
  auto d = make({});
  std::vector<float> l(32, 0.0f), r(32, 0.0f);
  d->process(l.data(), r.data(), 32, {});
  const float start = d->last_design()[0];
  EXPECT_FLOAT_EQ(start, std::log2(60.0f));
  d->set_params(params({{"low_freq", 3}}));
  // set_params only moves the target; the design changes when process reaches a chunk.
  EXPECT_FLOAT_EQ(d->last_design()[0], start);  // later maps glide
  d->process(l.data(), r.data(), 32, {});
  // The glide runs in log2 of the frequency: from 5.907 towards 6.644, one step of 2.63 percent
  // adds 0.0194, which is about 60.8 Hz.
  const float one = d->last_design()[0];
  EXPECT_GT(one, start);
  EXPECT_LT(one, std::log2(100.0f));
  // 25 ms at 1500 chunks per second: one step moves 1 - exp(-1/37.5) of the way.
  EXPECT_NEAR((one - start) / (std::log2(100.0f) - start), 1.0 - std::exp(-1.0 / 37.5), 1e-4);
  std::vector<float> lz(48000, 0.0f), rz(48000, 0.0f);
  d->process(lz.data(), rz.data(), 48000, {});
  // One second is 1500 chunks, or 40 time constants, so what is left of the glide is far below the
  // tolerance.
  EXPECT_NEAR(d->last_design()[0], std::log2(100.0f), 1e-4);
}

TEST(TubeEq, ProcessAndSetParamsAllocateNothing) {
  auto d = make({});
  const ParamMap next = params({{"low_freq", 0}, {"drive", 1}, {"output_db", 6}});
  Stereo in{testing_support::noise(4096, 1, 0.5), testing_support::noise(4096, 2, 0.5)};
  // Counting starts here, after the device, map and buffers exist, so their own allocations stay
  // out of the count.
  testing_support::AllocCounter count;
  d->set_params(next);
  // Works directly on the existing buffers, over a stretch in which the new settings are still
  // gliding.
  testing_support::process_blocks(*d, in.l.data(), in.r.data(), in.size(), 512);
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
