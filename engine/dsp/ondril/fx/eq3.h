#pragma once
// The rack's three-band EQ (slot 5): a low shelf, a bell and a high shelf in series on each
// channel. The sections are designed only when one of the seven values changes (compared
// exactly); `prepare` forgets the design, so the first call always designs.
//
// Rows: low_hz, low_db, mid_hz, mid_db, mid_q, high_hz, high_db.
#include <array>

#include "engine/dsp/biquad.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class Eq3 final : public Unit {
 public:
  static constexpr uint32_t kParams = 7;

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  // How many times the sections were designed since construction.
  uint32_t designs() const { return designs_; }

 private:
  std::array<std::array<Biquad, 3>, 2> bands_{};  // per channel: low shelf, bell, high shelf
  std::array<float, kParams> design_{};
  bool designed_ = false;
  float sample_rate_ = 48000.0f;
  uint32_t designs_ = 0;
};

}  // namespace dsp::ondril::fx
