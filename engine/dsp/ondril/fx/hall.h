#pragma once
// The hall reverb (slot 8): the engine's built-in reverb, fully wet, behind a dry/wet blend. Its
// size, damping, pre-delay, low cut and width reach the reverb through `configure` only, and
// only when one of them changes; the mix is read in `run`.
//
// Rows: size, damping, predelay_ms, low_cut, width, mix.
#include <array>

#include "engine/dsp/builtin/reverb.h"
#include "engine/dsp/ondril/fx/unit.h"
#include "engine/dsp/params.h"

namespace dsp::ondril::fx {

class Hall final : public Unit {
 public:
  static constexpr uint32_t kParams = 6;

  // Prepares the reverb (sizing its lines), hands it its six values (the last configured, else
  // the defaults; mix 1) through its parameter buffer, so that `configure` later only updates
  // values in place, and marks the values unset: the next `configure` hands them again.
  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void configure(std::span<const float> params) override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  uint32_t configurations() const { return configurations_; }
  const builtin::Reverb& reverb() const { return reverb_; }

 private:
  void fill(const float* five);

  builtin::Reverb reverb_;
  ParamBuf buf_;
  std::array<float, 5> configured_{0.6f, 0.4f, 20.0f, 200.0f, 1.0f};  // the values last handed
  bool set_ = false;
  uint32_t configurations_ = 0;
};

}  // namespace dsp::ondril::fx
