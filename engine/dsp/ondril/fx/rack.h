#pragma once
// The synth's effect rack: seventeen units at fixed indices, run in a chain whose order the
// patch chooses, each faded in and out over 8 ms when switched, and the whole output dipped to
// silence for 4 ms around every change of the order, so that neither clicks.
//
// Fades and the dip move once per chunk (at most 64 frames) with a per-frame linear ramp. Their
// levels are kept as frames of fade done, over the fade's length in frames: whole chunks then
// reach exactly half way, silence and full level where the fade length says so.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/dsp/ondril/fx/unit.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/processor.h"

namespace dsp::ondril::fx {

inline constexpr uint32_t kUnits = 17;
inline constexpr uint32_t kMaxChunk = 64;
// Unit u's rows, relative to the first rack row (362): its on switch at kOffsets[u], its
// position next, its own parameters up to kOffsets[u + 1]; the units sit at fixed indices, from
// 0 the distortion to 16 the pump.
inline constexpr const auto& kOffsets = FX_START;
inline constexpr uint32_t kRackValues = 139;  // rows 362..500

using Order = std::array<uint32_t, kUnits>;
using Units = std::array<std::unique_ptr<Unit>, kUnits>;

class Rack {
 public:
  // Every slot's unit in its default state at 48000 Hz; identity order, every unit silent.
  Rack();
  // The same with the given units in the slots (one per slot, none missing).
  explicit Rack(Units units);

  // Stores the rate, prepares and resets every unit, then resets the rack itself.
  void prepare(uint32_t max_block, float sample_rate);
  // Resets every unit; every unit silent, the dip over at once and a pending order in use.
  void reset();
  // The values of all 501 rows, the order the position rows give and whether a change of
  // order dips (set) or switches at once (clear, as right after a reset). Every unit then gets
  // its own rows through `configure`.
  void configure(std::span<const float> values, const Order& order, bool smooth);
  // The first min(frames, 64) frames of both channels in place, through the units in the
  // order in use; `fx` holds the 139 rack rows after the synth's modulation.
  void process(std::span<const float> fx, std::span<float> left, std::span<float> right, const ProcessCtx& ctx,
               float note_hz);

  const Order& order() const { return order_; }
  bool pending() const { return pending_flag_; }
  const Order& pending_order() const { return pending_; }
  // 0 silent (not run) .. 1 fully wet.
  float fade(uint32_t unit) const;
  float dip_gain() const;
  float sample_rate() const { return sample_rate_; }
  Unit& unit(uint32_t u) { return *units_[u]; }

 private:
  float fade_frames() const { return sample_rate_ / 125.0f; }  // 8 ms
  float dip_frames() const { return sample_rate_ / 250.0f; }   // 4 ms

  Units units_;
  Order order_{};
  Order pending_{};
  bool pending_flag_ = false;
  float sample_rate_ = 48000.0f;
  std::array<float, kUnits> faded_{};  // frames of fade-in done, 0 .. fade_frames()
  float dip_ = 192.0f;                 // frames of level, dip_frames() at full level
};

}  // namespace dsp::ondril::fx
