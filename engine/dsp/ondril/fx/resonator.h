#pragma once
// The resonator (slot 12): five plucked-string delay lines tuned to a chord on the synth's last
// note, excited by the input with its lowest frequencies removed, each with a one-pole damping
// filter in its loop and a loop gain that makes it fall by 60 dB in decay^2 x 6 + 0.05 seconds.
// A change of note glides the string lengths over 20 ms. The strings are spread from left
// (string 0) to right (string 4).
//
// Rows: tune (semitones), chord (0 unison, 1 octaves, 2 fifths, 3 major, 4 minor, 5 sus), decay,
// damping, mix.
#include <array>
#include <vector>

#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class Resonator final : public Unit {
 public:
  static constexpr uint32_t kParams = 5;
  static constexpr uint32_t kStrings = 5;

  // The length of each line at a rate: the power of two not below floor(rate / 20) + 8.
  static uint32_t line_length(float sample_rate);

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  // String k's smoothed length in samples (0 before the first call after a reset).
  float length(uint32_t k) const { return smoothed_[k]; }
  uint32_t line() const { return len_; }

 private:
  std::vector<float> lines_;  // kStrings lines of len_ values, one after the other
  uint32_t len_ = 0;
  uint32_t write_ = 0;
  float sample_rate_ = 48000.0f;
  std::array<float, kStrings> damp_{};
  std::array<float, kStrings> smoothed_{};
  float tracker_ = 0.0f;
};

}  // namespace dsp::ondril::fx
