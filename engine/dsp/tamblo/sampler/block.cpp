// The drum machine's block routine: the kit hand-over at the block start, the block cut into
// chunks of the scratch buffers' size, the events of each chunk with the voices rendered between
// them, the kit bus after each chunk and the meters at the end.
#include <algorithm>
#include <cmath>

#include "engine/dsp/tamblo/sampler/tamblo.h"

namespace dsp::tamblo::sampler {

void Tamblo::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  bus.started = true;
  std::fill_n(left, frames, 0.0f);
  std::fill_n(right, frames, 0.0f);
  hand_over();

  const auto events = ctx.events;
  size_t next = 0;
  for (uint32_t start = 0; start < frames; start += kChunk) {
    const uint32_t n = std::min(kChunk, frames - start);
    const bool last = frames - start <= kChunk;
    std::fill_n(room_bus[0].data(), n, 0.0f);
    std::fill_n(room_bus[1].data(), n, 0.0f);
    float* l = left + start;
    float* r = right + start;
    uint32_t at = 0;  // the render point in the chunk
    for (; next < events.size(); ++next) {
      const MidiEvent& e = events[next];
      uint32_t t = e.frame > start ? e.frame - start : 0;
      if (t >= n) {
        if (!last) break;  // waits for a later chunk
        t = n;
      }
      if (t > at) {
        render(l + at, r + at, t - at, at, ctx);
        at = t;
      }
      handle(e);
    }
    if (n > at) render(l + at, r + at, n - at, at, ctx);
    run_bus(l, r, n);
  }
  publish_meters();
}

void Tamblo::hand_over() {
  std::shared_ptr<const kit::Kit> k = slot->kit.load();
  if (k == live_kit) return;
  if (prev_kit) {
    // Only the main thread frees kits: with no room to put the outgoing one, the change waits.
    if (std::none_of(retired.begin(), retired.end(), [](const auto& r) { return !r; })) return;
    // A second change cuts what the first left fading.
    for (Voice& v : voices)
      if (v.old_kit) v.active = false;
    retire_kit(prev_kit);
  }
  for (Voice& v : voices)
    if (v.active) {
      v.old_kit = true;
      fade_within(v, 0.008f);
    }
  prev_kit = std::move(live_kit);
  live_kit = std::move(k);
  resolve_mics();
}

void Tamblo::run_bus(float* left, float* right, uint32_t n) {
  if (n == 0) return;
  // The output level, ramped over the chunk from the last gain to the level's.
  const float target = std::pow(10.0f, bus.kit_values[kit_row::level_db] / 20.0f);
  const float from = bus.level_gain;
  const float step = (target - from) / float(n);
  float peak_l = 0.0f, peak_r = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const float g = from + float(i + 1) * step;
    left[i] *= g;
    right[i] *= g;
    peak_l = std::max(peak_l, std::fabs(left[i]));
    peak_r = std::max(peak_r, std::fabs(right[i]));
  }
  bus.level_gain = target;
  tap_->raise(1, peak_l);
  tap_->raise(2, peak_r);
}

}  // namespace dsp::tamblo::sampler
