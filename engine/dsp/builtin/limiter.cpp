#include "engine/dsp/builtin/limiter.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/one_pole.h"

namespace dsp::builtin {

namespace {
constexpr float kGlideSeconds = 0.02f;
constexpr float kMargin = 1.02f;  // fixed allowance on the interpolated peaks

float gr_db(float gain) { return -20.0f * std::log10(std::max(gain, 0.000000001f)); }
float peak_db(float amp) { return 20.0f * std::log10(std::max(amp, 0.000000001f)); }
}  // namespace

Limiter::Table Limiter::make_table() {
  Table t{};
  for (int j = 0; j < kPhases; ++j) {
    const double d = 5.0 + 0.25 * (j + 1);
    for (int k = 0; k < kHistory; ++k) {
      const double x = M_PI * (k - d);
      t[j][k] = float(std::sin(x) / x * (0.5 + 0.5 * std::cos(x / 6.5)));
    }
  }
  return t;
}

Limiter::Limiter() : table_(make_table()) {
  // Like every processor it runs at 48000 Hz until prepared, so the lines exist from the start.
  for (auto& d : delay_) d.assign(look_, 0.0f);
  gain_min_.resize(look_);
  input_gain_.value = input_gain_.target = 1.0f;
  input_gain_.step = common::Smoother::step_for(kGlideSeconds, sample_rate_);
}

void Limiter::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  const float samples = sample_rate * 0.005f;
  look_ = samples >= 1.0f ? uint32_t(samples) : 0u;
  for (auto& d : delay_) d.assign(look_, 0.0f);
  gain_min_.resize(look_);
  for (auto& h : history_) std::fill(std::begin(h), std::end(h), 0.0f);
  pos_ = 0;
  gain_ = 1.0f;
  input_gain_.step = common::Smoother::step_for(kGlideSeconds, sample_rate);
  gain_placed_ = false;
  traces_.prepare(sample_rate);
  loudness_.prepare(sample_rate);
}

void Limiter::set_params(const ParamMap& map) {
  const auto& R = kLimiterParams;
  const float gain_db = float(param_or(map, R[0].name, R[0].def));
  const float ceiling_db = float(param_or(map, R[1].name, R[1].def));
  const float release_ms = float(param_or(map, R[2].name, R[2].def));
  input_gain_.target = std::pow(10.0f, gain_db / 20.0f);
  ceiling_ = std::pow(10.0f, ceiling_db / 20.0f);
  release_ = common::lag_coef_ms(release_ms, sample_rate_);
  if (!gain_placed_) {
    input_gain_.jump();
    gain_placed_ = true;
  }
}

void Limiter::reset() {
  for (auto& d : delay_) std::fill(d.begin(), d.end(), 0.0f);
  gain_min_.clear();
  // The true-peak estimate reads the last twelve input samples: kept, they would make the first
  // samples after a reset duck for a passage that is gone.
  for (auto& h : history_) std::fill(std::begin(h), std::end(h), 0.0f);
  gain_ = 1.0f;
  pos_ = 0;
  input_gain_.jump();
  loudness_.clear();
}

void Limiter::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  if (look_ == 0) return;
  common::ScopedFlushDenormals no_denormals;
  const float attack = std::exp(-1.0f / (sample_rate_ * 0.0012f));
  const float release = release_;
  const float ceiling = ceiling_;
  float* dl_line = delay_[0].data();
  float* dr_line = delay_[1].data();
  float g = gain_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float in_gain = input_gain_.tick();
    const float xl = left[i] * in_gain;
    const float xr = right[i] * in_gain;

    // Detector: the two sample peaks and three interpolated points per channel between the
    // history's positions 5 and 6, each with a fixed 2 % margin.
    float p = std::max(std::fabs(xl), std::fabs(xr));
    for (int c = 0; c < 2; ++c) {
      float* h = history_[c];
      for (int k = 0; k + 1 < kHistory; ++k) h[k] = h[k + 1];
      h[kHistory - 1] = c == 0 ? xl : xr;
    }
    // Six independent sums, each in tap order, advanced together so that they overlap in the
    // pipeline instead of waiting on one another.
    float acc[2][kPhases] = {};
    for (int k = 0; k < kHistory; ++k)
      for (int c = 0; c < 2; ++c)
        for (int j = 0; j < kPhases; ++j) acc[c][j] += table_[j][k] * history_[c][k];
    for (int c = 0; c < 2; ++c)
      for (int j = 0; j < kPhases; ++j) p = std::max(p, kMargin * std::fabs(acc[c][j]));
    const float target = p > ceiling ? ceiling / p : 1.0f;

    // The window holds exactly the targets of the samples now waiting in the delay lines.
    const float m = std::min(1.0f, gain_min_.push(target));
    const float a = m < g ? attack : release;
    g = m + a * (g - m);

    const float dl = dl_line[pos_];
    const float dr = dr_line[pos_];
    dl_line[pos_] = xl;
    dr_line[pos_] = xr;
    pos_ = pos_ + 1 == look_ ? 0 : pos_ + 1;

    const float applied = std::min(g, m);
    const float ol = std::clamp(applied * dl, -ceiling, ceiling);
    const float orr = std::clamp(applied * dr, -ceiling, ceiling);
    left[i] = ol;
    right[i] = orr;

    traces_.push(0, std::max(std::fabs(xl), std::fabs(xr)));
    traces_.push(1, std::max(std::fabs(ol), std::fabs(orr)));
    traces_.push(2, -common::amp_to_db(applied));
    loudness_.push(ol, orr);
  }
  gain_ = g;

  auto& t = *traces_.tap();
  t.store(0, gr_db(g));
  t.store(1, peak_db(loudness_.peak_hold()));
  loudness_.decay_hold(std::pow(10.0f, -float(frames) / sample_rate_));
  t.store(2, loudness_.momentary());
  t.store(3, loudness_.short_term());
  t.store(4, peak_db(loudness_.peak_max()));
}

}  // namespace dsp::builtin
