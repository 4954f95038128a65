#pragma once
// A compact stereo reverb on the Freeverb structure, run by the wavetable synth's effect rack:
// both inputs summed to mono, a predelay, eight parallel damped feedback combs and four series
// all-passes per channel (the right channel's lines a little longer), a high-pass on the wet
// signal, a width matrix and a dry/wet mix. No device row runs it on its own; its owner prepares
// it, hands it a (possibly partial) map after every prepare and calls process directly.
//
// Map keys: size (0.6), damping (0.4), width (1), mix (0.2), predelay_ms (20), low_cut (200 Hz).
// Traces (no meter words, no tap handed out): 0 input level, 1 wet level.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/space/lines.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::builtin {

// The traces of the rack reverb's tap, by ring: written by its processor, read by its panel.
namespace reverb_trace {
inline constexpr size_t kInput = 0;  // input level
inline constexpr size_t kWet = 1;    // wet level
}  // namespace reverb_trace

class Reverb final : public Processor {
 public:
  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void process(float* left, float* right, uint32_t frames) { process(left, right, frames, ProcessCtx{}); }
  void reset() override;

  uint32_t predelay_samples() const { return predelay_len_; }
  const std::vector<space::Comb>& combs(int channel) const { return lines_.combs[channel]; }
  const std::vector<space::Ap>& allpasses(int channel) const { return lines_.allpasses[channel]; }
  const Biquad& low_cut(int channel) const { return highpass_[channel]; }

 private:
  space::Classic lines_;  // the classic reverb's lines and tunings
  std::vector<float> predelay_;
  uint32_t predelay_pos_ = 0;
  uint32_t predelay_len_ = 1;
  tap::Traces traces_{2, 0};
  Biquad highpass_[2];
  float sample_rate_ = 48000.0f;
  float size_ = 0.6f;
  float damping_ = 0.4f;
  float width_ = 1.0f;
  float mix_ = 0.2f;
};

}  // namespace dsp::builtin
