#include "engine/dsp/builtin/limiter.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/dot_across.h"
#include "engine/dsp/common/vector_clones.h"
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
  for (auto& h : history_) std::fill(std::begin(h), std::end(h), 0.0f);
  gain_min_.clear();
  gain_ = 1.0f;
  pos_ = 0;
  input_gain_.jump();
  loudness_.clear();
}

void Limiter::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  if (look_ == 0) return;
  common::ScopedFlushDenormals no_denormals;
  for (uint32_t at = 0; at < frames; at += kChunk)
    process_chunk(left + at, right + at, std::min(kChunk, frames - at));

  auto& t = *traces_.tap();
  t.store(limiter_meter::kReduction, gr_db(gain_));
  t.store(limiter_meter::kPeak, peak_db(loudness_.peak_hold()));
  loudness_.decay_hold(std::pow(10.0f, -float(frames) / sample_rate_));
  t.store(limiter_meter::kMomentary, loudness_.momentary());
  t.store(limiter_meter::kShortTerm, loudness_.short_term());
  t.store(limiter_meter::kPeakMax, peak_db(loudness_.peak_max()));
}

KST_VECTOR_CLONES void Limiter::process_chunk(float* left, float* right, uint32_t n) {
  constexpr int kTail = kHistory - 1;
  float* xl = history_[0] + kTail;
  float* xr = history_[1] + kTail;

  // The input gain, per sample only while it glides (a settled glide returns its value as is).
  if (input_gain_.settled()) {
    const float in_gain = input_gain_.value;
    for (uint32_t i = 0; i < n; ++i) {
      xl[i] = left[i] * in_gain;
      xr[i] = right[i] * in_gain;
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      const float in_gain = input_gain_.tick();
      xl[i] = left[i] * in_gain;
      xr[i] = right[i] * in_gain;
    }
  }

  // Detector: the two sample peaks and three interpolated points per channel between the
  // window's positions 5 and 6, each with a fixed 2 % margin. Every sum runs in tap order from
  // zero, across the chunk's samples at once.
  alignas(32) float in_peak[kChunk], p[kChunk], acc[kChunk], target[kChunk];
  for (uint32_t i = 0; i < n; ++i) in_peak[i] = p[i] = common::max_of(std::fabs(xl[i]), std::fabs(xr[i]));
  for (int c = 0; c < 2; ++c) {
    const float* h = history_[c];
    for (int j = 0; j < kPhases; ++j) {
      common::dot_across<kHistory>(table_[size_t(j)].data(), h, acc, n);
      for (uint32_t i = 0; i < n; ++i) p[i] = common::max_of(p[i], kMargin * std::fabs(acc[i]));
    }
  }
  const float ceiling = ceiling_;
  for (uint32_t i = 0; i < n; ++i) target[i] = p[i] > ceiling ? ceiling / p[i] : 1.0f;

  // The gain follower and the delay line, sample by sample.
  const float attack = std::exp(-1.0f / (sample_rate_ * 0.0012f));
  const float release = release_;
  float* dl_line = delay_[0].data();
  float* dr_line = delay_[1].data();
  alignas(32) float applied[kChunk];
  float g = gain_;
  uint32_t pos = pos_;
  for (uint32_t i = 0; i < n; ++i) {
    // The window holds exactly the targets of the samples now waiting in the delay lines.
    const float m = std::min(1.0f, gain_min_.push(target[i]));
    const float a = m < g ? attack : release;
    g = m + a * (g - m);

    const float dl = dl_line[pos];
    const float dr = dr_line[pos];
    dl_line[pos] = xl[i];
    dr_line[pos] = xr[i];
    pos = pos + 1 == look_ ? 0 : pos + 1;

    const float gain = std::min(g, m);
    applied[i] = gain;
    left[i] = std::clamp(gain * dl, -ceiling, ceiling);
    right[i] = std::clamp(gain * dr, -ceiling, ceiling);
  }
  gain_ = g;
  pos_ = pos;

  // Meters: the traces take each stretch of a period at once, the loudness meter the chunk.
  alignas(32) float out_peak[kChunk], gr[kChunk];
  for (uint32_t i = 0; i < n; ++i) {
    out_peak[i] = common::max_of(std::fabs(left[i]), std::fabs(right[i]));
    gr[i] = -common::amp_to_db(applied[i]);
  }
  traces_.push_span(limiter_trace::kInput, in_peak, n);
  traces_.push_span(limiter_trace::kOutput, out_peak, n);
  traces_.push_span(limiter_trace::kReduction, gr, n);
  loudness_.push_block(left, right, n);

  // The newest 11 inputs become the next chunk's history.
  for (int c = 0; c < 2; ++c)
    std::copy_n(history_[c] + n, kTail, history_[c]);
}

}  // namespace dsp::builtin
