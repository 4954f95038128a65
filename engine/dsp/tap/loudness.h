#pragma once
// A loudness and true-peak meter fed one stereo frame at a time on the audio thread.
//
// K-weighting (a high shelf, then a high-pass) per channel, designed as the broadcast loudness
// standard defines it at any rate (not by the cookbook formulas, whose shelf is shaped
// differently in the mid band and whose high-pass lacks the standard's +0.04 dB above its
// corner: together they read a 1 kHz tone 0.25 LU low); the weighted energy of both channels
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
  // Clears the running state: filter states, block energies and counts, the true-peak history and
  // readings back to -120 and both holds to 0. The design is kept.
  void clear();

  // One output frame. Allocates nothing.
  void push(float l, float r) { push_block(&l, &r, 1); }
  // n output frames, the same as n pushes. Allocates nothing.
  void push_block(const float* l, const float* r, uint32_t n);

  float momentary() const { return momentary_; }    // LUFS, -120 until the first block
  float short_term() const { return short_term_; }  // LUFS
  float peak_hold() const { return hold_; }         // P, linear
  float peak_max() const { return max_; }           // Q, linear
  // Lets the decaying hold fall by a factor (the owner's fall rate per block).
  void decay_hold(float factor) { hold_ *= factor; }
  uint32_t block_length() const { return block_len_; }

  // The two K-weighting sections for a rate: the shelf, +4 dB above 1681.97 Hz, Q 0.7072, then
  // the high-pass at 38.135 Hz, Q 0.5003. States clear.
  static Biquad k_shelf(float sample_rate);
  static Biquad k_highpass(float sample_rate);

  // 4 phases x 12 taps taken from a 48-tap Hann-windowed sinc with a quarter-sample spacing;
  // every phase is normalised to a sum of 1 so that DC reads unchanged.
  static Table make_table();

 private:
  static constexpr uint32_t kChunk = 64;
  static float reading(double mean) { return mean <= 1e-12 ? -120.0f : float(10.0 * std::log10(mean) - 0.691); }
  void end_block();
  void push_chunk(const float* l, const float* r, uint32_t n);

  Biquad shelf_[2], highpass_[2];
  double sum_ = 0.0;
  uint32_t count_ = 0;
  uint32_t block_len_ = 4800;
  std::array<double, kBlocks> blocks_{};
  uint32_t block_pos_ = 0;
  uint32_t fill_ = 0;
  // Per channel: the 11 frames before the chunk (oldest first), then the chunk.
  alignas(32) float history_[2][kTaps - 1 + kChunk] = {};
  float momentary_ = -120.0f;
  float short_term_ = -120.0f;
  float hold_ = 0.0f;
  float max_ = 0.0f;
  Table table_;
};

}  // namespace dsp::tap
