#pragma once
// The split of a block at its MIDI events' frames, which every instrument renders the same way:
// render up to the next event's frame, apply the event, continue. Inline and templated on the
// two callbacks, so the split costs nothing per sample.
//
//   dsp::common::split_at_events(ctx.events, frames,
//       [&](uint32_t from, uint32_t to) { render(left + from, right + from, to - from); },
//       [&](const MidiEvent& e, uint32_t) { handle(e); });
//
// Frames are block offsets. An event's frame is clamped into the span being split; an event
// dated before the render point (out of order) applies at the render point, after what was
// rendered; events at the same frame apply in list order with nothing rendered between them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/dsp/midi.h"

namespace dsp::common {

// Splits the span [begin, end) of a block at the events from index `next` on and answers the
// index of the first event left. An event at or past `end` waits for a later span unless `last`,
// when it applies at `end`. `render(from, to)` is called only with from < to and covers the span
// exactly once in order; `apply(event, frame)` gets the event's frame clamped to [begin, end]
// (not to the render point, which the caller's render position already holds).
template <class Render, class Apply>
inline size_t split_at_events(std::span<const MidiEvent> events, size_t next, uint32_t begin, uint32_t end,
                              bool last, Render&& render, Apply&& apply) {
  uint32_t at = begin;  // the render point
  for (; next < events.size(); ++next) {
    const MidiEvent& e = events[next];
    uint32_t t = std::max(e.frame, begin);
    if (t >= end) {
      if (!last) break;  // waits for a later span
      t = end;
    }
    if (t > at) {
      render(at, t);
      at = t;
    }
    apply(e, t);
  }
  if (end > at) render(at, end);
  return next;
}

// The whole block [0, frames) at once: every event applies in it.
template <class Render, class Apply>
inline void split_at_events(std::span<const MidiEvent> events, uint32_t frames, Render&& render, Apply&& apply) {
  split_at_events(events, 0, 0, frames, true, render, apply);
}

}  // namespace dsp::common
