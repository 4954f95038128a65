#pragma once
// The mapping functions that draggable controls hand to drag_state: pointer travel since the
// press (dx, dy in points, y down) and the fine flag (Shift) to a new value, always from the
// drag's start value. These are the shared shapes; the ones that follow a parameter row's
// position are in panels/param/maps.h, and a panel with a scale of its own brings its own function.
#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <vector>


namespace widgets {

using Map = std::function<double(double start, float dx, float dy, bool fine)>;

namespace maps {

// The scales of a scaled knob.
enum class Scale { Linear = 0, Log = 1, Sqrt = 2 };

// A knob on the caller's scale between lo and hi: travel points cover the range, 1000 with Shift.
inline Map scaled(Scale scale, double lo, double hi, double travel) {
  return [=](double start, float, float dy, bool fine) {
    double v = std::clamp(start, lo, hi);
    double lin = (v - lo) / std::max(hi - lo, 1e-12);
    double p = scale == Scale::Log ? std::log(v / lo) / std::log(hi / lo) : scale == Scale::Sqrt ? std::sqrt(lin) : lin;
    p = std::clamp(p - double(dy) / (fine ? 1000.0 : travel), 0.0, 1.0);
    if (scale == Scale::Log) return lo * std::pow(hi / lo, p);
    if (scale == Scale::Sqrt) return lo + (hi - lo) * p * p;
    return lo + p * (hi - lo);
  };
}

enum class Axis { X, Y };

// A straight offset: start + gain × d, d being dx along X (right increases) or −dy along Y (up
// increases), with `fine_gain` while Shift is held. Rounded to whole numbers (half away from
// zero) when `integer`. The numeric drag field (step / 110, step / 400), the percent field
// (1 / 150, 1 / 600), amount and handle controls are of this shape.
inline Map offset(Axis axis, double gain, double fine_gain, bool integer = false) {
  return [=](double start, float dx, float dy, bool fine) {
    double d = axis == Axis::X ? double(dx) : -double(dy);
    double v = start + d * (fine ? fine_gain : gain);
    return integer ? std::round(v) : v;
  };
}

// A frequency handle on a logarithmic axis from f_lo at x0 to f_hi at x0 + width: the handle
// follows the pointer along the axis. No fine mode.
inline Map freq_handle(double x0, double width, double f_lo, double f_hi) {
  return [=](double start, float dx, float, bool) {
    double x = x0 + width * std::log(std::max(start, 1.0) / f_lo) / std::log(f_hi / f_lo);
    return f_lo * std::pow(f_hi / f_lo, (x + double(dx) - x0) / width);
  };
}

// A ceiling handle in decibels that moves linearly in amplitude, at least 0.063 (about −24 dB).
inline Map ceiling_handle(double height, double scale) {
  return [=](double start, float, float dy, bool fine) {
    double lin = std::max(std::pow(10.0, start / 20) - double(dy) / height * scale * (fine ? 0.25 : 1.0), 0.063);
    return 20 * std::log10(lin);
  };
}

// A resonance handle: start × e^(−0.012 dy).
inline Map resonance() {
  return [](double start, float, float dy, bool) { return start * std::exp(-0.012 * double(dy)); };
}

// A knob over a list of values: from the entry nearest to start (the first of equals), one
// entry per `per_step` points (16 for the note knob, 22 for the stepped knob; 60 with Shift).
inline Map stepped(std::vector<double> values, double per_step) {
  return [values = std::move(values), per_step](double start, float, float dy, bool fine) {
    if (values.empty()) return start;
    size_t near = 0;
    for (size_t i = 1; i < values.size(); ++i)
      if (std::fabs(values[i] - start) < std::fabs(values[near] - start)) near = i;
    double idx = std::round(double(near) - double(dy) / (fine ? 60.0 : per_step));
    idx = std::clamp(idx, 0.0, double(values.size() - 1));
    return values[size_t(idx)];
  };
}

}  // namespace maps
}  // namespace widgets
