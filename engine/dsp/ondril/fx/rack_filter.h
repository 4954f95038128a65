#pragma once
// The rack's filter (slot 1): the voice filter as a low-pass, high-pass, band-pass or notch with
// no drive and no morph, behind its own dry/wet mix. Rows: type, cutoff, res, mix.
#include "engine/dsp/ondril/filter/filter.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class RackFilter final : public Unit {
 public:
  static constexpr uint32_t kParams = 4;

  // The voice filter's mode for a type value (truncated, limited to 0..3).
  static uint32_t mode_of(float type);

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

 private:
  filter::Filter filter_;
};

}  // namespace dsp::ondril::fx
