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
#include "engine/dsp/tap/traces.h"

namespace dsp::builtin {

// A feedback comb with a one-pole low-pass in its loop: it answers what went once around the
// line, and feeds back the damped copy.
struct Comb {
  std::vector<float> line;
  uint32_t pos = 0;
  float state = 0.0f;  // the damping filter

  void resize(uint32_t length) {
    line.assign(length, 0.0f);
    pos = 0;
    state = 0.0f;
  }
  inline float tick(float in, float feedback, float damp) {
    const float y = line[pos];
    state = (1.0f - damp) * y + damp * state;
    line[pos] = in + feedback * state;
    if (++pos == line.size()) pos = 0;
    return y;
  }
};

// The Freeverb all-pass step (feedback 0.5): passes its input at once, negated, plus the echo.
struct Allpass {
  std::vector<float> line;
  uint32_t pos = 0;

  void resize(uint32_t length) {
    line.assign(length, 0.0f);
    pos = 0;
  }
  inline float tick(float in) {
    const float b = line[pos];
    line[pos] = in + 0.5f * b;
    if (++pos == line.size()) pos = 0;
    return b - in;
  }
};

class Reverb final : public Processor {
 public:
  static constexpr int kCombs = 8;
  static constexpr int kAllpasses = 4;
  // Line lengths in samples at 44100 Hz; the right channel adds kSpread to each.
  static constexpr std::array<uint32_t, kCombs> kCombTuning = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr std::array<uint32_t, kAllpasses> kAllpassTuning = {556, 441, 341, 225};
  static constexpr uint32_t kSpread = 23;

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void process(float* left, float* right, uint32_t frames) { process(left, right, frames, ProcessCtx{}); }
  void reset() override;

  uint32_t predelay_samples() const { return predelay_len_; }
  const std::vector<Comb>& combs(int channel) const { return combs_[channel]; }
  const std::vector<Allpass>& allpasses(int channel) const { return allpasses_[channel]; }
  const Biquad& low_cut(int channel) const { return highpass_[channel]; }

 private:
  std::vector<Comb> combs_[2];
  std::vector<Allpass> allpasses_[2];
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
