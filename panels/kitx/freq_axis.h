#pragma once
// The logarithmic frequency axis of a plot: frequency to x and back, and its grid of decade and
// minor lines with their labels.
#include "panels/ui/painter.h"

namespace kitx {

struct FreqAxis {
  ui::Rect rect;    // the plot area
  double lo = 20;   // Hz at the left edge
  double hi = 20000;  // Hz at the right edge, above lo

  // x(f) = left + width × ln(f / lo) / ln(hi / lo).
  float x_of(double f) const;
  // f(x) = lo × (hi / lo)^((x − left) / width).
  double f_of(float x) const;
  // Vertical lines at the decades (palette::kLine) and their multiples 2..9 (palette::kGridMinor) inside (lo, hi),
  // labelled in "num" 8.5 pt from 20 Hz to 20 kHz where they fit: decades always, 2× and 5× on
  // plots at least 260 wide, 3× on plots wider than 520.
  void grid(ui::Painter& p) const;
};

}  // namespace kitx
