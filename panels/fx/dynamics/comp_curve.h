#pragma once
// The compressor panel's geometry and mappings: its regions, the transfer graph's dB scale, the
// device's static curve (in 32-bit floats, as the device computes it) and the drags of the
// graph's threshold, knee and ratio handles and of the history's threshold line.
#include "panels/ui/geom.h"

namespace fx::dynamics {

// The compressor's gain computer: threshold t, ratio r, knee k and make-up m in dB.
struct CompCurve {
  float t = -18.0f, r = 3.0f, k = 6.0f, m = 0.0f;
  float out(float in) const;
};

// The transfer graph's scale: -60 dB at the left and bottom, +6 dB at the right and top.
struct DbScale {
  ui::Rect r;
  float x(float db) const { return r.min.x + (db + 60.0f) / 66.0f * r.width(); }
  float y(float db) const { return r.max.y - (db + 60.0f) / 66.0f * r.height(); }
  float px_x() const { return r.width() / 66.0f; }
  float px_y() const { return r.height() / 66.0f; }
};

// The regions inside the frame's graph area V.
struct CompLayout {
  ui::Rect transfer;  // T
  ui::Rect history;   // H
  ui::Rect column;    // the gain-reduction column
  ui::Rect key;       // the key strip
};
CompLayout comp_layout(ui::Rect v);

// THRESH handle: dx points to the right move the threshold by dx / px_x dB (a quarter when fine).
double thresh_drag(double start, float dx, bool fine, float px_x);
// Knee handle: dx points to the right narrow the knee by 2 dx / px_x dB.
double knee_drag(double start, float dx, float px_x);
// Ratio handle at +3 dB in, on the curve's rise over the threshold there: o = max(3 - t, 1),
// rise = clamp(o / max(start, 1) - dy / px_y, o / 20, o), ratio = o / rise.
double ratio_drag(double start, double threshold, float dy, float px_y);
// History threshold line: dy points down lower the threshold by dy / (graph height / 66) dB.
double hist_thresh_drag(double start, float dy, bool fine, float graph_h);

}  // namespace fx::dynamics
