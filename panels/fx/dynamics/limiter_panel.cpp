/*
 * Places the limiter's boxes, turns tap readings into readout text and colour, and converts the
 * ceiling between decibels and points. The panel template draws the well and the traces first,
 * then calls limiter_readouts, which lays heading, frame, reduction column and readouts over them.
 * Nothing is kept between calls.
 */
#include "panels/fx/dynamics/limiter_panel.h"

#include <algorithm>

#include <fmt/format.h>

namespace fx::dynamics {

namespace {
constexpr Tag kKeys[] = {{"IN", palette::kTraceIn}, {"OUT", palette::kRight}, {"GR", palette::kReduction}};
}  // namespace

// Measured leftwards from the readouts: 8 free, 34 of reduction column, 8 free, then the history.
// A wide graph ending at 800 gives readouts at 650, column 608 to 642, history up to 600.
LimiterLayout limiter_layout(ui::Rect g, bool wide) {
  const float xr = g.max.x - (wide ? 150.0f : 104.0f);
  return {{g.min, {xr - 50, g.max.y}}, {{xr - 42, g.min.y}, {xr - 8, g.max.y}}, xr};
}

LimiterReadings limiter_readings(const dsp::tap::FxTap* tap) {
  namespace w = dsp::builtin::limiter_meter;
  return {meter_word_or(tap, w::kReduction, 0.0f), meter_word_or(tap, w::kPeak, -120.0f),
          meter_word_or(tap, w::kMomentary, -120.0f), meter_word_or(tap, w::kShortTerm, -120.0f),
          meter_word_or(tap, w::kPeakMax, -120.0f)};
}

float limiter_ceiling_y(ui::Rect plot, float ceiling_db) {
  return plot.max.y - plot.height() * (ceiling_db + 36.0f) / 42.0f;
}

// The 42 must stay the span used by limiter_ceiling_y, or the line would drift from the pointer.
// With 210 points of plot a dB takes 5, so 10 points down lowers the ceiling by 2 dB, or 0.5 when
// fine. The negated test also catches a NaN height.
double ceiling_drag(double start, float dy, bool fine, float plot_h) {
  if (!(plot_h > 0)) return start;
  return start - double(dy) / (double(plot_h) / 42.0) * (fine ? 0.25 : 1.0);
}

std::string limiter_value(float v, std::string_view unit, bool live) {
  if (!live || !std::isfinite(v) || v < -90.0f) return fmt::format("\u2014  {}", unit);
  return fmt::format("{:.1f} {}", v, unit);
}

ui::Color peak_color(float v, float ceiling_db) { return v > ceiling_db + 0.3f ? palette::kOver : palette::kText; }

std::string lookahead_note(double sample_rate) {
  // Rounds down: 44100 Hz gives 220.5, shown as 220.
  const double n = std::floor(sample_rate * 0.005);
  return fmt::format("5 ms \u00b7 {} smp", std::isfinite(n) && n > 0 ? int64_t(n) : 0);
}

void limiter_readouts(ui::Painter& p, const LimiterLayout& l, ui::Rect g, const LimiterReadings& r, float ceiling_db,
                      bool live) {
  head_key(p, l.history, "INPUT AFTER GAIN \u00b7 OUTPUT \u00b7 GAIN REDUCTION", "LEVEL", kKeys);
  kitx::well_frame(p, l.history);
  gr_column(p, l.column, r.gr, 18);
  // Four rows share the height left by three gaps of 6, and stop growing at 64.
  const float hgt = std::min((g.height() - 18) / 4, 64.0f);
  struct Row {
    std::string_view label;
    float v;
    std::string_view unit;
    ui::Color color;
  };
  const Row rows[] = {{"TRUE PEAK", r.peak, "dBTP", peak_color(r.peak, ceiling_db)},
                      {"TRUE PEAK MAX", r.peak_max, "dBTP", peak_color(r.peak_max, ceiling_db)},
                      {"MOMENTARY", r.momentary, "LUFS", palette::kText},
                      {"SHORT-TERM", r.short_term, "LUFS", palette::kText}};
  for (size_t k = 0; k < std::size(rows); ++k) {
    const float y0 = g.min.y + float(k) * (hgt + 6);
    kitx::readout(p, {{l.readout_x, y0}, {g.max.x, y0 + hgt}}, rows[k].label, limiter_value(rows[k].v, rows[k].unit, live),
                  rows[k].color);
  }
}

}  // namespace fx::dynamics
