/*
 * Splits the compressor's graph area into regions and turns pointer travel into parameter values.
 * The drags are pure functions of the start value and the travel, so they hold no state between
 * calls. The points per dB come from the caller and are used as divisors, so they must not be
 * zero.
 */
#include "panels/fx/dynamics/comp_curve.h"

#include <algorithm>
#include <cmath>

#include "panels/fx/curves/curves.h"

namespace fx::dynamics {

float CompCurve::out(float in) const { return curves::CompAxes{t, r, k, m}.out(in); }

CompLayout comp_layout(ui::Rect v) {
  const float bottom = v.max.y - 30;
  // The transfer graph is square, limited by the free height or by 42 % of the width, so a dB is
  // equally long on both axes.
  const float s = std::min(bottom - v.min.y, 0.42f * v.width());
  CompLayout l;
  l.transfer = {v.min, {v.min.x + s, bottom}};
  l.history = {{l.transfer.max.x + 8, v.min.y}, {v.max.x - 42, bottom}};
  l.column = {{v.max.x - 34, v.min.y}, {v.max.x, bottom}};
  l.key = {{v.min.x, v.max.y - 22}, v.max};
  return l;
}

double thresh_drag(double start, float dx, bool fine, float px_x) {
  return start + (fine ? 0.25 : 1.0) * double(dx) / double(px_x);
}

double knee_drag(double start, float dx, float px_x) { return start - 2.0 * double(dx) / double(px_x); }

double ratio_drag(double start, double threshold, float dy, float px_y) {
  // With a threshold of -18 the input at +3 dB is 21 dB over it, and a ratio of 3 leaves a rise of
  // 7. Dragging up by 3 dB makes the rise 10 and the ratio 2.1. The clamp on the rise holds the
  // ratio between 1 and 20.
  const double o = std::max(3.0 - threshold, 1.0);
  const double rise0 = o / std::fmax(start, 1.0);  // fmax: a start that is not a number reads 1
  const double rise = std::clamp(rise0 - double(dy) / double(px_y), o / 20.0, o);
  return o / rise;
}

double hist_thresh_drag(double start, float dy, bool fine, float graph_h) {
  return start - (fine ? 0.25 : 1.0) * double(dy) / (double(graph_h) / 66.0);
}

}  // namespace fx::dynamics
