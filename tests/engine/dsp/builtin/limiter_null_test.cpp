// The limiter's audio against the sample-by-sample form it was first written in (kept below as
// the reference): the chunked, vectorised evaluation must null against it below -120 dBFS for
// every setting, block size, rate and input gain glide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dsp/builtin/limiter.h"
#include "engine/dsp/builtin/sliding_min.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/one_pole.h"
#include "tests/support/signals.h"

namespace {

using dsp::builtin::Limiter;

// The limiter's audio path one sample at a time: input gain glide, detector over the 12-sample
// history (both sample peaks and three interpolated points per channel with a 2 % margin),
// sliding minimum over the look-ahead, attack/release follower, delay line and final clamp.
class Reference {
 public:
  Reference(float rate, double gain_db, double ceiling_db, double release_ms) : rate_(rate), table_(Limiter::make_table()) {
    look_ = uint32_t(rate * 0.005f);
    for (auto& d : delay_) d.assign(look_, 0.0f);
    min_.resize(look_);
    in_gain_.step = dsp::common::Smoother::step_for(0.02f, rate);
    set(gain_db, ceiling_db, release_ms);
    in_gain_.jump();
  }
  void set(double gain_db, double ceiling_db, double release_ms) {
    in_gain_.target = std::pow(10.0f, float(gain_db) / 20.0f);
    ceiling_ = std::pow(10.0f, float(ceiling_db) / 20.0f);
    release_ = dsp::common::lag_coef_ms(float(release_ms), rate_);
  }
  void process(float* left, float* right, uint32_t frames) {
    dsp::common::ScopedFlushDenormals no_denormals;
    const float attack = std::exp(-1.0f / (rate_ * 0.0012f));
    for (uint32_t i = 0; i < frames; ++i) {
      const float in_gain = in_gain_.tick();
      const float xl = left[i] * in_gain, xr = right[i] * in_gain;
      float p = std::max(std::fabs(xl), std::fabs(xr));
      for (int c = 0; c < 2; ++c) {
        float* h = history_[c];
        for (int k = 0; k + 1 < Limiter::kHistory; ++k) h[k] = h[k + 1];
        h[Limiter::kHistory - 1] = c == 0 ? xl : xr;
      }
      float acc[2][Limiter::kPhases] = {};
      for (int k = 0; k < Limiter::kHistory; ++k)
        for (int c = 0; c < 2; ++c)
          for (int j = 0; j < Limiter::kPhases; ++j) acc[c][j] += table_[j][k] * history_[c][k];
      for (int c = 0; c < 2; ++c)
        for (int j = 0; j < Limiter::kPhases; ++j) p = std::max(p, 1.02f * std::fabs(acc[c][j]));
      const float target = p > ceiling_ ? ceiling_ / p : 1.0f;
      const float m = std::min(1.0f, min_.push(target));
      g_ = m + (m < g_ ? attack : release_) * (g_ - m);
      const float dl = delay_[0][pos_], dr = delay_[1][pos_];
      delay_[0][pos_] = xl;
      delay_[1][pos_] = xr;
      pos_ = pos_ + 1 == look_ ? 0 : pos_ + 1;
      const float applied = std::min(g_, m);
      left[i] = std::clamp(applied * dl, -ceiling_, ceiling_);
      right[i] = std::clamp(applied * dr, -ceiling_, ceiling_);
    }
  }

 private:
  float rate_;
  Limiter::Table table_;
  uint32_t look_ = 0, pos_ = 0;
  std::vector<float> delay_[2];
  dsp::builtin::SlidingMin min_;
  float history_[2][Limiter::kHistory] = {};
  dsp::common::Smoother in_gain_;
  float ceiling_ = 1.0f, release_ = 0.0f, g_ = 1.0f;
};

TEST(LimiterNull, MatchesTheSampleBySampleFormBelowMinus120Db) {
  struct Case {
    float rate;
    double gain_db, ceiling_db, release_ms;
    uint32_t block;
  };
  const Case cases[] = {
      {48000, 12, -1, 120, 1024}, {48000, 24, -3, 50, 37},  {48000, 6, 0, 1000, 1},
      {44100, 18, -1, 10, 4000},  {96000, 12, -1, 120, 256}, {192000, 24, -6, 300, 999},
  };
  for (const Case& c : cases) {
    const size_t frames = size_t(c.rate) / 2;
    std::vector<float> l = testing_support::noise(frames, 11, 0.7), r = testing_support::noise(frames, 12, 0.7);
    // A burst of a near-Nyquist sine in the middle: inter-sample peaks for the detector.
    const auto s = testing_support::sine(0.23 * c.rate, c.rate, frames, 0.8, 0.3);
    for (size_t i = frames / 3; i < frames / 2; ++i) l[i] = s[i];
    std::vector<float> rl = l, rr = r;

    Limiter lim;
    lim.prepare(c.block, c.rate);
    lim.set_params({{"gain_db", c.gain_db}, {"ceiling_db", c.ceiling_db}, {"release_ms", c.release_ms}});
    Reference ref(c.rate, c.gain_db, c.ceiling_db, c.release_ms);
    double worst = 0.0;
    for (size_t at = 0; at < frames; at += c.block) {
      // Halfway the input gain moves by 9 dB and glides there.
      if (at <= frames / 2 && at + c.block > frames / 2) {
        lim.set_params({{"gain_db", c.gain_db - 9}, {"ceiling_db", c.ceiling_db}, {"release_ms", c.release_ms}});
        ref.set(c.gain_db - 9, c.ceiling_db, c.release_ms);
      }
      const uint32_t n = uint32_t(std::min<size_t>(c.block, frames - at));
      lim.process(l.data() + at, r.data() + at, n, dsp::ProcessCtx{});
      ref.process(rl.data() + at, rr.data() + at, n);
    }
    for (size_t i = 0; i < frames; ++i)
      worst = std::max({worst, double(std::fabs(l[i] - rl[i])), double(std::fabs(r[i] - rr[i]))});
    EXPECT_LT(worst, 1e-6) << c.rate << " Hz, block " << c.block;
    EXPECT_GT(testing_support::peak(l), 0.1) << "the limiter played";
  }
}

}  // namespace
