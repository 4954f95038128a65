/*
 * Turns a rate choice into beats and places a call on the tempo grid, counted in frames or in
 * beats depending on the transport.
 */
#include "engine/dsp/ondril/fx/tempo_grid.h"

#include <algorithm>

#include "engine/dsp/ondril/fx/choice.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::ondril::fx {

namespace {
// Choices 1..15.
constexpr double kBeats[15] = {16.0, 8.0, 4.0,       2.0,   4.0 / 3.0, 1.5,       1.0,  2.0 / 3.0,
                               0.75, 0.5, 1.0 / 3.0, 0.375, 0.25,      1.0 / 6.0, 0.125};
}

double note_beats(float rate) { return kBeats[std::max(choice(rate, 15), 1u) - 1]; }

Grid grid_of(const RunCtx& ctx, double beats, double free_beats) {
  Grid g;
  // The floor keeps the divisions by tempo away from zero.
  g.bpm = std::max(ctx.block.tempo, 20.0);
  const double sr = double(ctx.sample_rate);
  g.beats_per_frame = g.bpm / 60.0 / sr;
  if (ctx.block.playing && !ctx.block.tempo_map) {
    // Here the grid counts frames: one beat at 120 bpm and 48000 Hz is 24000 long.
    g.start = double(ctx.block.position);
    g.step = 1.0;
    g.length = beats * 60.0 * sr / g.bpm;
    return g;
  }
  // Here start, step and length are all in beats.
  g.start = ctx.block.playing ? ctx.block.tempo_map->sec_to_beat(double(ctx.block.position) / sr) : free_beats;
  g.step = g.beats_per_frame;
  g.length = beats;
  return g;
}

double free_after(const RunCtx& ctx, const Grid& g, double free_beats, uint32_t n) {
  if (ctx.block.playing) return 0.0;
  return free_beats + double(n) * g.beats_per_frame;
}

}  // namespace dsp::ondril::fx
