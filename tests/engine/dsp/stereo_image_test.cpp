// Stereo images away from neutral: with different signals on left and right, a width control set
// off its neutral value gives exactly the width matrix of the neutral output (own side
// (1 + w) / 2, other side (1 - w) / 2), and a right channel's LFO offset puts the right output
// ahead of the left by that fraction of a cycle. A mirrored image, or a channel that takes the
// other side's signal, fails either check.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/dsp/builtin/reverb.h"
#include "tests/support/device_rig.h"

namespace {

namespace ts = testing_support;
using ts::Stereo;

constexpr float kRate = 48000.0f;

// Left a 330 Hz tone with a click train, right a 1230 Hz tone: the two sides are easy to tell apart.
Stereo two_sides(size_t frames) {
  Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    s.l[i] = float(0.3 * std::sin(2 * M_PI * 330 * t) + (i % 4800 == 0 ? 0.5 : 0.0));
    s.r[i] = float(0.25 * std::sin(2 * M_PI * 1230 * t + 0.4));
  }
  return s;
}

Stereo through(const std::string& id, const dsp::ParamMap& over, const Stereo& in) {
  ts::Rig rig(id, over, kRate);
  rig.dev->reset();  // every smoother at its target from the first sample
  Stereo out = in;
  rig.run(out.l, out.r, 256);
  return out;
}

double rms(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return std::sqrt(s / double(std::max<size_t>(x.size(), 1)));
}

// The largest distance between `got` and the width matrix of `neutral` at width `w`, relative to
// the neutral output's level.
double matrix_error(const Stereo& neutral, const Stereo& got, double w) {
  const double a = 0.5 + 0.5 * w, b = 0.5 - 0.5 * w;
  double worst = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const double el = a * neutral.l[i] + b * neutral.r[i], er = a * neutral.r[i] + b * neutral.l[i];
    worst = std::max({worst, std::fabs(got.l[i] - el), std::fabs(got.r[i] - er)});
  }
  return worst / std::max(rms(neutral.l), rms(neutral.r));
}

struct WidthCase {
  const char* name;
  const char* id;
  dsp::ParamMap settings;  // wet only where the device mixes, so the width acts on all of it
  const char* control;
  double neutral;
  double value;
};

std::vector<WidthCase> width_cases() {
  using ts::params;
  return {
      {"delay digital narrow", "delay", params({{"style", 0}, {"mix", 1}, {"time_ms", 70}, {"feedback", 0.4}}),
       "width", 1, 0.4},
      {"delay digital wide", "delay", params({{"style", 0}, {"mix", 1}, {"time_ms", 70}, {"feedback", 0.4}}),
       "width", 1, 1.7},
      {"delay ping-pong", "delay", params({{"style", 4}, {"mix", 1}, {"time_ms", 50}, {"feedback", 0.5}}), "width", 1,
       0.3},
      {"delay space echo", "delay", params({{"style", 3}, {"mix", 1}, {"time_ms", 60}, {"heads", 6}}), "width", 1,
       1.5},
      {"reverb classic", "reverb", params({{"algo", 0}, {"mix", 1}, {"size", 0.5}}), "width", 1, 0.35},
      {"reverb hall", "reverb", params({{"algo", 2}, {"mix", 1}, {"decay_s", 1.2}}), "width", 1, 0.6},
      {"reverb room", "reverb", params({{"algo", 3}, {"mix", 1}, {"decay_s", 0.8}, {"high_cut", 8000}}), "width",
       1, 0.2},
      {"imager narrow", "imager", params({{"mono_below", 0}}), "width", 1, 0.5},
      {"imager wide", "imager", params({{"mono_below", 0}, {"output_db", 0}}), "width", 1, 1.8},
  };
}

TEST(StereoImage, WidthIsTheMatrixOfTheNeutralImage) {
  const Stereo in = two_sides(24000);
  for (const WidthCase& c : width_cases()) {
    SCOPED_TRACE(c.name);
    dsp::ParamMap at_neutral = c.settings, at_value = c.settings;
    at_neutral[c.control] = c.neutral;
    at_value[c.control] = c.value;
    const Stereo neutral = through(c.id, at_neutral, in);
    const Stereo got = through(c.id, at_value, in);
    ASSERT_GT(rms(neutral.l), 1e-3);
    ASSERT_GT(rms(neutral.r), 1e-3);
    // The neutral image really differs between the sides, or a swap could not show.
    Stereo swapped{neutral.r, neutral.l};
    ASSERT_GT(matrix_error(swapped, neutral, 1.0), 0.1);
    EXPECT_LT(matrix_error(neutral, got, c.value), 2e-4);
    // The mirrored image is far from what plays.
    EXPECT_GT(matrix_error(swapped, got, c.value), 0.05);
  }
}

// The wavetable synth's rack reverb: the same matrix on its two wet channels.
TEST(StereoImage, RackReverbWidthIsTheMatrixOfItsNeutralImage) {
  const Stereo in = two_sides(24000);
  auto run_at = [&](double width) {
    dsp::builtin::Reverb r;
    r.prepare(256, kRate);
    r.set_params(ts::params({{"size", 0.6}, {"damping", 0.3}, {"predelay_ms", 5}, {"low_cut", 80},
                             {"width", width}, {"mix", 1}}));
    r.reset();
    Stereo out = in;
    ts::process_blocks(r, out.l.data(), out.r.data(), out.size(), 64);
    return out;
  };
  const Stereo neutral = run_at(1.0);
  for (double w : {0.0, 0.3, 0.75}) {
    SCOPED_TRACE(w);
    EXPECT_LT(matrix_error(neutral, run_at(w), w), 2e-4);
  }
}

struct OffsetCase {
  const char* name;
  const char* id;
  dsp::ParamMap settings;  // the rate 1 Hz and the offset of the right channel
  double offset_deg;
  double within = 0.01;  // how close R[t] comes to L[t + offset]
};

// A 1 kHz tone on both sides; its period (48 samples) divides the offset in samples, so a right
// channel whose LFO runs `offset` ahead of the left plays what the left plays that much later.
TEST(StereoImage, RightChannelRunsItsOffsetAheadOfTheLeft) {
  using ts::params;
  const std::vector<OffsetCase> cases = {
      {"tremolo 90", "tremolo", params({{"rate_hz", 1}, {"depth", 0.9}, {"phase", 90}, {"mix", 1}}), 90},
      {"tremolo triangle 45", "tremolo", params({{"rate_hz", 1}, {"depth", 0.9}, {"shape", 1}, {"phase", 45}}), 45},
      {"phaser 90", "phaser", params({{"rate_hz", 1}, {"depth", 1}, {"spread", 90}, {"feedback", 0.5}}), 90},
      {"phaser 45", "phaser", params({{"rate_hz", 1}, {"depth", 1}, {"spread", 45}, {"center_hz", 1500}}), 45},
      {"flanger 90", "flanger", params({{"rate_hz", 1}, {"depth", 1}, {"spread", 90}, {"feedback", 0.3}}), 90},
      {"flanger 135", "flanger", params({{"rate_hz", 1}, {"depth", 0.7}, {"spread", 135}}), 135},
      // The chorus's right modulator is a fixed quarter cycle ahead.
      {"chorus", "chorus", params({{"rate_hz", 1}, {"depth_ms", 4}, {"mix", 0.6}}), 90, 0.03},
  };
  const size_t frames = 96000;
  std::vector<float> tone(frames);
  for (size_t i = 0; i < frames; ++i) tone[i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / kRate));
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Stereo out = through(c.id, c.settings, ts::both(tone));
    const size_t shift = size_t(std::lround(c.offset_deg / 360.0 * kRate));
    auto distance = [&](long lag) {  // RMS of R[t] - L[t + lag] against the RMS of L
      double d = 0, e = 0;
      size_t n = 0;
      for (size_t t = 30000; t < 60000; ++t) {
        const double diff = out.r[t] - out.l[size_t(long(t) + lag)];
        d += diff * diff;
        e += double(out.l[t]) * out.l[t];
        ++n;
      }
      return std::sqrt(d / e);
    };
    EXPECT_LT(distance(long(shift)), c.within);
    EXPECT_GT(distance(-long(shift)), 0.1);  // a right channel behind the left, the image mirrored
    EXPECT_GT(distance(0), 0.1);             // the two sides truly differ
  }
}

}  // namespace
