#pragma once
// A loudness and true-peak meter fed one stereo frame at a time on the audio thread.
//
// K-weighting (a high shelf, then a high-pass) per channel; the weighted energy of both channels
// summed over non-overlapping 100 ms blocks; momentary loudness over the newest 4 blocks and
// short-term loudness over the newest 30. True peaks come from a 4-phase, 12-tap interpolator
// and feed two holds: P, which the owner lets fall, and Q, the maximum since the last clear.
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/dsp/biquad.h"

namespace dsp::tap {

class Loudness {
 public:
  static constexpr int kPhases = 4;
  static constexpr int kTaps = 12;
  static constexpr int kBlocks = 30;
  using Table = std::array<std::array<float, kTaps>, kPhases>;

  // Pass-through filters and 100 ms blocks at 48000 Hz until prepared.
  Loudness();

  // Designs the K-weighting for the rate and clears everything.
  void prepare(float sample_rate);
  // Clears the running state: filter states, block energies and counts, the true-peak rings and
  // position; readings back to -120 and both holds to 0. The design is kept.
  void clear();

  // One output frame. Allocates nothing.
  inline void push(float l, float r);

  float momentary() const { return momentary_; }    // LUFS, -120 until the first block
  float short_term() const { return short_term_; }  // LUFS
  float peak_hold() const { return hold_; }         // P, linear
  float peak_max() const { return max_; }           // Q, linear
  // Lets the decaying hold fall by a factor (the owner's fall rate per block).
  void decay_hold(float factor) { hold_ *= factor; }
  uint32_t block_length() const { return block_len_; }

  // 4 phases x 12 taps taken from a 48-tap Hann-windowed sinc with a quarter-sample spacing;
  // every phase is normalised to a sum of 1 so that DC reads unchanged.
  static Table make_table();

 private:
  static float reading(double mean) { return mean <= 1e-12 ? -120.0f : float(10.0 * std::log10(mean) - 0.691); }
  void end_block();
  float true_peak(const float* ring) const;

  Biquad shelf_[2], highpass_[2];
  double sum_ = 0.0;
  uint32_t count_ = 0;
  uint32_t block_len_ = 4800;
  std::array<double, kBlocks> blocks_{};
  uint32_t block_pos_ = 0;
  uint32_t fill_ = 0;
  float ring_[2][kTaps] = {};
  uint32_t ring_pos_ = 0;
  float momentary_ = -120.0f;
  float short_term_ = -120.0f;
  float hold_ = 0.0f;
  float max_ = 0.0f;
  Table table_;
};

inline void Loudness::push(float l, float r) {
  const float yl = highpass_[0].tick(shelf_[0].tick(l));
  const float yr = highpass_[1].tick(shelf_[1].tick(r));
  // The channels are summed, not averaged.
  sum_ += double(yl) * yl + double(yr) * yr;
  if (++count_ >= block_len_) end_block();

  ring_pos_ = ring_pos_ + 1 == kTaps ? 0 : ring_pos_ + 1;
  ring_[0][ring_pos_] = l;
  ring_[1][ring_pos_] = r;
  for (const float* ring : ring_) {
    float s = 0.0f;
    for (int k = 0; k < kTaps; ++k) s = std::max(s, std::fabs(ring[k]));
    // The twelve-tap sums only matter near the holds; well below both they cannot raise them.
    if (s >= 0.6f * hold_ || s >= 0.6f * max_) {
      const float tp = true_peak(ring);
      hold_ = std::max(hold_, tp);
      max_ = std::max(max_, tp);
    }
  }
}

}  // namespace dsp::tap
