/*
 * Designs the filter chains and passes whole runs of samples to `oversampler_chains`, one, two or
 * four chains at a time. Filter memory carries over from run to run, so runs must arrive in stream
 * order. Until `set` has been given a factor of 2 or more, samples are copied through unfiltered.
 */
#include "engine/dsp/color/oversampler.h"

#include <algorithm>

#include "engine/dsp/color/oversampler_vec.h"

namespace dsp::color {

void Oversampler::set(uint32_t factor, float sample_rate) {
  const uint32_t f = std::clamp<uint32_t>(factor, 1, 4);
  // The factor starts at 0 and is clamped to at least 1 here, so the first call always gets past
  // this test.
  if (f == factor_ && sample_rate == sample_rate_) return;
  factor_ = f;
  sample_rate_ = sample_rate;
  // Keeps the cutoff below half the host rate: 19845 Hz at 44.1 kHz, 21600 Hz at 48 kHz, 22000 Hz
  // at 96 kHz.
  const float fc = std::min(0.45f * sample_rate, 22000.0f);
  const float design_rate = sample_rate * float(f);
  for (int i = 0; i < kSections; ++i) {
    up_[i].set(FilterKind::LowPass, design_rate, fc, kQ[i], 0.0f);
    up_[i].clear();
    down_[i] = up_[i];
  }
}

// The chains are passed as bare pointers, so both section counts have to agree.
static_assert(Oversampler::kSections == kOversamplerSections);

void Oversampler::up_run(const float* x, uint32_t n, float* out) {
  if (factor_ < 2) {
    std::copy(x, x + n, out);
    return;
  }
  const OversamplerChain c[1] = {{up_.data(), x, out, nullptr, true}};
  oversampler_chains(c, 1, n, factor_);
}

void Oversampler::down_run(float* v, uint32_t n, float* out) {
  if (factor_ < 2) {
    std::copy(v, v + n, out);
    return;
  }
  const OversamplerChain c[1] = {{down_.data(), v, v, out, false}};
  oversampler_chains(c, 1, n, factor_);
}

void Oversampler::up_run2(Oversampler& a, Oversampler& b, const float* xa, const float* xb, uint32_t n, float* out_a,
                          float* out_b) {
  // One pass has a single factor for all its chains, so a pair with different factors runs
  // separately.
  if (a.factor_ != b.factor_ || a.factor_ < 2) {
    a.up_run(xa, n, out_a);
    b.up_run(xb, n, out_b);
    return;
  }
  const OversamplerChain c[2] = {{a.up_.data(), xa, out_a, nullptr, true}, {b.up_.data(), xb, out_b, nullptr, true}};
  oversampler_chains(c, 2, n, a.factor_);
}

void Oversampler::down_run2(Oversampler& a, Oversampler& b, float* va, float* vb, uint32_t n, float* out_a,
                            float* out_b) {
  if (a.factor_ != b.factor_ || a.factor_ < 2) {
    a.down_run(va, n, out_a);
    b.down_run(vb, n, out_b);
    return;
  }
  const OversamplerChain c[2] = {{a.down_.data(), va, va, out_a, false}, {b.down_.data(), vb, vb, out_b, false}};
  oversampler_chains(c, 2, n, a.factor_);
}

// The next input must be complete before the call, because both directions run in one pass; it
// cannot be computed from out_a or out_b.
void Oversampler::down_up_run2(Oversampler& a, Oversampler& b, float* va, float* vb, uint32_t n, float* out_a,
                               float* out_b, const float* xa, const float* xb, float* ua, float* ub) {
  if (a.factor_ != b.factor_ || a.factor_ < 2) {
    down_run2(a, b, va, vb, n, out_a, out_b);
    up_run2(a, b, xa, xb, n, ua, ub);
    return;
  }
  const OversamplerChain c[4] = {{a.down_.data(), va, va, out_a, false},
                                 {b.down_.data(), vb, vb, out_b, false},
                                 {a.up_.data(), xa, ua, nullptr, true},
                                 {b.up_.data(), xb, ub, nullptr, true}};
  oversampler_chains(c, 4, n, a.factor_);
}

void Oversampler::clear() {
  for (Biquad& b : up_) b.clear();
  for (Biquad& b : down_) b.clear();
}

// Filter memory only makes sense with the coefficients it was built with, so both objects need the
// same rate as well as the same factor.
void Oversampler::copy_state(const Oversampler& other) {
  for (int i = 0; i < kSections; ++i) {
    up_[i].s1 = other.up_[i].s1;
    up_[i].s2 = other.up_[i].s2;
    down_[i].s1 = other.down_[i].s1;
    down_[i].s2 = other.down_[i].s2;
  }
}

}  // namespace dsp::color
