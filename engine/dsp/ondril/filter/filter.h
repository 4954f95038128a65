#pragma once
// The synth's stereo voice filter: six state-variable responses, a four-pole ladder with a
// saturating feedback path, a feedback comb and a three-band vowel filter, behind an input drive
// stage and a dry/wet mix. All arithmetic in 32-bit floats.
//
// The coefficients are computed once per block; across the block the warped cutoff g, the
// coefficient k, the drive, the mix and the comb's delay move linearly from the previous block's
// values, so automation and modulation at block rate do not step. The first block after
// creation, `prepare` or `reset` starts without a ramp.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/ondril/filter/settings.h"

namespace dsp::ondril::filter {

class Filter {
 public:
  struct Channel {
    // Two integrator states for each of up to three state-variable sections: every
    // state-variable mode uses the same values, so a change of mode keeps the sound's memory.
    std::array<float, 6> sv{};
    std::array<float, 4> ladder{};
    float damp = 0.0f;  // the comb's one-pole damping state
  };

  // Comb memory: 2 x N values, N the power of two not below floor(rate / 25) + 8; the left
  // channel uses the first N, the right the second. Empty until `prepare`.
  std::vector<float> memory;
  std::array<Channel, 2> channels{};
  uint32_t write_pos = 0;  // the comb's, shared by both channels
  float sample_rate = 48000.0f;
  // The values the previous block ended with.
  float prev_g = 0.0f, prev_k = 0.0f, prev_drive = 0.0f, prev_mix = 0.0f, prev_cutoff = 0.0f;
  bool started = false;

  // The comb memory's length per channel at a rate.
  static uint32_t comb_length(float sample_rate);

  // Stores the rate, sizes the comb memory for it (the only allocation) and resets.
  void prepare(float sample_rate);
  // Zeroes every state and the comb memory, the write position and the damping states, and
  // clears the started flag; sizes and rate stay.
  void reset();
  // Filters both channels in place, left first; the block is the left channel's length (the
  // right holds at least as many), and an empty block changes nothing. `comb` on a filter that
  // was never prepared has no memory and passes its input through unchanged.
  void process(const Settings& s, std::span<float> left, std::span<float> right);
};

}  // namespace dsp::ondril::filter
