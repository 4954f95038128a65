#pragma once
// The LFO clock of the modulation effects: free at a rate in Hz, or locked to the song at a cycle
// length in beats. Each block gets its start phase and per-sample increment; the caller takes the
// phase of sample i as start + i x increment and wraps it itself, so nothing accumulates per
// sample. Locked, the phase follows the song position while the transport plays and counts on
// from the last beat while it is stopped. Free, the phase of a run at one rate is computed from
// the run's start and its sample count, so long runs do not drift; a rate change starts a new run
// from the phase reached.
#include <cmath>
#include <cstdint>

#include "engine/dsp/processor.h"

namespace dsp::modfx {

// x - trunc(x), plus 1 when negative: a phase in [0, 1).
inline double wrap(double x) {
  const double f = x - std::trunc(x);
  return f < 0.0 ? f + 1.0 : f;
}

struct ClockBlock {
  double start = 0.0;  // phase of the block's first sample, [0, 1)
  double inc = 0.0;    // cycles per sample
  float rate = 0.0f;   // LFO rate in Hz
};

struct Clock {
  double last_phase = 0.0;
  double last_beat = 0.0;
  double free_start = 0.0;
  uint64_t free_count = 0;
  double free_inc = 0.0;  // 0 = no free run yet

  // Locked when `sync_beats` is above 0 (tempo below 20 BPM or not a number counts as 20).
  ClockBlock block(const ProcessCtx& ctx, uint32_t frames, float sample_rate, float rate_hz,
                   float sync_beats) noexcept;
};

}  // namespace dsp::modfx
