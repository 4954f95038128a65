#pragma once
// The rack's compressor (slot 6): the engine's one-band compressor, or the three-band squash
// when the mode is multiband. The one-band compressor takes its threshold, ratio, attack,
// release and make-up through `configure` (the patch's own values), and is handed them again
// only when one of the five changes; the mode, amount and mix are read in `run`. Its detector
// hears the block's sidechain when one is there.
//
// Rows: mode (0 one band, 1 multiband), amount, threshold_db, ratio, attack_ms, release_ms,
// makeup_db, mix.
#include <array>

#include "engine/dsp/builtin/compressor.h"
#include "engine/dsp/ondril/fx/ott.h"
#include "engine/dsp/ondril/fx/unit.h"
#include "engine/dsp/params.h"

namespace dsp::ondril::fx {

class Comp final : public Unit {
 public:
  static constexpr uint32_t kParams = 8;

  // Prepares the compressor and the squash for the rate, hands the compressor its seven values
  // (the last configured, else the defaults) through its parameter buffer, so that `configure`
  // later only updates values in place, and marks the values unset: the next `configure` hands
  // them again.
  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void configure(std::span<const float> params) override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  // How many times the compressor was handed its values since construction.
  uint32_t configurations() const { return configurations_; }
  const builtin::Compressor& compressor() const { return comp_; }
  const ParamMap& handed() const { return buf_.map; }

 private:
  void fill(const float* five);

  builtin::Compressor comp_;
  ParamBuf buf_;
  Ott ott_;
  std::array<float, 5> configured_{-18.0f, 3.0f, 10.0f, 120.0f, 0.0f};  // the values last handed
  bool set_ = false;
  uint32_t configurations_ = 0;
};

}  // namespace dsp::ondril::fx
