/*
 * Describes the three oscillator rows as data and turns their values into a wave shape, a row
 * layout and a hover text. The card's template walks `kOscRows` by index, places each row with
 * `osc_layout` and draws what `wave_desc` returns. The compact strip shares the same table,
 * footage labels and wave descriptor, so a change here shows in both views.
 */
#include "panels/zorvik/oscillators.h"

#include "engine/dsp/zorvik/choices.h"
#include "engine/dsp/zorvik/params.h"

namespace zorvik {

// The column counts reserve room beside the knobs: row 2 has three knobs and 0.9 of a column for
// its sync lamp, row 3 two knobs and 0.9 for its lamps.
const std::array<OscRow, 3> kOscRows{{
    {"osc1_wave", "osc1_shape", "osc1_octave", "osc1_semi", "osc1_fine", "mix_osc1", palette::kZorvikLamp, 7, 3.0f},
    {"osc2_wave", "osc2_shape", "osc2_octave", "osc2_semi", "osc2_fine", "mix_osc2", palette::kZorvikAmber, 7, 3.9f},
    {"osc3_wave", "osc3_shape", "osc3_octave", "osc3_semi", "osc3_fine", "mix_osc3", palette::kZorvikRed, 6, 2.9f},
}};

const std::array<std::string_view, 5> kFootage{"32'", "16'", "8'", "4'", "2'"};

Wave wave_desc(double wave, double shape) {
  const size_t w = param::choice_index(wave);
  const float s = float(shape);
  // Shape 0.5 gives the centre width itself. With centre 0.12, shape 0 works out at -0.26 and is
  // held at 0.03, so the pulse never vanishes.
  auto pulse = [&](float centre) { return Wave{0, 0, 1, std::clamp((s - 0.5f) * 0.76f + centre, 0.03f, 0.97f)}; };
  switch (w) {
    case 0: return {1, 0, 0, 0.5f};
    case 1: return {0.5f, 0.5f, 0, 0.5f};
    case 2: return {0, 1, 0, 0.5f};
    case 3: return pulse(0.5f);
    case 4: return pulse(0.3f);
    case 5: return pulse(0.12f);
    default: break;
  }
  // Each third of the shape range has its own blend; t = 1/6 is half triangle, half saw. NaN is
  // caught first because clamp would pass it on.
  const float t = std::isnan(s) ? 0.0f : std::clamp(s, 0.0f, 1.0f);
  if (t < 1.0f / 3) return {1 - 3 * t, 3 * t, 0, 0.5f};
  if (t < 2.0f / 3) {
    const float u = 3 * (t - 1.0f / 3);
    return {0, 1 - u, u, 0.5f};
  }
  // Narrows from 0.5 at t = 2/3 to 0.06 at t = 1.
  return {0, 0, 1, 0.5f - 1.32f * (t - 2.0f / 3)};
}

OscLayout osc_layout(ui::Rect c, size_t i) {
  OscLayout l;
  const float rh = c.height() / 3;
  l.top = c.min.y + float(i) * rh;
  // Leaves 6 points between rows; the 19 taken off below is the height of the footage choice above
  // the knobs.
  l.h = rh - 6;
  const float pw = std::min(0.34f * c.width(), 1.6f * l.h);
  l.picture = {{c.min.x, l.top}, {c.min.x + pw, l.top + l.h}};
  l.x0 = c.min.x + pw + 10;
  l.cw = (c.max.x - l.x0) / kOscRows[i].columns;
  // The knob follows the row's height, and no more than its column's width less 4 points so that
  // neighbouring knobs do not meet in a narrow card (down to 22).
  l.knob = std::max(std::min(std::clamp(0.52f * (l.h - 19), 26.0f, 40.0f), l.cw - 4), 22.0f);
  l.y = l.top + 19 + 0.42f * (l.h - 19);
  return l;
}

std::string wave_hover(size_t row, size_t wave) {
  std::string name;
  const std::optional<size_t> r = dsp::zorvik::index(kOscRows[row].wave);
  if (wave < kOscRows[row].waves && r)
    if (auto names = dsp::zorvik::enum_names(*r); names && wave < names->size()) name = std::string((*names)[wave]);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name + ": click for the next wave, right-click for the previous";
}

}  // namespace zorvik
