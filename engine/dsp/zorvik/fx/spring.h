#pragma once
// The Zorvik spring: six all-passes in series smear the input into the drip of a spring, then two
// damped delay lines of 37.3 and 43.9 ms, each fed a little of the other, ring out left and right.
#include <array>
#include <cstddef>
#include <vector>

namespace dsp::zorvik::fx {

class Spring {
 public:
  static constexpr size_t kAllpasses = 6;

  // Builds the all-passes and lines for a sample rate, cleared. Answers false (and changes
  // nothing) for a rate that is not above 0.
  bool prepare(float sample_rate);
  // Clears every buffer, index and damping state.
  void reset();

  // Damping from `spring_tone` and the loop gain from `spring_decay`, each clamped to 0..1.
  static float damping(double tone);
  static float decay(double decay);

  // One sample: adds the wet signal at level `mix` to left and right.
  void step(float& left, float& right, float damping, float decay, float mix);

  size_t allpass_length(size_t i) const { return ap_len_[i]; }
  size_t line_a_length() const { return a_len_; }
  size_t line_b_length() const { return b_len_; }

 private:
  // One buffer holds the six all-passes and the two lines, one after another.
  std::vector<float> mem_ = std::vector<float>(8 * 2, 0.0f);
  std::array<size_t, kAllpasses> ap_off_{0, 2, 4, 6, 8, 10}, ap_len_{2, 2, 2, 2, 2, 2}, ap_i_{};
  size_t a_off_ = 12, a_len_ = 2, a_i_ = 0;
  size_t b_off_ = 14, b_len_ = 2, b_i_ = 0;
  float damp_a_ = 0.0f, damp_b_ = 0.0f;
};

}  // namespace dsp::zorvik::fx
