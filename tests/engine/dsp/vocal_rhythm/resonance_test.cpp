#include "engine/dsp/vocal_rhythm/resonance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::vocal_rhythm::resonance::Resonance;
using testing_support::defaults_with;
using testing_support::params;
using testing_support::Stereo;
namespace ts = testing_support;

// A suppressor with its defaults plus `overrides`, prepared at `rate` and reset, so that the
// output trim starts at its value.
std::unique_ptr<Resonance> make(const ParamMap& overrides, float rate = 48000.0f) {
  auto r = std::make_unique<Resonance>();
  r->prepare(1024, rate);
  r->set_params(defaults_with("resonance", overrides));
  r->reset();
  return r;
}

Stereo run(Resonance& r, Stereo s, size_t block = 512) {
  testing_support::process_blocks(r, s.l.data(), s.r.data(), s.size(), block);
  return s;
}

// Noise with a resonance on top: a sine 20 dB above the noise's level per bin.
Stereo resonant(size_t n, double freq = 3000.0) {
  Stereo s{ts::noise(n, 41, 0.1), ts::noise(n, 42, 0.1)};
  const auto tone = ts::sine(freq, 48000, n, 0.3);
  for (size_t i = 0; i < n; ++i) {
    s.l[i] += tone[i];
    s.r[i] += 0.8f * tone[i];
  }
  return s;
}

// The largest difference between `out` and `in` delayed by `delay` frames times `gain`.
double off_delayed(const std::vector<float>& out, const std::vector<float>& in, size_t delay, float gain = 1.0f) {
  double most = 0.0;
  for (size_t i = delay; i < out.size(); ++i) most = std::max(most, double(std::fabs(out[i] - gain * in[i - delay])));
  return most;
}

std::vector<float> mid(const Stereo& s) {
  std::vector<float> m(s.size());
  for (size_t i = 0; i < m.size(); ++i) m[i] = (s.l[i] + s.r[i]) / 2.0f;
  return m;
}
std::vector<float> side(const Stereo& s) {
  std::vector<float> m(s.size());
  for (size_t i = 0; i < m.size(); ++i) m[i] = (s.l[i] - s.r[i]) / 2.0f;
  return m;
}

TEST(Resonance, FrameAndLatencyFollowTheRate) {
  const struct {
    float rate;
    uint32_t frame;
  } cases[] = {{44100, 1024}, {48000, 1024}, {60000, 1024}, {88200, 2048}, {96000, 2048}};
  for (const auto& c : cases) {
    auto r = make({}, c.rate);
    EXPECT_EQ(r->latency(), c.frame) << c.rate;
    EXPECT_EQ(r->hop(), c.frame / 4) << c.rate;
    EXPECT_EQ(r->tap()->load(1), c.rate / 2) << c.rate;
    EXPECT_EQ(r->tap()->load(2), float(c.frame)) << c.rate;
    EXPECT_FLOAT_EQ(r->tap()->hist_rate(), c.rate / float(c.frame / 4)) << c.rate;
  }
  Resonance fresh;
  EXPECT_EQ(fresh.latency(), 1024u);
  EXPECT_EQ(fresh.tap()->load(1), 24000.0f);
  EXPECT_EQ(fresh.tap()->load(2), 1024.0f);
}

TEST(Resonance, WithoutACutTheInputComesBackOneFrameLate) {
  const struct {
    const char* what;
    ParamMap p;
    float rate;
    float gain;
  } cases[] = {
      {"mix 0 with trim", params({{"mix", 0}, {"output_db", -6}, {"depth_db", 24}, {"selectivity", 0}}), 48000,
       0.50118721f},
      {"mix 0 mid/side", params({{"mix", 0}, {"stereo", 1}, {"output_db", 3}}), 48000, 1.4125376f},
      {"depth 0", params({{"depth_db", 0}, {"selectivity", 0}, {"sharpness", 0}}), 48000, 1.0f},
      {"mix 0 at 96 kHz", params({{"mix", 0}}), 96000, 1.0f},
  };
  for (const auto& c : cases) {
    auto r = make(c.p, c.rate);
    const Stereo in = resonant(24000);
    const Stereo out = run(*r, in);
    const size_t n = r->latency();
    EXPECT_LT(off_delayed(out.l, in.l, n, c.gain), 1e-6) << c.what;
    EXPECT_LT(off_delayed(out.r, in.r, n, c.gain), 1e-6) << c.what;
    EXPECT_LT(ts::peak(out.l, 0, n), 1e-6) << c.what << ": the first frame's output is silent";
  }
}

TEST(Resonance, DeltaPlaysOnlyWhatIsCut) {
  // Nothing cut: silence.
  {
    auto r = make(params({{"depth_db", 0}, {"delta", 1}}));
    EXPECT_EQ(ts::peak(run(*r, resonant(24000)).l), 0.0);
  }
  // A cut: the result and what it removed add up to the delayed input.
  auto cut = make(params({{"depth_db", 12}}));
  auto removed = make(params({{"depth_db", 12}, {"delta", 1}}));
  const Stereo in = resonant(48000);
  const Stereo a = run(*cut, in), b = run(*removed, in);
  for (size_t i = 1024; i < in.size(); ++i) ASSERT_NEAR(a.l[i] + b.l[i], in.l[i - 1024], 1e-5) << i;
  EXPECT_GT(ts::rms(b.l, 24000), 0.05) << "the resonance is in the delta";
}

TEST(Resonance, MidOnlyAndSideOnlyLeaveTheOtherUntouched) {
  Stereo in = resonant(48000);
  // A resonance in the side as well.
  const auto tone = ts::sine(5000, 48000, in.size(), 0.3);
  for (size_t i = 0; i < in.size(); ++i) {
    in.l[i] += tone[i];
    in.r[i] -= tone[i];
  }
  const auto in_mid = mid(in), in_side = side(in);
  const struct {
    double mode;
    bool delta;
  } cases[] = {{2, false}, {2, true}, {3, false}, {3, true}};
  for (const auto& c : cases) {
    auto r = make(params({{"stereo", c.mode}, {"delta", c.delta ? 1.0 : 0.0}, {"depth_db", 12}}));
    const Stereo out = run(*r, in);
    const bool mid_only = c.mode == 2;
    const auto kept = mid_only ? side(out) : mid(out), worked = mid_only ? mid(out) : side(out);
    const auto& kept_in = mid_only ? in_side : in_mid;
    const auto& worked_in = mid_only ? in_mid : in_side;
    if (c.delta) {
      EXPECT_LT(ts::peak(kept), 1e-6) << c.mode << ": the untouched signal is not in the delta";
      EXPECT_GT(ts::rms(worked, 24000), 0.02) << c.mode;
    } else {
      EXPECT_LT(off_delayed(kept, kept_in, 1024), 1e-6) << c.mode;
      EXPECT_GT(off_delayed(worked, worked_in, 1024), 0.05) << c.mode << ": the processed signal is not cut";
    }
  }
}

TEST(Resonance, AReversedFocusRangeWorksTheRightWayRound) {
  auto a = make(params({{"low_hz", 1000}, {"high_hz", 5000}, {"depth_db", 12}}));
  auto b = make(params({{"low_hz", 5000}, {"high_hz", 1000}, {"depth_db", 12}}));
  const Stereo in = resonant(30000);
  const Stereo ya = run(*a, in), yb = run(*b, in);
  EXPECT_EQ(ya.l, yb.l);
  EXPECT_EQ(ya.r, yb.r);
  for (size_t k = 0; k < 513; ++k) ASSERT_EQ(a->focus_weight(k), b->focus_weight(k)) << k;
}

TEST(Resonance, TablesOfNotchesSmoothingAndFocus) {
  EXPECT_NEAR(Resonance::notch_factor(1.0f), 0.0140, 5e-5);
  EXPECT_NEAR(Resonance::notch_factor(0.6f), 0.102, 5e-4);
  EXPECT_NEAR(Resonance::notch_factor(0.0f), 0.248, 5e-4);
  auto r = make({});
  EXPECT_EQ(r->notch_half_width(64), 7);
  EXPECT_EQ(r->notch_half_width(128), 13);
  EXPECT_EQ(r->notch_half_width(0), 1) << "at least one bin";
  auto wide = make(params({{"sharpness", 0}}), 96000);
  EXPECT_EQ(wide->notch_half_width(1024), 160) << "at most 160 bins";
  EXPECT_EQ(wide->smoothing_half_width(5), 4);
  EXPECT_EQ(wide->smoothing_half_width(64), 27);
  EXPECT_EQ(wide->smoothing_half_width(1000), 400);
  // Bin 64 is 3000 Hz at 48 kHz: the focus weight there with low_hz on it, a sixth and a third of
  // an octave above it.
  const struct {
    double octaves;
    float weight;
  } edges[] = {{0.0, 1.0f}, {1.0 / 6.0, 0.5f}, {1.0 / 3.0, 0.0f}};
  for (const auto& e : edges) {
    auto f = make(params({{"low_hz", 3000.0 * std::exp2(e.octaves)}}));
    EXPECT_NEAR(f->focus_weight(64), e.weight, 1e-4) << e.octaves;
  }
  auto top = make(params({{"high_hz", 3000.0 / std::exp2(1.0 / 6.0)}}));
  EXPECT_NEAR(top->focus_weight(64), 0.5f, 1e-4);
  // The display bands run from 20 Hz to Nyquist, each at least one bin.
  EXPECT_EQ(r->band(0).first, 0);
  EXPECT_EQ(r->band(127).second, 512);
  for (int i = 0; i < Resonance::kBands; ++i) EXPECT_LE(r->band(i).first, r->band(i).second) << i;
}

TEST(Resonance, ASteadySineIsCutByTheDepthAtTheAttackRateAndLetGo) {
  // 6 kHz is bin 128 at 48 kHz; -6 dBFS. The power settles with the cut off first. After a reset
  // a frame ends every 256 frames, so every 256-frame block from here on ends with one.
  auto r = make(params({{"depth_db", 0}}));
  const size_t pre = 256 * 188, n = 48000;
  Stereo s = ts::both(ts::sine(6000, 48000, pre + 3 * n, 0.5));
  auto play = [&](size_t from, size_t frames) {
    testing_support::process_blocks(*r, s.l.data() + from, s.r.data() + from, frames, 256);
  };
  play(0, pre);
  r->set_params(defaults_with("resonance", params({{"depth_db", 10}})));
  // The largest cut approaches 10 dB by 66 % of what is left each frame (5 ms at 187.5 frames
  // per second).
  const double a = 1.0 - std::exp(-1.0 / (0.005 * 187.5));
  EXPECT_NEAR(a, 0.656, 1e-3);
  for (int f = 1; f <= 6; ++f) {
    play(pre + 256 * size_t(f - 1), 256);
    EXPECT_NEAR(r->tap()->load(0), 10.0 * (1.0 - std::pow(1.0 - a, f)), 0.05) << "frame " << f;
  }
  play(pre + 1536, 3 * n - 1536);
  const double level = ts::to_db(std::sqrt(2.0) * ts::rms(s.l, pre + 2 * n, pre + 3 * n));
  EXPECT_NEAR(level, -16.0, 0.3);
  // Silence: the cut stays while the sine's smoothed power (40 ms) still stands out of the
  // spectrum, and once it no longer does falls by the release coefficient per frame (120 ms).
  const double rel = 1.0 - std::exp(-1.0 / (0.12 * 187.5));
  std::vector<float> zl(256), zr(256), cuts;
  for (int f = 0; f < 187 * 5; ++f) {
    std::fill(zl.begin(), zl.end(), 0.0f);
    std::fill(zr.begin(), zr.end(), 0.0f);
    r->process(zl.data(), zr.data(), 256, {});
    cuts.push_back(r->tap()->load(0));
  }
  EXPECT_EQ(cuts.back(), 0.0f) << "let go within 5 s";
  size_t falling = 0;
  for (size_t f = 1; f < cuts.size(); ++f)
    if (cuts[f] > 0.1f && cuts[f] < cuts[f - 1] && cuts[f - 1] < 5.0f) {
      EXPECT_NEAR(cuts[f] / cuts[f - 1], 1.0 - rel, 2e-3) << f;
      ++falling;
    }
  EXPECT_GT(falling, 20u);
}

TEST(Resonance, TheTapHoldsSignalsAndOneCutProfilePerFrame) {
  auto r = make(params({{"depth_db", 12}}));
  const Stereo in = resonant(256 * 40);
  run(*r, in, 100);
  const auto& tap = *r->tap();
  EXPECT_EQ(tap.ring(0)->written(), in.size());
  EXPECT_EQ(tap.ring(1)->written(), in.size());
  EXPECT_EQ(tap.ring(2)->written(), 40u * Resonance::kBands);
  EXPECT_EQ(tap.load(3), 1.0f);
  EXPECT_GT(tap.load(0), 6.0f);
  // The bands cover every bin: the profile's largest value is the frame's largest cut.
  const auto profile = testing_support::ring_values(tap, 2);
  const std::vector<float> last(profile.end() - Resonance::kBands, profile.end());
  EXPECT_FLOAT_EQ(*std::max_element(last.begin(), last.end()), tap.load(0));
  EXPECT_EQ(tap.ring(0)->at(in.size() - 1), (in.l.back() + in.r.back()) / 2.0f);
}

TEST(Resonance, BlockSizesDoNotChangeTheOutput) {
  for (double mode : {0.0, 1.0}) {
    const ParamMap p = params({{"depth_db", 12}, {"stereo", mode}, {"selectivity", 0.2}});
    auto a = make(p), b = make(p), c = make(p);
    const Stereo in = resonant(20000);
    const Stereo ya = run(*a, in, 1), yb = run(*b, in, 16), yc = run(*c, in, 1024);
    EXPECT_EQ(ya.l, yb.l) << mode;
    EXPECT_EQ(ya.r, yb.r) << mode;
    EXPECT_EQ(ya.l, yc.l) << mode;
    EXPECT_EQ(ya.r, yc.r) << mode;
  }
}

}  // namespace
