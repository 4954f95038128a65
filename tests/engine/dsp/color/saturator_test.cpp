/*
 * Checks the Saturator from the inside out: first its curves and loudness compensation as plain
 * functions, then the whole device. The device tests prepare an instance, give it a parameter map,
 * run stereo buffers through it in place and read the audio, the filter sections or the tap's
 * meter words. Where a closed-form answer is not enough, a reference is built beside the device,
 * either from its own oversampler and filter types or from a sample-by-sample loop kept here.
 * These references hold parameters constant, which works because the first map takes effect
 * without gliding.
 */
#include "engine/dsp/color/saturator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/dsp/color/factory.h"
#include "engine/dsp/color/family.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::color::saturator::comp;
using dsp::color::saturator::Saturator;
using dsp::color::saturator::shape;
using testing_support::params;

constexpr float kRate = 48000.0f;

// ---- the curves ----

// Where each curve settles far above and far below zero.
struct Limits {
  uint8_t mode;
  float high, low;
};
// The tube row follows from its formula: the curve is tanh shifted by 0.3, so its ends are (1 -
// 0.2913126) / 0.9151371 = 0.7744 and (-1 - 0.2913126) / 0.9151371 = -1.4111. The other uneven
// pairs likewise mark curves that treat the two polarities differently.
constexpr Limits kLimits[] = {
    {0, 1.0f, -1.0f},          // soft
    {1, 1.0f, -1.0f / 0.7f},   // warm
    {2, 1.0f, -1.0f},          // hard clip
    {3, 1.0f, -1.0f},          // fuzz
    {4, 0.7744f, -1.4111f},    // tube preamp
    {5, 1.05f, -0.95f},        // console
    {6, 1.0f, -1.0f},          // tape
    {7, 1.0f, -1.0f / 1.8f},   // pentode
    {8, 0.425f, -0.575f},      // transistor
};

TEST(SaturatorShape, EveryModeApproachesItsLimitsAtLargeInputs) {
  for (const Limits& c : kLimits) {
    // 1e30 is there because its square no longer fits a float; a curve that squares its input
    // unbounded would end in infinity over infinity, which is NaN.
    for (float x : {60.0f, 1000.0f, 1e4f, 1e6f, 1e30f}) {
      EXPECT_NEAR(shape(c.mode, x), c.high, 2e-3f) << int(c.mode) << " at " << x;
      EXPECT_NEAR(shape(c.mode, -x), c.low, 2e-3f) << int(c.mode) << " at " << -x;
    }
  }
}

TEST(SaturatorShape, EveryCurvePassesThroughZero) {
  // The general tolerance covers curves that subtract a rounded constant to reach zero, such as
  // the tube's 0.2913126 for tanh(0.3).
  for (const Limits& c : kLimits) EXPECT_NEAR(shape(c.mode, 0.0f), 0.0f, 1e-6f) << int(c.mode);
  EXPECT_EQ(shape(0, 0.0f), 0.0f);
  EXPECT_EQ(shape(8, 0.0f), 0.0f);  // exactly, in 32-bit arithmetic
  EXPECT_NEAR(shape(4, 0.0f), 0.0f, 1e-7f);
}

TEST(SaturatorShape, ModesAboveTheLastAreTheTransistor) {
  for (float x : {-3.0f, -0.4f, 0.0f, 0.2f, 1.5f, 40.0f})
    for (uint8_t mode : {9, 17, 255}) EXPECT_EQ(shape(mode, x), shape(8, x)) << x;
}

TEST(SaturatorShape, SymmetricCurvesAreOdd) {
  for (uint8_t mode : {0, 2, 3})
    for (float x : {0.1f, 0.5f, 1.3f, 7.0f}) EXPECT_EQ(shape(mode, -x), -shape(mode, x));
}

TEST(SaturatorShape, TubeAndConsoleStartWithUnitSlopeAndHardClipClips) {
  // Near zero the tube curve is the tangent of tanh at 0.3 normalised to slope 1.
  const float h = 1e-3f;
  // The step is a compromise: the tube's curvature bends the quotient by about 0.0003 at this h,
  // well inside the tolerance, while a much smaller h would magnify the rounding of the subtracted
  // constant.
  EXPECT_NEAR(shape(4, h) / h, 1.0f, 2e-3f);
  EXPECT_NEAR(shape(5, h) / h, 1.0f, 2e-3f);
  EXPECT_EQ(shape(2, 0.5f), 0.5f);
  EXPECT_EQ(shape(2, 3.0f), 1.0f);
}

// NaN must come out as NaN instead of being turned into a plausible level.
TEST(SaturatorShape, FuzzPassesNan) { EXPECT_TRUE(std::isnan(shape(3, NAN))); }

// ---- the compensation ----

float db_gain(float db) { return std::pow(10.0f, db / 20.0f); }

TEST(SaturatorComp, WithoutAutoGainItIsTheInverseSquareRootOfTheDrive) {
  // The drive of 6 dB is a gain of 1.995, and 1 / sqrt(1.995) = 0.7079, or -3 dB: half the drive
  // in decibels is taken back. For 12 dB that is -6 dB, whatever the mode.
  EXPECT_NEAR(comp(0, false, db_gain(6)), 0.7079f, 1e-4f);
  EXPECT_NEAR(comp(5, false, db_gain(12)), 0.5012f, 1e-4f);
}

TEST(SaturatorComp, WithAutoGainItStaysWithinItsClampAndMatchesTheSoftCurve) {
  for (uint8_t mode = 0; mode <= 8; ++mode)
    for (float db = 0.0f; db <= 54.0f; db += 0.5f) {
      const float g = comp(mode, true, db_gain(db));
      EXPECT_GE(g, 0.05f) << int(mode) << " " << db;
      EXPECT_LE(g, 4.0f) << int(mode) << " " << db;
    }
  // Plain inverse square root would give 0.2512 at 24 dB. Auto gain goes lower because it levels
  // the measured output of the curve instead of halving the drive.
  EXPECT_NEAR(comp(0, true, db_gain(24)), 0.1362f, 5e-4f);
  // A nearly linear curve at no drive needs no compensation.
  EXPECT_NEAR(comp(0, true, 1.0f), 1.0f, 0.02f);
}

// ---- the device ----

float meter(const Saturator& s, int word) { return s.tap()->load(word); }

// Prepare comes first, then the first map, which sets mode and smoothers at once. A second
// set_params on the result behaves differently: a changed mode starts a crossfade.
std::unique_ptr<Saturator> make(const ParamMap& first) {
  auto s = std::make_unique<Saturator>();
  s->prepare(512, kRate);
  s->set_params(first);
  return s;
}

void run(Saturator& s, std::vector<float>& l, std::vector<float>& r, uint32_t block = 256) {
  testing_support::run_blocks(s, l, r, block);
}

// Amplitude of the component at `freq` over x[from, to), in dBFS of a sine's peak.
double tone_db(const std::vector<float>& x, double freq, size_t from, size_t to) {
  double re = 0.0, im = 0.0;
  for (size_t i = from; i < to; ++i) {
    const double ph = 2.0 * std::numbers::pi * freq * double(i) / kRate;
    re += x[i] * std::cos(ph);
    im += x[i] * std::sin(ph);
  }
  return 20.0 * std::log10(2.0 * std::hypot(re, im) / double(to - from));
}

TEST(SaturatorDevice, IsTheSaturatorRow) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("saturator");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, &dsp::color::saturator_device());
  EXPECT_EQ(info->name, "Saturator");
  const char* names[] = {"drive_db", "mode",       "tone_hz", "mix",       "output_db",
                         "tilt_db",  "low_cut_hz", "punish",  "auto_gain", "oversample"};
  ASSERT_EQ(info->params.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  // The row's defaults are mode 4 with auto gain on, while a device given an empty map falls back
  // to mode 0 without auto gain, as the next test shows. The two sets of fallback values are
  // separate.
  EXPECT_EQ(info->params[1].def, 4.0);
  EXPECT_EQ(info->params[8].def, 1.0);
  EXPECT_TRUE(info->description.starts_with("Saturation and distortion with nine characters (mode)"));
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Satu");
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
  ASSERT_EQ(info->plugin->features.size(), 2u);
  EXPECT_STREQ(info->plugin->features[0], "distortion");
  EXPECT_STREQ(info->plugin->features[1], "stereo");
  EXPECT_EQ(info->plugin->vst3_subcategory, "Fx|Distortion");
  auto p = dsp::create("saturator");
  ASSERT_NE(p, nullptr);
  // The oversampling filters add no latency that is reported to the host.
  EXPECT_EQ(p->latency(), 0u);
  // The engine's creation makes it; the colour factory's ids are the lo-fi box and its kin.
  EXPECT_EQ(dsp::color::create("saturator"), nullptr);
}

TEST(SaturatorDevice, AnEmptyMapIsSoftWithoutAutoGainAtTwiceTheRateAndSixDbOfDrive) {
  // Made for 48000 Hz at twice the rate, before any prepare.
  EXPECT_EQ(Saturator().oversampler(1).factor(), 2u);
  EXPECT_EQ(Saturator().oversampler(1).sample_rate(), kRate);
  auto s = make({});
  EXPECT_EQ(s->mode(), 0);
  EXPECT_EQ(s->factor(), 2u);
  EXPECT_EQ(s->oversampler(0).factor(), 2u);
  // The target is read before any audio runs, so set_params alone must have computed it.
  EXPECT_FLOAT_EQ(s->comp_target(), 1.0f / std::sqrt(db_gain(6)));
  std::vector<float> l(256, 0.1f), r(256, 0.1f);
  run(*s, l, r);
  // Word 3: the compensation 1 / sqrt(10^0.3) of 6 dB of drive without auto gain, -3.00 dB.
  EXPECT_NEAR(meter(*s, 3), -3.0f, 0.005f);
  EXPECT_NEAR(meter(*s, 0), 0.1f, 1e-6f);
}

TEST(SaturatorDevice, ModeChangesCrossfadeOver12MsExceptInTheFirstMap) {
  auto s = make(params({{"mode", 3}}));
  EXPECT_EQ(s->mode(), 3);
  EXPECT_EQ(s->crossfade(), 0.0f);
  s->set_params(params({{"mode", 6}}));
  EXPECT_EQ(s->mode(), 6);
  EXPECT_EQ(s->previous_mode(), 3);
  EXPECT_EQ(s->crossfade(), 1.0f);
  // 12 ms is 576 frames. After 575 the fade, which falls from 1 to 0, should have one step of
  // 1/576 left; the bound of 1.5 steps absorbs accumulated rounding.
  std::vector<float> l(575, 0.2f), r(575, 0.2f);
  run(*s, l, r);
  EXPECT_GT(s->crossfade(), 0.0f);
  EXPECT_LT(s->crossfade(), 1.5f / 576.0f);
  // Two frames instead of one, so that a small rounding remainder after the 576th step still gets
  // used up, and the fade must then be exactly 0.
  std::vector<float> l2(2, 0.2f), r2(2, 0.2f);
  run(*s, l2, r2);
  EXPECT_EQ(s->crossfade(), 0.0f);
  // The same map again starts no crossfade; a reset stops one.
  s->set_params(params({{"mode", 6}}));
  EXPECT_EQ(s->crossfade(), 0.0f);
  s->set_params(params({{"mode", 2}}));
  // Without the reset the new mode would leave the fade at 1, so the 0 below comes from the reset
  // alone.
  s->reset();
  EXPECT_EQ(s->crossfade(), 0.0f);
}

TEST(SaturatorDevice, SwitchingOversampleClearsBothOversamplersAndDesignsAtTheNewRate) {
  const ParamMap first = params({{"mode", 4}, {"tone_hz", 5000}, {"tilt_db", 3}, {"low_cut_hz", 100}});
  auto s = make(first);
  std::vector<float> l = testing_support::noise(1000, 1, 0.5), r = testing_support::noise(1000, 2, 0.5);
  // Fills the filter states with signal first; otherwise the zeros checked below would prove
  // nothing.
  run(*s, l, r);
  ParamMap four = first;
  four["oversample"] = 1;
  s->set_params(four);
  EXPECT_EQ(s->factor(), 4u);
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(s->oversampler(ch).factor(), 4u);
    for (const auto* chain : {&s->oversampler(ch).up_chain(), &s->oversampler(ch).down_chain()})
      for (const dsp::Biquad& b : *chain) {
        EXPECT_EQ(b.s1, 0.0f);
        EXPECT_EQ(b.s2, 0.0f);
      }
    dsp::Biquad tone, low_cut;
    // The post filters run inside the oversampled loop, so at factor 4 they must be designed for
    // 192000 Hz. No audio runs after the switch, so the new design has to be in place when
    // set_params returns.
    tone.set(dsp::FilterKind::LowPass, 4 * kRate, 5000.0f, 0.707f, 0.0f);
    EXPECT_NEAR(s->section(ch, Saturator::kTone).b0, tone.b0, 1e-5f);
    EXPECT_NEAR(s->section(ch, Saturator::kTone).a1, tone.a1, 1e-5f);
    low_cut.set(dsp::FilterKind::HighPass, 4 * kRate, 100.0f, 0.707f, 0.0f);
    EXPECT_NEAR(s->section(ch, Saturator::kLowCut).a1, low_cut.a1, 1e-5f);
  }
}

TEST(SaturatorDevice, MixZeroStillPassesTheOversamplerTheDcBlockerAndTheOutputGain) {
  struct Case {
    double mode;
    bool dc_blocker;
  };
  for (Case c : {Case{0, false}, Case{4, true}, Case{8, true}}) {
    // Drive and tone are set to strong values on purpose: at mix 0 neither may leave a trace in
    // the output.
    auto s = make(params({{"mode", c.mode}, {"mix", 0}, {"output_db", -6}, {"drive_db", 30}, {"tone_hz", 3000}}));
    std::vector<float> l = testing_support::sine(300, kRate, 2000, 0.5), r = testing_support::noise(2000, 3, 0.5);
    const auto xl = l, xr = r;
    run(*s, l, r);
    const float o = std::pow(10.0f, -6.0f / 20.0f);
    for (int ch = 0; ch < 2; ++ch) {
      dsp::color::Oversampler os;
      os.set(2, kRate);
      dsp::Biquad dc;
      // For mode 0 the filter stays as constructed, and the comparison relies on such a Biquad
      // passing its input through. The blocker works after decimation, hence at 48000 Hz and not
      // at the oversampled rate.
      if (c.dc_blocker) dc.set(dsp::FilterKind::HighPass, kRate, 8.0f, 0.707f, 0.0f);
      const auto& x = ch ? xr : xl;
      const auto& y = ch ? r : l;
      for (size_t i = 0; i < x.size(); ++i) {
        const float y0 = os.down(os.up(0, x[i]));
        // The result is dropped, but the call is needed: both sub-samples must go through the
        // filters to keep their state in step, while only the first one's output becomes the
        // frame.
        os.down(os.up(1, x[i]));
        // Equal to float precision; outputs below -300 dBFS come out as exact zeros.
        ASSERT_NEAR(y[i], o * dc.tick(y0), 1e-15f + 1e-6f * std::fabs(y[i])) << c.mode << " " << i;
      }
    }
  }
}

TEST(SaturatorDevice, SoftModeWithTwelveDbOfDriveLiftsASineBySixDb) {
  auto s = make(params({{"mode", 0}, {"drive_db", 12}, {"auto_gain", 0}}));
  // Start at -30 dB, add 12 of drive and take off 6 of compensation, which gives -24 dB. The last
  // 0.03 dB is the curve: at a peak of 0.126, tanh lowers the fundamental by about a quarter of
  // the peak squared, 0.4 percent.
  std::vector<float> l = testing_support::sine(1000, kRate, 9600, std::pow(10.0, -30.0 / 20.0)), r = l;
  run(*s, l, r);
  // The first 4800 frames are skipped to let the filters settle; the rest holds exactly 100 cycles
  // of 1000 Hz.
  EXPECT_NEAR(tone_db(l, 1000, 4800, 9600), -24.03, 0.05);
  EXPECT_NEAR(tone_db(r, 1000, 4800, 9600), -24.03, 0.05);
}

TEST(SaturatorDevice, MetersAndScopeFollowTheBlock) {
  auto s = make(params({{"mode", 2}, {"drive_db", 12}, {"auto_gain", 0}, {"oversample", 1}}));
  std::vector<float> l(512, 0.25f), r(512, -0.5f);
  // All 512 frames go through in one call, so the block meters cover the complete buffers.
  run(*s, l, r, 512);
  EXPECT_FLOAT_EQ(meter(*s, 0), 0.5f);
  // The curve input is the driven, oversampled input: about 4 x 0.5, with the filters' overshoot.
  EXPECT_GT(meter(*s, 2), 1.9f);
  EXPECT_LT(meter(*s, 2), 2.6f);
  const auto scope = testing_support::ring_values(*s->tap(), 0);
  ASSERT_EQ(scope.size(), 512u);
  // The scope shows the mean of both output channels, and its newest value is the last frame.
  EXPECT_FLOAT_EQ(scope.back(), 0.5f * (l.back() + r.back()));
  float out_peak = 0.0f;
  for (size_t i = 0; i < 512; ++i) out_peak = std::max({out_peak, std::fabs(l[i]), std::fabs(r[i])});
  EXPECT_FLOAT_EQ(meter(*s, 1), out_peak);
}

}  // namespace

namespace {

// ---- against the earlier evaluation ----

// The curves and compensation as they were computed before the device ran in stages over whole
// chunks: one sample and sub-sample at a time.
float old_shape(uint8_t mode, float x) {
  switch (mode) {
    case 0: return std::tanh(x);
    case 3: {
      // The power is taken of the magnitude and the sign put back, since a fractional power of a
      // negative number is NaN. It lifts quiet parts: 0.1 becomes about 0.25.
      const float t = std::tanh(3.0f * x);
      return std::copysign(std::pow(std::fabs(t), 0.6f), t);
    }
    // 0.2913126 is tanh(0.3), and 0.9151371 is the slope of tanh there, 1 - 0.2913126 squared.
    // Subtracting the one and dividing by the other gives a curve through zero with slope 1.
    case 4: return (std::tanh(std::clamp(x, -12.0f, 12.0f) + 0.3f) - 0.2913126f) / 0.9151371f;
    case 6: {
      const float c = std::clamp(x, -12.0f, 12.0f);
      // The added term is positive for either sign and approaches 0.08, for example 0.04 at c = 1,
      // which makes the curve slightly asymmetric. The clamp above keeps c * c finite.
      return std::tanh(c + 0.08f * c * c / (c * c + 1.0f));
    }
    // For these modes the reference uses the device's own curve, so the comparison covers only the
    // processing around it.
    default: return shape(mode, x);  // no tanh in these
  }
}

float old_comp(uint8_t mode, float drive) {
  // Sends one sine cycle of 64 points through the curve and returns input level over output level;
  // rms_in is level / sqrt(2).
  auto ratio = [&](float level, float rms_in) {
    float sum = 0.0f, sum2 = 0.0f;
    for (int i = 0; i < 64; ++i) {
      const float y = old_shape(mode, drive * level * std::sin(6.2831853f * float(i) / 64.0f));
      sum += y;
      sum2 += y * y;
    }
    const float mean = sum / 64.0f;
    // Removing the squared mean leaves out the DC that an asymmetric curve creates. The lower
    // bound keeps the root and the division defined when the variance is zero or rounds below it.
    return rms_in / std::sqrt(std::max(sum2 / 64.0f - mean * mean, 1e-12f));
  };
  // The geometric mean averages the two ratios in decibels. With drive 4 and a curve still linear
  // at both levels, each ratio is 1/4, and so is the result.
  return std::clamp(std::sqrt(ratio(0.25f, 0.17677669f) * ratio(0.1f, 0.07071068f)), 0.05f, 4.0f);
}

// The device's per-sample loop as it was, on copies of a configured device's oversamplers and
// sections, at fixed parameters (the first map sets every smoother at once).
struct Post {
  bool low_cut, tilt, tone;
};
// Because filter states are copied along with the coefficients, this has to be called before the
// device processes any audio, or the reference would start from used states.
std::vector<float> old_render(const Saturator& s, uint8_t mode, float drive, float mix, bool auto_gain, Post post,
                              const std::vector<float>& in, int ch) {
  dsp::color::Oversampler os = s.oversampler(ch);
  std::array<dsp::Biquad, Saturator::kCount> sec;
  for (int k = 0; k < Saturator::kCount; ++k) sec[size_t(k)] = s.section(ch, Saturator::Section(k));
  const float g = auto_gain ? old_comp(mode, drive) : 1.0f / std::sqrt(drive);
  const auto [low_cut, tilt, tone] = post;
  std::vector<float> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    float y0 = 0.0f;
    for (uint32_t j = 0; j < s.factor(); ++j) {
      const float u = os.up(j, in[i]);
      // The emphasis, character and DC sections run in each mode, so a mode without use for one
      // relies on that section passing audio unchanged. Only the post-EQ has switches.
      const float a = sec[Saturator::kPreEmphasis].tick(drive * u);
      float e = sec[Saturator::kCharacter].tick(sec[Saturator::kDeEmphasis].tick(old_shape(mode, a)));
      if (low_cut) e = sec[Saturator::kLowCut].tick(e);
      if (tilt) e = sec[Saturator::kTiltHigh].tick(sec[Saturator::kTiltLow].tick(e));
      if (tone) e = sec[Saturator::kTone].tick(e);
      // The dry part is the upsampled input, not in[i], so dry and wet pass the same filters and
      // stay aligned. The compensation applies to the wet part alone.
      const float y = os.down((1.0f - mix) * u + mix * (g * e));
      if (j == 0) y0 = y;
    }
    out[i] = sec[Saturator::kDcBlock].tick(y0);
  }
  return out;
}

// Every curve with tanh and a few without, at both factors, with and without the post-EQ: the
// output stays within -120 dBFS of the earlier per-sample evaluation.
TEST(SaturatorDevice, NullsAgainstTheEarlierEvaluation) {
  const auto sine = testing_support::sine(220.0, kRate, 4000, 0.5);
  const auto noise = testing_support::noise(4000, 3, 0.3);
  std::vector<float> l(sine.size()), r(sine.size());
  // Noise of opposite sign makes the channels differ, so swapped channels or shared filter states
  // would show.
  for (size_t i = 0; i < l.size(); ++i) l[i] = sine[i] + noise[i], r[i] = sine[i] - noise[i];
  struct Case {
    uint8_t mode;
    double drive_db, oversample, tilt, low_cut, tone, mix, auto_gain;
  };
  // Values follow the field order of Case. The third one, for example, is the soft curve at 18 dB,
  // fourfold oversampling, 3 dB tilt, low cut at 120 Hz, tone at 6000 Hz, 70 percent mix and no
  // auto gain.
  const Case cases[] = {{4, 6, 0, 0, 20, 20000, 1, 1}, {4, 6, 1, 0, 20, 20000, 1, 1}, {0, 18, 1, 3, 120, 6000, 0.7, 0},
                        {3, 12, 0, -2, 20, 20000, 1, 1}, {6, 24, 1, 4, 200, 5000, 1, 1}, {5, 12, 0, 0, 20, 9000, 0.5, 1},
                        {8, 30, 1, -6, 60, 20000, 1, 0}, {2, 12, 0, 0, 20, 20000, 1, 1}};
  for (const Case& c : cases) {
    Saturator s;
    s.prepare(512, kRate);
    s.set_params(params({{"mode", c.mode}, {"drive_db", c.drive_db}, {"oversample", c.oversample},
                         {"tilt_db", c.tilt}, {"low_cut_hz", c.low_cut}, {"tone_hz", c.tone}, {"mix", c.mix},
                         {"auto_gain", c.auto_gain}}));
    const float drive = std::pow(10.0f, float(c.drive_db) / 20.0f);
    // A low cut of 20 Hz, a tilt of 0 and a tone of 20000 Hz count as off, and their filters are
    // skipped. These thresholds have to agree with the device's own, or the two renders would run
    // different filters.
    const Post post{c.low_cut > 20.5, std::fabs(c.tilt) > 0.01, c.tone < 19900};
    // Both references are rendered before the device runs, while its states are still fresh.
    const auto want_l = old_render(s, c.mode, drive, float(c.mix), c.auto_gain > 0.5, post, l, 0);
    const auto want_r = old_render(s, c.mode, drive, float(c.mix), c.auto_gain > 0.5, post, r, 1);
    std::vector<float> gl = l, gr = r;
    dsp::ProcessCtx ctx;
    // 4000 frames make exactly 8 blocks of 500, which also fit the 512 announced to prepare. A
    // length that is not a multiple of 500 would make the last call run past the buffers.
    for (size_t at = 0; at < gl.size(); at += 500) s.process(gl.data() + at, gr.data() + at, 500, ctx);
    double worst = 0.0;
    for (size_t i = 0; i < gl.size(); ++i)
      worst = std::max({worst, std::fabs(double(gl[i]) - want_l[i]), std::fabs(double(gr[i]) - want_r[i])});
    // The limit of -120 dB is an absolute difference of 1e-6. The tiny addend keeps the logarithm
    // finite when both renders are identical, giving -600 dB.
    EXPECT_LT(20.0 * std::log10(worst + 1e-30), -120.0) << int(c.mode) << " " << c.oversample;
  }
}

}  // namespace
