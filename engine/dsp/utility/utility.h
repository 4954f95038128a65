#pragma once
// The device "utility": level trim, a short delay for lining up two microphones on one source,
// four polarity modes and a mono sum. No metering tap and no latency (the delay is the effect).
#include <cstdint>

#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"

namespace dsp::utility {

inline constexpr ParamSpec kUtilityParams[] = {
    {"gain_db", "dB", "level trim", -24, 24, 0},
    {"delay_ms", "ms", "delay this track by up to 20 ms, to line a close mic up with a far one (1 ms is about 34 cm)", 0,
     20, 0},
    {"polarity", "enum", "polarity: 0 normal, 1 flipped, 2 left flipped, 3 right flipped", 0, 3, 0},
    {"mono", "enum", "channels: 0 stereo, 1 mono", 0, 1, 0},
};

class Utility final : public Processor {
 public:
  static constexpr uint32_t kBufferSize = 4096;  // a power of two: the ring index is a mask
  static constexpr uint32_t kMask = kBufferSize - 1;

  Utility();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;

  uint32_t delay_samples() const { return delay_; }
  float left_sign() const { return sign_l_; }
  float right_sign() const { return sign_r_; }
  bool mono() const { return mono_; }

 private:
  template <bool kMono>
  void run(float* left, float* right, uint32_t frames);

  float buf_l_[kBufferSize] = {};
  float buf_r_[kBufferSize] = {};
  uint32_t delay_ = 0;
  float sign_l_ = 1.0f;
  float sign_r_ = 1.0f;
  uint32_t write_ = 0;
  float sample_rate_ = 48000.0f;
  // The trim glides over 20 ms so that automating it does not click; the first set_params after
  // construction or prepare places it at once.
  common::Smoother gain_;
  bool gain_placed_ = false;
  bool mono_ = false;
};

}  // namespace dsp::utility
