/*
 * Holds the arithmetic behind the pad grid and knobs: where a slot lies, how hard a click strikes,
 * and how a drag changes a value. `pad_drag` works on the knob's normalised position and passes
 * the result through `pad_step`, so values are rounded after the move.
 */
#include "panels/tamblo/pads.h"

#include <cmath>

namespace panels::tamblo {

ui::Rect pad_slot(ui::Rect content, size_t i) {
  // The 18 is the three gaps of 6 between four cells.
  const float w = (content.width() - 18) / 4, h = (content.height() - 18) / 4;
  const float col = float(i % 4), row = float(3 - i / 4);
  const ui::Vec2 at{content.min.x + col * (w + 6), content.min.y + row * (h + 6)};
  return {at, {at.x + w, at.y + h}};
}

bool inside(ui::Rect r, ui::Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

int click_velocity(float y, float y0, float y1) {
  // Clamped before scaling, so a y outside the pad still gives 40 to 127; halfway up gives 43.5 +
  // 40, rounded to 84.
  return int(std::round(std::clamp(double(y1 - y) / double(y1 - y0), 0.0, 1.0) * 87 + 40));
}

double pad_reference(size_t row) {
  namespace r = dsp::tamblo::pad_row;
  switch (row) {
    case r::level_db: case r::pan: case r::tune_st: case r::cents: case r::choke: case r::eq_low_db:
    case r::eq_mid1_db: case r::eq_mid2_db: case r::eq_high_db: case r::trans_attack_db: case r::trans_sustain_db:
      return norm_f(dsp::tamblo::pad_row_spec(row), 0.0);
    case r::decay_ms: case r::lowpass_hz:
      return 1.0;
    default:
      return 0.0;
  }
}

double pad_step(size_t row, double value, bool fine) {
  namespace r = dsp::tamblo::pad_row;
  if (row == r::tune_st) return fine ? std::round(value * 10) / 10 : std::round(value);
  if (row == r::cents || row == r::choke) return std::round(value);
  return value;
}

double pad_drag(size_t row, double start, float dy, bool fine) {
  const dsp::ParamSpec& spec = dsp::tamblo::pad_row_spec(row);
  return pad_step(row, denorm_f(spec, norm_f(spec, start) - double(dy) / (fine ? 1000.0 : 190.0)), fine);
}

}  // namespace panels::tamblo
