#pragma once
// The interface of one unit of the synth's effect rack, and what every `run` receives.
//
// A unit processes both channels in place, reading its own parameter values (the rows of its
// block after its on switch and its position) on every call. Units allocate only in `prepare`.
// The rack calls each operation once per control chunk, never per sample.
#include <array>
#include <cstdint>
#include <span>

#include "engine/dsp/processor.h"

namespace dsp::ondril::fx {

struct RunCtx {
  const ProcessCtx& block;  // tempo, transport, position and sidechain of the call
  float sample_rate;        // the rate given to `prepare`
  float note_hz;            // the synth's last note (220 when the unit runs on its own)
};

class Unit {
 public:
  virtual ~Unit() = default;
  // The largest block is given for units that size buffers by it; none does yet.
  virtual void prepare(uint32_t max_block, float sample_rate) = 0;
  virtual void reset() = 0;
  // The same slice as `run`, for units that turn parameters into heavier settings only when
  // they change.
  virtual void configure(std::span<const float> params) {}
  virtual void run(std::span<const float> params, std::span<float> left, std::span<float> right,
                   const RunCtx& ctx) = 0;
  // Eight values the caller zeroed; a unit without meters leaves them.
  virtual void meters(std::array<float, 8>& out) const {}
  // Samples of delay the unit adds.
  virtual uint32_t latency() const { return 0; }
};

}  // namespace dsp::ondril::fx
