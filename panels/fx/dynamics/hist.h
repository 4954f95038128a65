#pragma once
// Level and gain-reduction histories read from a device's metering tap: the newest n values of a
// ring across a plot, on a dB scale from lo (bottom) to hi (top).
#include <cstdint>
#include <memory>
#include <span>

#include "engine/dsp/tap/tap_ring.h"
#include "panels/ui/painter.h"

namespace fx::dynamics {

struct Hist {
  std::span<const std::unique_ptr<dsp::tap::TapRing>> rings;  // the tap's rings
  ui::Rect rect;
  uint32_t n = 240;  // two seconds at the taps' 120 values per second
  float lo = -60.0f;
  float hi = 0.0f;

  // Gain reduction in dB hanging down from the top edge on the plot's dB scale, filled up to the
  // top edge; no line for a fully transparent colour.
  void gr(ui::Painter& p, size_t ring, ui::Color color) const;
  // Linear amplitudes as dB, filled down to the bottom edge at `fill` opacity (0..1; 0 none) and
  // traced at `line` opacity (0 none).
  void level(ui::Painter& p, size_t ring, ui::Color color, float fill, float line) const;
  // The largest of the ring's newest four values and 0; NaN values are passed over.
  float now(size_t ring) const;
  // The plot's dB grid, a line every 12 dB.
  void grid(ui::Painter& p) const;

 private:
  const dsp::tap::TapRing* ring_at(size_t i) const;
};

}  // namespace fx::dynamics
