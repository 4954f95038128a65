#pragma once
// The chorus (unit 2, two voices) and the flanger (unit 4, one voice) of the synth's effect
// rack: a delay line per channel read at B + W (0.5 + 0.5 sin 2 pi (phase + v/2)) samples for
// each voice v, with feedback of the voices' average and a dry/wet mix. The right channel's
// sweep runs a quarter cycle later; the chorus's two voices swing in opposite directions.
//
// Parameters, in slice order: rate Hz, depth ms, base delay ms, feedback, mix.
#include <cstdint>
#include <span>

#include "engine/dsp/ondril/fx/ring.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class ModDelay final : public Unit {
 public:
  static constexpr uint32_t kParams = 5;

  explicit ModDelay(uint32_t voices);  // lines for 48000 Hz until prepared
  // Lines of the smallest power of two not below floor(0.07 rate) + 8, zeroed, written from 0.
  void prepare(uint32_t max_block, float sample_rate) override;
  // Zeroes the lines; the write position and the sweep's phase stay.
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  uint32_t voices() const { return voices_; }
  uint32_t line_size() const { return line_[0].size(); }
  float phase() const { return phase_; }
  void set_phase(float p) { phase_ = p; }

 private:
  template <uint32_t Voices>
  void process(const float* p, float* left, float* right, uint32_t n);

  Ring line_[2];
  uint32_t w_ = 0;
  uint32_t voices_;
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;
};

}  // namespace dsp::ondril::fx
