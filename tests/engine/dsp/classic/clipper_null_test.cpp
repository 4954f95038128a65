// The clipper's audio against the sample-by-sample form it was first written in (kept below as
// the reference: full 33-tap sub-filters and the whole 129-tap decimator as eight-way float dot
// products per sample, the library tanh): the chunked, vectorised evaluation must null against it below -120 dBFS for
// soft and hard curves, glides of every control, delta mode and any block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/dsp/classic/clipper.h"
#include "engine/dsp/classic/clipper_fir.h"
#include "engine/dsp/common/one_pole.h"
#include "tests/support/signals.h"

namespace {

using dsp::classic::kClipPhaseTaps;
using dsp::classic::kClipTaps;

// The eight-way float dot product the sample-by-sample form used.
template <int N>
float dot(const float* a, const float* b) {
  // The order of the additions is part of the reference, since float sums depend on grouping. For
  // 33 taps, 32 go through the eight lanes and the last one through `t`; for 129 taps it is 128
  // and one.
  float s[8] = {};
  int i = 0;
  for (; i + 8 <= N; i += 8)
    for (int k = 0; k < 8; ++k) s[k] += a[i + k] * b[i + k];
  float t = 0.0f;
  for (; i < N; ++i) t += a[i] * b[i];
  return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7])) + t;
}

struct Settings {
  double input_db, output_db, ceiling_db, shape, delta;
};

// Runs each sample through input gain, fourfold oversampling, the clip curve, decimation and a
// look-ahead gain stage, then applies delta and output trim. The two linear-phase filters delay by
// 16 samples each and the look-ahead by another 16, which gives the 48 samples used to line up the
// dry signal.
class Reference {
 public:
  Reference(float rate, const Settings& s) : proto_(dsp::classic::clipper_prototype()) {
    for (int p = 0; p < 4; ++p)
      for (int j = 0; j < kClipPhaseTaps; ++j) {
        const int m = 4 * j + p;
        // Taps are stored backwards so that a plain dot product with an oldest-first window is a
        // convolution. The factor 4 restores the level lost by spreading the input over four
        // phases. Phases 1 to 3 have only 32 real taps; for p = 1 and j = 32, m is 129, so that
        // slot stays zero.
        phase_[size_t(p)][size_t(kClipPhaseTaps - 1 - j)] = m < kClipTaps ? 4.0f * proto_[size_t(m)] : 0.0f;
      }
    const float step = dsp::common::Smoother::step_for(0.02f, rate);
    for (auto* g : {&gi_, &go_, &c_, &s_, &d_}) g->step = step;
    recovery_ = dsp::common::lag_coef_s(0.005f, rate);
    needed_.fill(1.0f);
    // The gain history must start at unity: with zeros the 17-point average would begin at 1/17
    // and fade the output in.
    smoothed_.fill(1.0f);
    set(s);
    for (auto* g : {&gi_, &go_, &c_, &s_, &d_}) g->jump();
  }
  void set(const Settings& s) {
    gi_.target = std::pow(10.0f, float(s.input_db) / 20.0f);
    go_.target = std::pow(10.0f, float(s.output_db) / 20.0f);
    c_.target = std::pow(10.0f, std::min(float(s.ceiling_db), 0.0f) / 20.0f);
    s_.target = std::clamp(float(s.shape), 0.0f, 1.0f);
    d_.target = s.delta > 0.5 ? 1.0f : 0.0f;
  }
  void process(float* left, float* right, uint32_t frames) {
    float* io[2] = {left, right};
    for (uint32_t n = 0; n < frames; ++n) {
      const float gi = gi_.tick(), go = go_.tick(), c = c_.tick(), s = s_.tick(), dmix = d_.tick();
      const float knee = c * s, start = c - knee;
      // A vanishing knee takes the plain minimum, which also avoids dividing by it in the soft
      // branch.
      const bool hard = knee < 0.000001f;
      in_pos_ = (in_pos_ + 1) & 63;
      float y[2];
      for (int ch = 0; ch < 2; ++ch) {
        Channel& st = ch_[ch];
        const float d = gi * io[ch][n];
        // Each input is written twice, 64 apart, so the 33-sample window ending at the newest copy
        // is contiguous without wrapping.
        st.in[size_t(in_pos_)] = st.in[size_t(in_pos_ + 64)] = st.dry[size_t(in_pos_)] = d;
        const float* win = st.in.data() + in_pos_ + 64 - (kClipPhaseTaps - 1);
        float* o = st.over.data() + over_pos_;
        for (int p = 0; p < 4; ++p) {
          const float v = dot<kClipPhaseTaps>(phase_[size_t(p)].data(), win);
          const float a = std::fabs(v);
          // Samples up to `start` pass unchanged, and the tanh joins them with slope 1. With c = 1
          // and s = 0.3 the knee starts at 0.7 and an input of 1.0 gives 0.7 + 0.3 x tanh(1),
          // about 0.93.
          float cl = hard ? std::min(a, c) : a <= start ? a : std::min(start + knee * std::tanh((a - start) / knee), c);
          o[p] = o[p + 256] = std::copysign(cl, v);
        }
        // The window ends on phase 0 of this frame; the other three phases just written are first
        // used on the next frame.
        const float* ow = st.over.data() + over_pos_ + 256 - (kClipTaps - 1);
        const float yv = dot<kClipTaps>(proto_.data(), ow);
        y[ch] = std::fabs(yv) < 1e-20f ? 0.0f : yv;
      }
      over_pos_ = (over_pos_ + 4) & 255;
      ahead_pos_ = (ahead_pos_ + 1) & 31;
      // One gain serves both channels, set by the louder, so limiting does not shift the stereo
      // balance.
      const float q = std::max(std::fabs(y[0]), std::fabs(y[1]));
      needed_[size_t(ahead_pos_)] = q > c ? c / q : 1.0f;
      float gmin = 1.0f;
      for (int k = 0; k < 17; ++k) gmin = std::min(gmin, needed_[size_t((ahead_pos_ - k) & 31)]);
      // The gain drops at once but recovers gradually, so it does not exceed the windowed minimum.
      gain_ = gmin < gain_ ? gmin : gmin + recovery_ * (gain_ - gmin);
      smoothed_[size_t(ahead_pos_)] = gain_;
      float gsum = 0.0f;
      for (int k = 0; k < 17; ++k) gsum += smoothed_[size_t((ahead_pos_ - k) & 31)];
      // A peak stays in the minimum for 17 samples, so by the time it leaves the 16-sample delay
      // each averaged gain is at or below what it needed. With c = 1, a peak of 1.25 needs 0.8.
      // The clamp below then has only rounding left to catch.
      const float g = gsum / 17.0f;
      for (int ch = 0; ch < 2; ++ch) {
        Channel& st = ch_[ch];
        st.ahead[size_t(ahead_pos_)] = y[ch];
        const float w = std::clamp(g * st.ahead[size_t((ahead_pos_ - 16) & 31)], -c, c);
        const float dry = st.dry[size_t((in_pos_ - 48) & 63)];
        // Delta 0 leaves w and delta 1 gives dry - w; values between occur only while the switch
        // glides.
        io[ch][n] = go * (w + dmix * (dry - 2.0f * w));
      }
    }
  }

 private:
  struct Channel {
    std::array<float, 128> in{};
    std::array<float, 512> over{};
    std::array<float, 64> dry{};
    std::array<float, 32> ahead{};
  };
  std::array<float, kClipTaps> proto_;
  std::array<std::array<float, kClipPhaseTaps>, 4> phase_{};
  Channel ch_[2];
  int in_pos_ = 0, over_pos_ = 0, ahead_pos_ = 0;
  std::array<float, 32> needed_{}, smoothed_{};
  float gain_ = 1.0f, recovery_ = 0.99f;
  dsp::common::Smoother gi_, go_, c_, s_, d_;
};

dsp::ParamMap map_of(const Settings& s) {
  return {{"input_db", s.input_db}, {"output_db", s.output_db}, {"ceiling_db", s.ceiling_db}, {"shape", s.shape},
          {"delta", s.delta}};
}

TEST(ClipperNull, MatchesTheSampleBySampleFormBelowMinus120Db) {
  struct Case {
    float rate;
    Settings a, b;  // b takes over halfway and glides in
    uint32_t block;
  };
  const Case cases[] = {
      {48000, {12, 0, -1, 0.3, 0}, {12, 0, -1, 0.3, 0}, 1024},   // soft, steady
      {48000, {12, 0, -1, 0.0, 0}, {12, 0, -1, 0.0, 0}, 256},    // hard, steady
      {48000, {18, -3, -3, 1.0, 0}, {6, 2, -0.5, 0.0, 0}, 37},   // every control glides, soft into hard
      {44100, {6, 0, -6, 0.0, 0}, {20, 0, -1, 0.6, 1}, 1},       // hard into soft, into delta
      {96000, {24, -6, -2, 0.5, 1}, {24, -6, -2, 0.5, 1}, 4000}, // delta, long blocks
  };
  for (const Case& c : cases) {
    const size_t frames = size_t(c.rate) / 2;
    std::vector<float> l = testing_support::noise(frames, 21, 0.5), r = testing_support::noise(frames, 22, 0.5);
    // At 48 kHz this tone is 10080 Hz, so the third harmonic made by clipping falls at 30240 Hz,
    // above the output's Nyquist frequency, and exercises the decimation filter.
    const auto s = testing_support::sine(0.21 * c.rate, c.rate, frames, 0.9, 0.4);
    for (size_t i = frames / 4; i < frames / 3; ++i) r[i] = s[i];
    std::vector<float> rl = l, rr = r;

    dsp::classic::Clipper dev;
    dev.prepare(c.block, c.rate);
    dev.set_params(map_of(c.a));
    Reference ref(c.rate, c.a);
    for (size_t at = 0; at < frames; at += c.block) {
      // True for exactly one block, the one containing the midpoint; both sides switch at its
      // start, before it is processed.
      if (at <= frames / 2 && at + c.block > frames / 2) {
        dev.set_params(map_of(c.b));
        ref.set(c.b);
      }
      const uint32_t n = uint32_t(std::min<size_t>(c.block, frames - at));
      dev.process(l.data() + at, r.data() + at, n, dsp::ProcessCtx{});
      ref.process(rl.data() + at, rr.data() + at, n);
    }
    double worst = 0.0;
    for (size_t i = 0; i < frames; ++i)
      worst = std::max({worst, double(std::fabs(l[i] - rl[i])), double(std::fabs(r[i] - rr[i]))});
    EXPECT_LT(worst, 1e-6) << c.rate << " Hz, block " << c.block;
    // Two silent outputs would also null, so the level is checked separately.
    EXPECT_GT(testing_support::peak(l), 0.1) << "the clipper played";
  }
}

}  // namespace
