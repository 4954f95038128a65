/*
 * Turns song position or a free-running sample count into one block's phase and increment, and
 * stores where the block ends so that the next call, in either mode, can carry on from there.
 */
#include "engine/dsp/modfx/clock.h"

#include <cmath>

#include "engine/tempo/tempo_map.h"

namespace dsp::modfx {

ClockBlock Clock::block(const ProcessCtx& ctx, uint32_t frames, float sample_rate, float rate_hz,
                        float sync_beats) noexcept {
  const double sr = double(sample_rate);
  double start = 0.0, inc = 0.0;
  if (sync_beats > 0.0f) {
    // NaN is tested first because std::max(NaN, 20.0) would return NaN.
    const double tempo = std::isnan(ctx.tempo) ? 20.0 : std::max(ctx.tempo, 20.0);
    const double b = tempo / 60.0 / sr;
    double beat = last_beat;
    if (ctx.playing)
      beat = ctx.tempo_map ? ctx.tempo_map->sec_to_beat(double(ctx.position) / sr) : b * double(ctx.position);
    last_beat = beat + b * double(frames);
    // Zero makes the next free block with a nonzero rate start a new run from the locked phase.
    free_inc = 0.0;
    start = wrap(beat / double(sync_beats));
    inc = b / double(sync_beats);
  } else {
    inc = double(rate_hz) / sr;
    uint64_t count = free_count;
    if (inc != free_inc) {
      free_start = last_phase;
      free_inc = inc;
      count = 0;
    }
    free_count = count + frames;
    start = wrap(free_start + inc * double(count));
  }
  last_phase = wrap(start + double(frames) * inc);
  return {start, inc, float(sr * inc)};
}

}  // namespace dsp::modfx
