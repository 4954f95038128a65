/*
 * Turns each left/right pair into mid and side, filters and scales the side, and writes the result
 * back in place. set_params derives filter coefficients and glide targets from the stored sample
 * rate, so a new rate given to prepare reaches the filters only with the next set_params. process
 * picks the run variant once per block; run carries filter, glide and statistics states from block
 * to block, and process then stores the meters from them.
 */
#include "engine/dsp/more/imager.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/one_pole.h"

namespace dsp::more {

namespace {
constexpr float kGlideSeconds = 0.02f;
}  // namespace

Imager::Imager() {
  width_.value = width_.target = 1.0f;
  gain_.value = gain_.target = 1.0f;
  width_.step = gain_.step = common::Smoother::step_for(kGlideSeconds, sample_rate_);
}

void Imager::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  traces_.prepare(sample_rate);
  width_.step = gain_.step = common::Smoother::step_for(kGlideSeconds, sample_rate);
  glides_placed_ = false;
}

void Imager::set_params(const ParamMap& map) {
  const auto& R = kImagerParams;
  const float sr = sample_rate_;
  width_.target = float(param_or(map, R[0].name, 1.0));
  const float m = float(param_or(map, R[1].name, 0.0));
  // Values under 20 Hz, the default 0 among them, leave the side unfiltered.
  mono_ = m >= 20.0f;
  // Designed in every case, so that switching bass mono on finds current coefficients.
  const float f = std::min(std::max(m, 20.0f), 0.49f * sr);
  const float w = f * 6.2831855f / sr;
  const float c = std::cos(w);
  const float alpha = std::sin(w) / 1.414f;
  const float a0 = 1.0f + alpha;
  for (Biquad& b : side_hp_) {
    // b0 + b1 + b2 is zero, so a constant side signal is removed entirely.
    b.b0 = b.b2 = (1.0f + c) * 0.5f / a0;
    b.b1 = -(1.0f + c) / a0;
    b.a1 = -2.0f * c / a0;
    b.a2 = (1.0f - alpha) / a0;
  }
  gain_.target = std::pow(10.0f, float(param_or(map, R[2].name, 0.0)) / 20.0f);
  if (!glides_placed_) {
    width_.jump();
    gain_.jump();
    glides_placed_ = true;
  }
}

void Imager::reset() {
  side_hp_[0].clear();
  side_hp_[1].clear();
  lr_ = ll_ = rr_ = mm_ = ss_ = 0.0f;
  width_.jump();
  gain_.jump();
}

template <bool kMono>
void Imager::run(float* left, float* right, uint32_t frames, float& peak_l, float& peak_r) {
  auto& rings = traces_.tap()->rings;
  tap::TapRing& ring_l = *rings[imager_trace::kLeft];
  tap::TapRing& ring_r = *rings[imager_trace::kRight];
  // 150 ms smoothing of the statistics.
  const float k = 1.0f - std::exp(-1.0f / (0.15f * sample_rate_));
  float lr = lr_, ll = ll_, rr = rr_, mm = mm_, ss = ss_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float l = left[i], r = right[i];
    float s = (l - r) * 0.5f;
    if (kMono) s = side_hp_[1].tick(side_hp_[0].tick(s));
    const float m = (l + r) * 0.5f;
    const float sw = width_.tick() * s;
    const float g = gain_.tick();
    // With an unfiltered side, width 1 gives back l and r; width 0 makes both outputs the mid. For
    // l = 0.8, r = 0.2 and width 2, m = 0.5 and sw = 0.6 give 1.1 and -0.1 before the trim.
    const float ol = g * (m + sw);
    const float orr = g * (m - sw);
    left[i] = ol;
    right[i] = orr;
    ring_l.push(ol);
    ring_r.push(orr);
    lr += k * (ol * orr - lr);
    ll += k * (ol * ol - ll);
    rr += k * (orr * orr - rr);
    // Mid and side are taken before the trim, which would cancel in their ratio anyway.
    mm += k * (m * m - mm);
    ss += k * (sw * sw - ss);
    peak_l = std::max(peak_l, std::fabs(ol));
    peak_r = std::max(peak_r, std::fabs(orr));
  }
  lr_ = lr, ll_ = ll, rr_ = rr, mm_ = mm, ss_ = ss;
}

void Imager::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  common::ScopedFlushDenormals no_denormals;
  float peak_l = 0.0f, peak_r = 0.0f;
  if (mono_) run<true>(left, right, frames, peak_l, peak_r);
  else run<false>(left, right, frames, peak_l, peak_r);
  auto& t = *traces_.tap();
  const float d = std::sqrt(ll_ * rr_);
  // The floor avoids dividing by zero on silence, and the clamp removes rounding beyond 1.
  t.store(imager_meter::kCorrelation, d <= 1e-12f ? 0.0f : std::clamp(lr_ / d, -1.0f, 1.0f));
  t.store(imager_meter::kWidth, mm_ <= 1e-12f ? -120.0f : 10.0f * std::log10(std::max(ss_, 1e-12f) / mm_));
  t.store(imager_meter::kPeakLeft, peak_l);
  t.store(imager_meter::kPeakRight, peak_r);
}

}  // namespace dsp::more
