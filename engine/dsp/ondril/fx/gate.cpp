/*
 * Multiplies both channels by one smoothed gain that follows a 16-step pattern in tempo. `run`
 * takes its step grid from `grid_of`, looks up a pattern bit for each frame and moves the gain
 * toward 1 or `1 - depth`. The gain and the free-running beat position persist between calls until
 * `reset`.
 */
#include "engine/dsp/ondril/fx/gate.h"

#include <cmath>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/ondril/fx/choice.h"
#include "engine/dsp/ondril/fx/tempo_grid.h"

namespace dsp::ondril::fx {

namespace {

// The length 17 is 16 steps plus the terminating null, so a literal of another length does not
// compile. The first character is bit 0: "x.x.x.x.x.x.x.x." gives 0x5555.
constexpr uint16_t bits(const char (&steps)[17]) {
  uint16_t b = 0;
  for (int s = 0; s < 16; ++s)
    if (steps[s] == 'x') b = uint16_t(b | (1u << s));
  return b;
}

}  // namespace

const uint16_t kGatePatterns[8] = {
    bits("x.x.x.x.x.x.x.x."),  // eighths
    bits("xxxxxxxxxxxxxxxx"),  // sixteenths
    bits("..xx..xx..xx..xx"),  // offbeat
    bits("x.xxx.xxx.xxx.xx"),  // gallop
    bits("x..x..x.x..x..x."),  // tresillo
    bits("xx.x.xx.xx.x.xx."),  // syncopated
    bits("x.xx.x.xx.x..xxx"),  // broken
    bits("xxx.xx.xxxx.x.x."),  // rolling
};

void Gate::prepare(uint32_t, float) {}

void Gate::reset() {
  gain_ = 1.0f;
  free_ = 0.0;
}

void Gate::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx& ctx) {
  if (p.size() < kParams) common::broken_invariant("the gate got fewer than its 5 parameters");
  const uint32_t n = uint32_t(left.size());
  if (right.size() < n) common::broken_invariant("the gate's right channel is shorter than its left");
  const double beats = note_beats(p[0]);
  const uint32_t pattern = kGatePatterns[choice(p[1], 7)];
  const float depth = p[2], smooth = p[3], mix = p[4];
  const Grid g = grid_of(ctx, beats, free_);
  const double step_s = beats * 60.0 / g.bpm;
  // The 0.001 s keeps the time constant above zero at smooth 0. Smooth 0.5 with steps of 0.125 s
  // gives 0.5 * 0.4 * 0.125 + 0.001 = 0.026 s.
  const float a = float(std::exp(-1.0 / (double(ctx.sample_rate) * (double(smooth) * 0.4 * step_s + 0.001))));
  const float closed = 1.0f - depth;
  const double open_part = 0.8 * g.length;  // an open step closes for its last fifth
  float gain = gain_;
  for (uint32_t i = 0; i < n; ++i) {
    const Grid::Point at = g.point(i);
    // The mask repeats the pattern every 16 notes, so note 17 reads step 1.
    const uint32_t step = uint32_t(int64_t(at.note) & 15);
    const bool open = ((pattern >> step) & 1u) && at.into < open_part;
    const float target = open ? 1.0f : closed;
    gain += (1.0f - a) * (target - gain);
    const float k = 1.0f + mix * (gain - 1.0f);
    left[i] *= k;
    right[i] *= k;
  }
  gain_ = common::flush(gain);
  free_ = free_after(ctx, g, free_, n);
}

void Gate::meters(std::array<float, 8>& out) const { out[0] = gain_; }

}  // namespace dsp::ondril::fx
