#include "engine/dsp/color/oversampler.h"

#include <algorithm>

#include "engine/dsp/common/cascade.h"

namespace dsp::color {

void Oversampler::set(uint32_t factor, float sample_rate) {
  const uint32_t f = std::clamp<uint32_t>(factor, 1, 4);
  if (f == factor_ && sample_rate == sample_rate_) return;
  factor_ = f;
  sample_rate_ = sample_rate;
  const float fc = std::min(0.45f * sample_rate, 22000.0f);
  const float design_rate = sample_rate * float(f);
  for (int i = 0; i < kSections; ++i) {
    up_[i].set(FilterKind::LowPass, design_rate, fc, kQ[i], 0.0f);
    up_[i].clear();
    down_[i] = up_[i];
  }
}

namespace {

// The up chain's input: x F + 1e-20 for sub-sample 0, 1e-20 for the others, as `up` feeds it.
void stuff(const float* x, uint32_t n, uint32_t f, float* out) {
  for (uint32_t i = 0; i < n; ++i) {
    out[f * i] = x[i] * float(f) + 1e-20f;
    for (uint32_t j = 1; j < f; ++j) out[f * i + j] = 0.0f + 1e-20f;
  }
}

void offset(float* v, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) v[k] = v[k] + 1e-20f;
}

void pick(const float* v, uint32_t n, uint32_t f, float* out) {
  for (uint32_t i = 0; i < n; ++i) out[i] = v[f * i];
}

}  // namespace

void Oversampler::up_run(const float* x, uint32_t n, float* out) {
  if (factor_ < 2) {
    std::copy(x, x + n, out);
    return;
  }
  stuff(x, n, factor_, out);
  common::cascade_run(up_.data(), kSections, out, n * factor_);
}

void Oversampler::down_run(float* v, uint32_t n, float* out) {
  if (factor_ < 2) {
    std::copy(v, v + n, out);
    return;
  }
  offset(v, n * factor_);
  common::cascade_run(down_.data(), kSections, v, n * factor_);
  pick(v, n, factor_, out);
}

void Oversampler::up_run2(Oversampler& a, Oversampler& b, const float* xa, const float* xb, uint32_t n, float* out_a,
                          float* out_b) {
  if (a.factor_ != b.factor_ || a.factor_ < 2) {
    a.up_run(xa, n, out_a);
    b.up_run(xb, n, out_b);
    return;
  }
  stuff(xa, n, a.factor_, out_a);
  stuff(xb, n, b.factor_, out_b);
  common::cascade_run2(a.up_.data(), b.up_.data(), kSections, out_a, out_b, n * a.factor_);
}

void Oversampler::down_run2(Oversampler& a, Oversampler& b, float* va, float* vb, uint32_t n, float* out_a,
                            float* out_b) {
  if (a.factor_ != b.factor_ || a.factor_ < 2) {
    a.down_run(va, n, out_a);
    b.down_run(vb, n, out_b);
    return;
  }
  offset(va, n * a.factor_);
  offset(vb, n * b.factor_);
  common::cascade_run2(a.down_.data(), b.down_.data(), kSections, va, vb, n * a.factor_);
  pick(va, n, a.factor_, out_a);
  pick(vb, n, b.factor_, out_b);
}

void Oversampler::down_up_run2(Oversampler& a, Oversampler& b, float* va, float* vb, uint32_t n, float* out_a,
                               float* out_b, const float* xa, const float* xb, float* ua, float* ub) {
  if (a.factor_ != b.factor_ || a.factor_ < 2) {
    down_run2(a, b, va, vb, n, out_a, out_b);
    up_run2(a, b, xa, xb, n, ua, ub);
    return;
  }
  const uint32_t len = n * a.factor_;
  offset(va, len);
  offset(vb, len);
  stuff(xa, n, a.factor_, ua);
  stuff(xb, n, b.factor_, ub);
  Biquad* chains[4] = {a.down_.data(), b.down_.data(), a.up_.data(), b.up_.data()};
  float* io[4] = {va, vb, ua, ub};
  common::cascade_run4(chains, kSections, io, len);
  pick(va, n, a.factor_, out_a);
  pick(vb, n, b.factor_, out_b);
}

void Oversampler::clear() {
  for (Biquad& b : up_) b.clear();
  for (Biquad& b : down_) b.clear();
}

void Oversampler::copy_state(const Oversampler& other) {
  for (int i = 0; i < kSections; ++i) {
    up_[i].s1 = other.up_[i].s1;
    up_[i].s2 = other.up_[i].s2;
    down_[i].s1 = other.down_[i].s1;
    down_[i].s2 = other.down_[i].s2;
  }
}

}  // namespace dsp::color
