#pragma once
// The auto-wah (slot 15): the voice filter as a band-pass or low-pass whose cutoff follows the
// level of the input. The level is the peak of both channels over each call, followed by an
// envelope with a 3 ms attack and a release of `speed_ms`; the cutoff rises (or falls) from
// `low_hz` by up to `range` octaves. It moves once per call; the filter's own per-block ramps
// join the steps.
//
// Rows: low_hz, range (octaves), sensitivity, res, direction (0 up, 1 down), type (0 band-pass,
// 1 low-pass), speed_ms, mix. Meters: 0 the cutoff last used (Hz), 1 the envelope.
#include "engine/dsp/ondril/filter/filter.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class Wah final : public Unit {
 public:
  static constexpr uint32_t kParams = 8;

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;
  void meters(std::array<float, 8>& out) const override;

  float cutoff() const { return cutoff_; }
  float envelope() const { return env_; }

 private:
  filter::Filter filter_;
  float sample_rate_ = 48000.0f;  // valid before `prepare`, so that no call divides by zero
  float env_ = 0.0f;
  float cutoff_ = 350.0f;
};

}  // namespace dsp::ondril::fx
