#pragma once
// The device "imager": stereo width by mid/side scaling, an optional bass mono that removes the
// side signal below a frequency (two cascaded Butterworth high-passes on the side), and an output
// trim. It measures the correlation and the side-to-mid balance of its output for the panel.
//
// Tap: ring 0 left output, ring 1 right output; meter words 0 correlation (-1 .. 1, 0 when a
// channel is silent), 1 side-to-mid energy in dB (-120 without mid), 2 and 3 the block's largest
// |left| and |right| output samples.
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::more {

// The meter words of the imager's tap, by slot: written by its processor, read by its panel.
namespace imager_meter {
inline constexpr int kCorrelation = 0;    // the correlation, -1..1
inline constexpr int kWidth = 1;          // side over mid, dB
inline constexpr int kPeakLeft = 2;       // the left peak
inline constexpr int kPeakRight = 3;      // the right peak
}  // namespace imager_meter

// The traces of the imager's tap, by ring: written by its processor, read by its panel.
namespace imager_trace {
inline constexpr size_t kLeft = 0;   // left output
inline constexpr size_t kRight = 1;  // right output
}  // namespace imager_trace

inline constexpr ParamSpec kImagerParams[] = {
    {"width", "", "side level multiplier", 0, 2, 1},
    {"mono_below", "Hz", "make everything below this mono; 0 = off", 0, 400, 0},
    {"output_db", "dB", "output trim", -12, 12, 0},
};

class Imager final : public Processor {
 public:
  Imager();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

 private:
  template <bool kMono>
  void run(float* left, float* right, uint32_t frames, float& peak_l, float& peak_r);

  tap::Traces traces_{0, 2};
  Biquad side_hp_[2];
  float sample_rate_ = 48000.0f;
  // Width and output gain glide over 20 ms so that automating them does not click; the first
  // set_params after construction or prepare places them at once.
  common::Smoother width_;
  common::Smoother gain_;
  bool glides_placed_ = false;
  // Smoothed energies: left x right, left^2, right^2, mid^2, side^2.
  float lr_ = 0.0f, ll_ = 0.0f, rr_ = 0.0f, mm_ = 0.0f, ss_ = 0.0f;
  bool mono_ = false;
};

}  // namespace dsp::more
