#pragma once
// The mappings of controls that move along a parameter row's position (see panels/param/position.h):
// the standard parameter knob and the slider. The other shapes are in panels/widgets/maps.h.
#include "engine/dsp/params.h"
#include "panels/param/position.h"
#include "panels/widgets/maps.h"

namespace param::maps {

using widgets::Map;

// A knob that moves by its row's position: denorm(norm(start) − dy / per), with Shift
// − dy / fine_per. The standard parameter knob is (190, 1000), a large central knob (260, 1200).
inline Map knob(dsp::ParamSpec row, double per = 190, double fine_per = 1000) {
  return [=](double start, float, float dy, bool fine) {
    return param::denorm_of(row, param::norm_of(row, start) - double(dy) / (fine ? fine_per : per));
  };
}

// A slider along its track: up (vertical) or right (horizontal) increases; the whole track
// covers the whole range, with Shift a fifth of it.
inline Map slider(dsp::ParamSpec row, bool vertical, double length) {
  return [=](double start, float dx, float dy, bool fine) {
    double d = vertical ? -double(dy) : double(dx);
    return param::denorm_of(row, param::norm_of(row, start) + d * (fine ? 0.2 : 1.0) / length);
  };
}

}  // namespace param::maps
