#pragma once
// The 1x to 4x oversampler of the colour devices (and of every other device that runs a
// non-linear stage faster than the host rate): two chains of six low-pass biquads, one smoothing
// the zero-stuffed samples on the way up, one filtering before decimation. One per channel.
//
// For one input sample x at factor F >= 2 the caller runs, for j = 0 .. F - 1,
// w = down(stage(up(j, x))) and keeps one w (the saturator takes the one of sub-sample 0).
// It reports no latency.
#include <array>
#include <cstdint>

#include "engine/dsp/biquad.h"

namespace dsp::color {

class Oversampler {
 public:
  static constexpr int kSections = 6;
  // Pole-pair Q values 1 / (2 cos((2k - 1) pi / 24)) of a 12th-order Butterworth low-pass for
  // k = 6 down to 1: the sharpest section first.
  static constexpr std::array<float, kSections> kQ = {3.8306487f, 1.3065629f, 0.8213397f,
                                                      0.63023615f, 0.5411961f, 0.5043145f};

  // Clamps the factor to 1..4. The same factor and rate as before keep the filter memory;
  // otherwise both chains are designed anew and cleared.
  void set(uint32_t factor, float sample_rate);

  // Sub-sample `index` (0 .. factor - 1) of input sample x: zero stuffing with gain compensation.
  inline float up(uint32_t index, float x) {
    if (factor_ < 2) return x;
    float v = (index == 0 ? x * float(factor_) : 0.0f) + 1e-20f;
    for (Biquad& b : up_) v = b.tick(v);
    return v;
  }

  // One oversampled value through the anti-aliasing chain.
  inline float down(float y) {
    if (factor_ < 2) return y;
    float v = y + 1e-20f;
    for (Biquad& b : down_) v = b.tick(v);
    return v;
  }

  // The same for runs of samples, with the same floats as the calls above in the calling order:
  // `up_run` writes the factor's sub-samples of x[0 .. n) to out (out[F i + j] = up(j, x[i]));
  // `down_run` runs v[0 .. F n) through the anti-aliasing chain in place and writes the value of
  // each input sample's sub-sample 0 to out[i]. With a factor below 2 both copy. The two-channel
  // forms run both chains of a stereo pair in one pass.
  void up_run(const float* x, uint32_t n, float* out);
  void down_run(float* v, uint32_t n, float* out);
  static void up_run2(Oversampler& a, Oversampler& b, const float* xa, const float* xb, uint32_t n, float* out_a,
                      float* out_b);
  static void down_run2(Oversampler& a, Oversampler& b, float* va, float* vb, uint32_t n, float* out_a,
                        float* out_b);
  // `down_run2` over va, vb and, in the same pass, `up_run2` of the next n input samples xa, xb
  // into ua, ub (a stereo pair's down chains of one run beside its up chains of the next): the
  // same floats as the two calls one after the other.
  static void down_up_run2(Oversampler& a, Oversampler& b, float* va, float* vb, uint32_t n, float* out_a,
                           float* out_b, const float* xa, const float* xb, float* ua, float* ub);

  // Zeroes the state of all twelve sections; factor, rate and coefficients stay.
  void clear();
  // Takes the filter states of another oversampler of the same factor; coefficients stay.
  void copy_state(const Oversampler& other);

  uint32_t factor() const { return factor_; }
  float sample_rate() const { return sample_rate_; }
  const std::array<Biquad, kSections>& up_chain() const { return up_; }
  const std::array<Biquad, kSections>& down_chain() const { return down_; }

 private:
  uint32_t factor_ = 0;
  std::array<Biquad, kSections> up_{};
  std::array<Biquad, kSections> down_{};
  float sample_rate_ = 0.0f;
};

}  // namespace dsp::color
