#include "engine/dsp/color/bassenh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/common/flush.h"
#include "engine/dsp/common/select.h"

namespace dsp::color::bassenh {

namespace {

constexpr float kQ = 0.70710677f;  // alpha = sin(w) / 1.4142135

}  // namespace

BassEnh::BassEnh() : last_(std::numeric_limits<float>::quiet_NaN()) {}

void BassEnh::set_freq(float f) {
  // Biquad::set limits every design frequency to 10 Hz .. 0.49 x rate, in that order, so any
  // positive rate gives defined sections.
  for (int ch = 0; ch < 2; ++ch)
    for (int s = 0; s < 2; ++s) {
      lo_[ch][s].set(FilterKind::LowPass, sr_, f, kQ, 0.0f);
      hi_[ch][s].set(FilterKind::HighPass, sr_, f, kQ, 0.0f);
    }
  for (int s = 0; s < 2; ++s) {
    hhp_[s].set(FilterKind::HighPass, sr_, f, kQ, 0.0f);
    hlp_[s].set(FilterKind::LowPass, sr_, 6.0f * f, kQ, 0.0f);
  }
  release_ = std::exp(-1.0f / (0.06f * sr_));
}

void BassEnh::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  xover_.coefficient = ParamSmoother::coefficient_for(0.03f, sample_rate / float(kChunk));
  amount_.coefficient = bass_.coefficient = out_.coefficient = ParamSmoother::coefficient_for(0.02f, sample_rate);
  last_ = std::numeric_limits<float>::quiet_NaN();
  set_freq(xover_.value > 0.0f ? xover_.value : 100.0f);
  traces_.prepare(sample_rate);
}

void BassEnh::set_params(const ParamMap& map) {
  // The device takes 20..400 Hz, wider than the row's 40..250.
  xover_.set_target(std::clamp(float(param_or(map, "freq", 100.0)), 20.0f, 400.0f));
  amount_.set_target(std::clamp(float(param_or(map, "harmonics", 0.5)), 0.0f, 1.0f));
  bass_.set_target(std::pow(10.0f, float(param_or(map, "bass_db", 0.0)) / 20.0f));
  out_.set_target(std::pow(10.0f, float(param_or(map, "output_db", 0.0)) / 20.0f));
}

void BassEnh::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  tap::TapRing& in_ring = *traces_.tap()->rings[trace::kInput];
  tap::TapRing& out_ring = *traces_.tap()->rings[trace::kOutput];
  tap::TapRing& h_ring = *traces_.tap()->rings[trace::kHarmonics];
  float h_peak = 0.0f, o_peak = 0.0f;
  float env = env_;
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const float f = xover_.step();
    if (std::isnan(last_) || std::fabs(f - last_) > 0.01f) {
      last_ = f;
      set_freq(f);
    }
    const float rel = release_;
    const uint32_t end = std::min(frames, at + kChunk);
    for (uint32_t i = at; i < end; ++i) {
      const float a = amount_.step(), b = bass_.step(), o = out_.step();
      const float xl = left[i], xr = right[i];
      // The 1e-20 offset keeps the sections out of subnormal numbers; the low-passes pass it as
      // a constant, which is taken off again so that silence can end in exact zeros.
      const float low_l = lo_[0][1].tick(lo_[0][0].tick(xl + 1e-20f)) - 1e-20f;
      const float high_l = hi_[0][1].tick(hi_[0][0].tick(xl + 1e-20f));
      const float low_r = lo_[1][1].tick(lo_[1][0].tick(xr + 1e-20f)) - 1e-20f;
      const float high_r = hi_[1][1].tick(hi_[1][0].tick(xr + 1e-20f));
      const float m = (low_l + low_r) * 0.5f;
      const float am = std::fabs(m);
      env = common::select(am > env, am, am + rel * (env - am));
      const float x = std::clamp(m / common::max_of(env, 1e-6f), -1.0f, 1.0f);
      const float s = x * x;
      const float poly = env * (0.9f * (2.0f * s - 1.0f) + 0.55f * x * (4.0f * s - 3.0f) +
                                0.25f * (8.0f * s * s - 8.0f * s + 1.0f)) + 1e-20f;
      const float generated = common::select(env > 1e-5f, poly, 1e-20f);
      // What the high-passes leave of the constant 1e-20 once nothing is generated is rounding
      // residue far below 1e-20: flushed, the harmonics ring reads exact zeros.
      const float added =
          common::flush(hlp_[1].tick(hlp_[0].tick(hhp_[1].tick(hhp_[0].tick(generated)))) * a * 1.3f);
      in_ring.push((xl + xr) * 0.5f);
      // Below 1e-20 the output is exact silence.
      const float yl = common::flush(o * (added + b * low_l + high_l));
      const float yr = common::flush(o * (added + high_r + b * low_r));
      left[i] = yl;
      right[i] = yr;
      out_ring.push((yl + yr) * 0.5f);
      h_ring.push(added);
      h_peak = common::max_of(h_peak, std::fabs(added));
      o_peak = common::max_of(o_peak, common::max_of(std::fabs(yl), std::fabs(yr)));
    }
  }
  env_ = env;
  traces_.tap()->store(meter::kEnvelope, env);
  traces_.tap()->store(meter::kHarmonicsPeak, h_peak);
  traces_.tap()->store(meter::kOutputPeak, o_peak);
}

void BassEnh::reset() {
  for (auto& ch : lo_)
    for (Biquad& b : ch) b.clear();
  for (auto& ch : hi_)
    for (Biquad& b : ch) b.clear();
  for (Biquad& b : hhp_) b.clear();
  for (Biquad& b : hlp_) b.clear();
  env_ = 0.0f;
}

}  // namespace dsp::color::bassenh
