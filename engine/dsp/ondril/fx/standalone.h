#pragma once
// One rack unit run as an engine device: "ott", "pump", "gater", "shimmer", "shifter", "autowah"
// or "distortion".
//
// The processor keeps one 32-bit value per row, hands the unit the whole slice in chunks of at
// most 64 frames (each with the block context's position advanced to the chunk and the sidechain
// narrowed to it), and feeds a tap with the mono input (ring 0), the mono output (ring 1) and the
// unit's eight meter values (words 0..7).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/dsp/ondril/fx/unit.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::ondril::fx {

// The traces of the effect unit's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kInput = 0;   // the mono input
inline constexpr size_t kOutput = 1;  // the mono output
}  // namespace trace

class Standalone final : public Processor {
 public:
  static constexpr uint32_t kChunk = 64;
  static constexpr uint32_t kMaxRows = 12;
  static constexpr uint32_t kRingSize = 8192;

  // The unit with its rows (at most kMaxRows, each with its minimum at or below its maximum).
  Standalone(std::unique_ptr<Unit> unit, std::span<const ParamSpec> rows);

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  uint32_t latency() const override { return unit_->latency(); }
  std::shared_ptr<tap::FxTap> tap() const override { return tap_; }

  std::span<const float> values() const { return {values_.data(), rows_.size()}; }
  std::span<const ParamSpec> rows() const { return rows_; }
  const Unit& unit() const { return *unit_; }

 private:
  std::array<float, kMaxRows> values_{};
  std::unique_ptr<Unit> unit_;
  std::span<const ParamSpec> rows_;
  std::shared_ptr<tap::FxTap> tap_;
  float sample_rate_ = 48000.0f;
  // Row indices in byte order of their names, so that `set_params` reads the map in one walk.
  std::array<uint8_t, kMaxRows> by_name_{};
};

}  // namespace dsp::ondril::fx

namespace dsp::ondril::standalone {

// The rows of one of the seven ids (compared byte for byte); empty for any other id.
std::span<const ParamSpec> rows(std::string_view id);
// A new processor for one of the seven ids (compared byte for byte); null for any other id.
std::unique_ptr<Processor> create(std::string_view id);

}  // namespace dsp::ondril::standalone
