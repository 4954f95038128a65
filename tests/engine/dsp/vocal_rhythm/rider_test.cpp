// The vocal rider as an engineer checks it: the ride in dB against the target, the range and the
// speed, boosts let go in silence while cuts are held, the ride held through a jump of the level,
// the output trim's glide in samples, the gate after a reset, the measuring high-pass, and the tap.
#include "engine/dsp/vocal_rhythm/rider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::vocal_rhythm::rider::Rider;
using testing_support::defaults_with;
using testing_support::params;
namespace ts = testing_support;

constexpr float kRate = 48000.0f;

std::unique_ptr<Rider> make(const ParamMap& overrides = {}, float rate = kRate) {
  return ts::prepared<Rider>(defaults_with("rider", overrides), rate);
}

// The amplitude of a 1 kHz sine whose RMS after the measuring high-pass is `db` dBFS.
double amplitude_for(double db, float rate = kRate) {
  dsp::Biquad hp;
  hp.set(dsp::FilterKind::HighPass, rate, 80.0f, 0.707f, 0.0f);
  return std::sqrt(2.0) * std::pow(10.0, db / 20.0) / hp.magnitude(1000.0, rate);
}

std::vector<float> tone(double db, double seconds, float rate = kRate) {
  return ts::sine(1000.0, rate, size_t(seconds * rate), amplitude_for(db, rate));
}

void feed(Rider& r, std::vector<float> x, uint32_t block = 480) { ts::run_mono(r, std::move(x), block); }

TEST(VocalRider, IsTheVocalRiderRow) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("rider");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Vocal Rider");
  const char* names[] = {"target_db", "range_db", "speed_ms", "gate_db", "output_db", "voice_only"};
  ASSERT_EQ(info->params.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Ridr");
  EXPECT_EQ(info->plugin->vst3_subcategory, "Fx|Dynamics");
  ASSERT_EQ(info->plugin->features.size(), 3u);
  EXPECT_STREQ(info->plugin->features[0], "mixing");
  EXPECT_STREQ(info->plugin->features[1], "utility");
  EXPECT_FALSE(info->plugin->sidechain);
  auto r = dsp::create("rider");
  ASSERT_NE(dynamic_cast<Rider*>(r.get()), nullptr);
  EXPECT_EQ(r->latency(), 0u);
  EXPECT_EQ(r->tap()->rings.size(), 3u);
}

TEST(VocalRider, RidesASteadyVoiceTowardTheTargetWithinTheRange) {
  const struct {
    const char* name;
    ParamMap map;
    double input_db, seconds, want_db, tol;
  } cases[] = {
      {"at the target", {}, -18, 3, 0.0, 0.05},
      {"at a low target", params({{"target_db", -36}}), -36, 3, 0.0, 0.05},
      {"20 dB low, 1 s", {}, -38, 1, 5.89, 0.05},
      {"20 dB low, settled", {}, -38, 4, 6.0, 0.01},
      {"20 dB loud, settled", params({{"target_db", -30}}), -10, 4, -6.0, 0.01},
      {"4 dB low, range 12", params({{"range_db", 12}}), -22, 4, 4.0, 0.05},
      {"range 0, quiet", params({{"range_db", 0}}), -38, 2, 0.0, 0.0},
      {"range 0, loud", params({{"range_db", 0}, {"target_db", -40}}), -6, 2, 0.0, 0.0},
      {"100 ms speed, 0.5 s", params({{"speed_ms", 100}}), -38, 0.5, 6.0 * (1.0 - std::exp(-5.0)), 0.05},
  };
  for (const auto& c : cases) {
    auto r = make(c.map);
    const std::vector<float> x = tone(c.input_db, c.seconds);
    const std::vector<float> y = ts::run_mono(*r, x, 480);
    EXPECT_NEAR(r->ride_db(), c.want_db, c.tol) << c.name;
    EXPECT_NEAR(r->tap()->load(0), r->ride_db(), 1e-6) << c.name;
    // The output is the input moved by the ride (the last 10 ms, a whole number of periods).
    const size_t from = y.size() - 480;
    EXPECT_NEAR(ts::to_db(ts::rms(y, from) / ts::rms(x, from)), r->ride_db(), 0.02) << c.name;
  }
}

TEST(VocalRider, SilenceLetsABoostGoAndHoldsACut) {
  // A boost of 6 dB falls below 0.01 dB within 0.3 s of silence and ends at exactly 0.
  auto boost = make();
  feed(*boost, tone(-38, 3));
  ASSERT_NEAR(boost->ride_db(), 6.0, 0.01);
  feed(*boost, std::vector<float>(14400, 0.0f));
  EXPECT_TRUE(boost->gated());
  EXPECT_LT(boost->ride_db(), 0.01f);
  EXPECT_GE(boost->ride_db(), 0.0f);
  feed(*boost, std::vector<float>(48000, 0.0f));
  EXPECT_EQ(boost->ride_db(), 0.0f);
  EXPECT_EQ(boost->tap()->load(1), 1.0f);
  // A cut stays where it was through ten seconds of silence, and the phrase resumes from it.
  auto cut = make(params({{"target_db", -30}}));
  feed(*cut, tone(-10, 3));
  const float held = cut->ride_db();
  ASSERT_NEAR(held, -6.0f, 0.01f);
  feed(*cut, std::vector<float>(480000, 0.0f));
  EXPECT_EQ(cut->ride_db(), held);
  // Breath below the gate is never boosted.
  auto breath = make();
  feed(*breath, tone(-56, 2));
  EXPECT_EQ(breath->ride_db(), 0.0f);
  EXPECT_EQ(breath->tap()->load(1), 1.0f);
}

TEST(VocalRider, AJumpOfTheLevelHoldsTheRideUntilTheSlowLevelCatchesUp) {
  // A sudden drop parts the 8 ms level from the 30 ms one by 6 dB within a few tens of
  // milliseconds. (A rise never does: from a steady level the two differ by less than
  // 10 log10(30 / 8) = 5.7 dB however steep it is.)
  for (const double jump_db : {-12.0, -18.0}) {
    auto r = make(params({{"speed_ms", 50}, {"range_db", 18}}));
    feed(*r, tone(-30, 2));
    ASSERT_NEAR(r->ride_db(), 12.0, 0.01);
    std::vector<float> next = tone(-30 + jump_db, 0.5);
    size_t held = 0, first_move = 0;
    const float before = r->ride_db();
    for (size_t i = 0; i < next.size() && !first_move; ++i) {
      float l = next[i], rr = next[i];
      const float was = r->ride_db();
      r->process(&l, &rr, 1, {});
      const bool apart = std::fabs(r->fast_level_db() - r->level_db()) >= 6.0f;
      if (apart) {
        EXPECT_EQ(r->ride_db(), was) << jump_db << " at " << i;
        ++held;
      } else if (held > 0 && r->ride_db() != was) {
        first_move = i;
      }
    }
    // The levels part for a few milliseconds; the ride stands still all that time, then moves.
    EXPECT_GT(held, 48u) << jump_db;
    EXPECT_GT(first_move, held) << jump_db;
    EXPECT_NE(r->ride_db(), before) << jump_db;
  }
}

TEST(VocalRider, TheOutputTrimGlidesOverAbout500SamplesAtAnyRate) {
  for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
    auto r = make(params({{"range_db", 0}}), rate);
    r->set_params(defaults_with("rider", params({{"range_db", 0}, {"output_db", 6}})));
    std::vector<float> x(1000, 0.1f);
    const std::vector<float> y = ts::run_mono(*r, x, 100);
    const double step = std::pow(10.0, 6.0 / 20.0) - 1.0;
    EXPECT_NEAR((y[499] / 0.1 - 1.0) / step, 1.0 - std::exp(-1.0), 0.002) << rate;
  }
  // A reset puts the gain at the trim at once.
  auto r = make(params({{"output_db", -12}, {"range_db", 0}}));
  r->reset();
  std::vector<float> x(10, 0.5f);
  EXPECT_NEAR(ts::run_mono(*r, x, 10)[0], 0.5 * std::pow(10.0, -12.0 / 20.0), 1e-6);
}

TEST(VocalRider, AfterResetTheGateIsClosedUntilTheVoiceRises) {
  auto r = make();
  feed(*r, tone(-20, 1));
  EXPECT_EQ(r->tap()->load(1), 0.0f);
  r->reset();
  float l = 0.0f, rr = 0.0f;
  r->process(&l, &rr, 0, {});  // an empty block writes the meters from the reset state
  EXPECT_EQ(r->tap()->load(1), 1.0f);
  EXPECT_EQ(r->tap()->load(0), 0.0f);
  EXPECT_NEAR(r->tap()->load(2), -140.0f, 1e-3f);
  feed(*r, tone(-60, 0.5));
  EXPECT_EQ(r->tap()->load(1), 1.0f);
  feed(*r, tone(-20, 0.5));
  EXPECT_EQ(r->tap()->load(1), 0.0f);
  EXPECT_NEAR(r->tap()->load(2), -20.0f, 0.05f);  // the input level in dB
}

TEST(VocalRider, AfterResetTheSameInputGivesTheSameOutput) {
  const ParamMap m = params({{"range_db", 18}, {"speed_ms", 80}, {"output_db", -5}, {"target_db", -12}});
  auto used = make(m), fresh = make(m);
  feed(*used, ts::noise(48000, 4, 0.5));
  used->reset();
  fresh->reset();
  std::vector<float> x = tone(-40, 1);
  const std::vector<float> quiet = tone(-70, 0.5), loud = tone(-8, 0.5);
  x.insert(x.end(), quiet.begin(), quiet.end());
  x.insert(x.end(), loud.begin(), loud.end());
  EXPECT_EQ(ts::run_mono(*used, x, 256), ts::run_mono(*fresh, x, 256));
  EXPECT_EQ(used->ride_db(), fresh->ride_db());
}

TEST(VocalRider, TheHighPassKeepsRumbleOutOfTheLevel) {
  dsp::Biquad hp;
  hp.set(dsp::FilterKind::HighPass, kRate, 80.0f, 0.707f, 0.0f);
  const double at40 = ts::to_db(hp.magnitude(40.0, kRate));
  ASSERT_LT(at40, -10.0);
  const std::vector<float> rumble = ts::sine(40.0, kRate, 96000, 0.1);
  // The 30 ms level ripples at 80 Hz: its mean over the second half.
  auto mean_level = [&](Rider& r) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t at = 0; at < rumble.size(); at += 60) {
      float l[60], rr[60];
      std::copy_n(rumble.data() + at, 60, l);
      std::copy_n(rumble.data() + at, 60, rr);
      r.process(l, rr, 60, {});
      if (at >= rumble.size() / 2) {
        sum += r.level_db();
        ++count;
      }
    }
    return sum / double(count);
  };
  auto on = make(), off = make(params({{"voice_only", 0}}));
  const double with = mean_level(*on), without = mean_level(*off);
  EXPECT_NEAR(without, ts::to_db(0.1 / std::sqrt(2.0)), 0.1);
  EXPECT_NEAR(with - without, at40, 0.1);
}

TEST(VocalRider, TheTapHoldsLevelsAndTheRide) {
  auto r = make();
  feed(*r, tone(-38, 1), 400);
  const auto input = ts::ring_values(*r->tap(), 0), ridden = ts::ring_values(*r->tap(), 1),
             ride = ts::ring_values(*r->tap(), 2);
  ASSERT_EQ(input.size(), 120u);  // one value per 400 samples
  ASSERT_EQ(ride.size(), 120u);
  EXPECT_NEAR(ts::to_db(input.back()), -38.0, 0.1);
  EXPECT_NEAR(ride.back(), r->ride_db(), 1e-6);
  EXPECT_NEAR(ts::to_db(ridden.back() / input.back()), ride.back(), 0.01);
  EXPECT_LT(ride[10], ride[100]);  // the ride rises
}

TEST(VocalRider, ASpeedChangeTakesEffectAtOnce) {
  auto fast = make(params({{"speed_ms", 250}}));
  fast->set_params(defaults_with("rider", params({{"speed_ms", 20}})));
  feed(*fast, tone(-38, 0.2));
  EXPECT_NEAR(fast->ride_db(), 6.0, 0.01);
}

}  // namespace
