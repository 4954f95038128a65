/*
 * Computes the geometry of the synth's oscillator, envelope and filter boxes and draws their
 * contents. Each drawing step takes a box and plain values; the envelope's corners travel from
 * env_view to env_box as an EnvView, and the filter's curve and handle share one frequency axis
 * and zero line. The oscillator view alone reads the tap, and falls back to the ideal wave shape
 * when there is no trace to show.
 */
#include "panels/fx/dynamics/synth_panel.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "panels/fx/classic/gr_history.h"
#include "panels/fx/curves/curves.h"
#include "panels/fx/dynamics/filters_db.h"
#include "panels/kitx/graph.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

namespace {

constexpr size_t kScopeWindow = 2048;
// The filter's frequency limits serve both filter_axis and the logarithm in filter_handle.
// handle_cutoff goes out through one and back through the other, so they must agree or the cutoff
// would jump when a drag starts.
constexpr float kLoHz = 30.0f, kHiHz = 20000.0f;

}  // namespace

SynthLayout synth_layout(ui::Rect v) {
  // Two gaps of 8 separate the three columns: a width of 616 gives columns of 200 starting at 0,
  // 208 and 416.
  const float cw = (v.width() - 16) / 3;
  auto col = [&](int i) {
    const float x0 = v.min.x + float(i) * (cw + 8);
    return ui::Rect{{x0, v.min.y}, {x0 + cw, v.max.y}};
  };
  return {col(0), col(1), col(2), cw};
}

std::vector<std::string_view> wave_labels(float cw) {
  if (cw > 230) return {"Saw", "Square", "Sine", "Triangle"};
  return {"Saw", "Sq", "Sin", "Tri"};
}

int wave_shape(double wave) {
  // Tested first because a NaN would pass through round and clamp, and converting it to int is
  // undefined.
  if (!std::isfinite(wave)) return 0;
  return int(std::clamp(std::round(wave), 0.0, 3.0));
}

// Sustain has no duration of its own, so it gets a quarter of the other times, and at least 50.
// Times of 10, 90 and 300 give a stretch of 100 and a total of 500. The point order matters:
// env_box finds the corners by index, which needs 24 points from the decay and 51 in all.
EnvView env_view(float a, float d, float s, float r, ui::Rect plot) {
  EnvView e;
  e.stretch = std::max(a + d + r, 200.0f) / 4;
  e.total = a + d + e.stretch + r;
  const curves::EnvTimes t{a, d, s, r};
  auto y = [&](float level) { return plot.max.y - level * plot.height(); };
  e.points.reserve(51);
  e.points.push_back({e.x(0, plot), y(0)});
  e.points.push_back({e.x(a, plot), y(1)});
  const curves::Points decay = curves::env_decay(t, e.total, plot);
  e.points.insert(e.points.end(), decay.begin(), decay.end());
  e.points.push_back({e.x(a + d + e.stretch, plot), y(s)});
  const curves::Points release = curves::env_release(t, e.stretch, e.total, plot);
  e.points.insert(e.points.end(), release.begin(), release.end());
  return e;
}

kitx::FreqAxis filter_axis(ui::Rect box) { return kitx::FreqAxis{box, kLoHz, kHiHz}; }
float filter_zero_y(ui::Rect box) { return box.min.y + 0.4f * box.height(); }
// 24 dB take 0.3 of the height. In a box 200 high, 0 dB lies 80 below the top and +12 dB 30 above
// that. The upper limit of 30 dB stays just inside the box, while -60 dB falls below its bottom
// edge.
float filter_db_y(ui::Rect box, float db) {
  return filter_zero_y(box) - std::clamp(db, -60.0f, 30.0f) / 24.0f * 0.3f * box.height();
}

// The height is q in decibels on the scale of filter_db_y, but without its clamp: q 1 sits on the
// zero line and q 2 about 6 dB above. q must be positive for the logarithm; the cutoff is guarded
// by the floor of 1 Hz.
ui::Vec2 filter_handle(ui::Rect box, double cutoff, double q) {
  const float x = box.min.x + box.width() * float(std::log(std::max(cutoff, 1.0) / kLoHz) / std::log(kHiHz / kLoHz));
  const float y = filter_zero_y(box) - 20.0f * float(std::log10(q)) / 24.0f * 0.3f * box.height();
  return {x, y};
}

double handle_cutoff(ui::Rect box, double start, float dx) {
  const kitx::FreqAxis axis = filter_axis(box);
  // Only the x is used, so the q of 1.0 has no effect.
  return axis.f_of(filter_handle(box, start, 1.0).x + dx);
}

// Exponential, so equal drags scale q by equal factors and a positive q stays positive. Moving up
// 58 points about doubles it.
double handle_q(double start, float dy) { return start * std::exp(-0.012 * double(dy)); }

std::string voices_text(float sounding) {
  return fmt::format("{} / 16 voices", std::isfinite(sounding) ? sounding : 0.0f);
}

// Returns whether a live trace was drawn. The trace needs a tap, a live panel, a sounding voice
// and the scope ring; if one is missing, or the trace comes back empty, the ideal shape is drawn
// filled and at full strength instead of as a faint guide.
bool osc_view(ui::Painter& p, ui::Rect o, int wave, const dsp::tap::FxTap* tap, bool live, ui::Color accent) {
  const ui::Rect w{{o.min.x + 10, o.min.y + 26}, {o.max.x - 10, o.max.y - 34}};
  const float ym = w.centre().y;
  p.line({o.min.x, ym}, {o.max.x, ym}, palette::kLine, 1.0f);
  const curves::Points shape = curves::osc_shape(wave, uint32_t(std::max(w.width() / 1.5f, 0.0f)), w);

  const float sounding = meter_word(tap, dsp::synth::meter::kSounding);
  curves::Points trace;
  if (tap && live && sounding > 0.5f) {
    if (const dsp::tap::TapRing* ring = tap->ring(dsp::synth::trace::kScope)) {
      std::array<float, kScopeWindow> window;
      ring->read_newest(window);
      trace = curves::scope(window, w);
    }
  }
  const bool scope = !trace.empty();
  if (scope) {
    p.polyline(shape, false, ui::at_opacity(accent, 76), 1.0f);
    p.polyline(trace, false, ui::mix(accent, palette::kWhite, 0.2f), 1.5f);
  } else if (shape.size() >= 2) {
    kitx::fill_between(p, shape, curves::scope_baseline(shape, ym), ui::at_opacity(accent, 35));
    p.polyline(shape, false, accent, 2.0f);
  }

  const ui::Rect cap = widgets::caps(p, {o.min.x + 8, o.min.y + 10}, ui::Anchor::left_center(),
                                     scope ? "OSC · LIVE" : "OSCILLATOR", palette::kTextFaint);
  const std::string voices = voices_text(sounding);
  // The voice count is left out when it would come closer than 14 to the caption, so narrow boxes
  // don't overlap their texts.
  if (cap.max.x + 14 + ui::line_width(p.fonts(), {ui::Family::Num, 9}, voices) <= o.max.x - 8)
    widgets::num(p, {o.max.x - 8, o.min.y + 10}, ui::Anchor::right_center(), voices, 9,
                 sounding > 0.5f ? palette::kText : palette::kTextFaint);
  return scope;
}

void env_box(ui::Painter& p, ui::Rect e, const EnvView& env, ui::Rect plot, bool live, float level, ui::Color accent) {
  widgets::caps(p, {e.min.x + 8, e.min.y + 10}, ui::Anchor::left_center(), "ENVELOPE", palette::kTextFaint);
  // The fixed indices below are valid only for a full set of 51 points; with another count the box
  // shows just its caption.
  if (env.points.size() != 51) return;
  kitx::fill_grad(p, env.points, ui::at_opacity(accent, 56), ui::at_opacity(accent, 7), plot.max.y);
  p.polyline(env.points, false, accent, 2.0f);
  // The times back from the shape's corners: attack peak, decay end (the sustain start), sustain end.
  const float xa = env.points[1].x, xd = env.points[25].x, xs = env.points[26].x, x1 = plot.max.x;
  const std::pair<float, std::string_view> letters[] = {
      {(plot.min.x + xa) / 2, "A"}, {(xa + xd) / 2, "D"}, {(xd + xs) / 2, "S"}, {(xs + x1) / 2, "R"}};
  for (const auto& [x, t] : letters) widgets::caps(p, {x, e.max.y - 9}, ui::Anchor::center(), t, palette::kTextDim);
  for (float x : {xa, xd, xs}) p.line({x, plot.min.y}, {x, plot.max.y}, palette::kLine, 1.0f);
  if (live) {
    p.rect_filled({{e.max.x - 9, plot.min.y}, {e.max.x - 5, plot.max.y}}, 1, palette::kControl);
    // A level that isn't finite empties the bar, and the clamp keeps it within its track.
    const float v = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    p.rect_filled({{e.max.x - 9, plot.max.y - v * plot.height()}, {e.max.x - 5, plot.max.y}}, 1, accent);
  }
}

void filter_box(ui::Painter& p, ui::Rect f, float cutoff, float q, float sample_rate) {
  const kitx::FreqAxis axis = filter_axis(f);
  axis.grid(p);
  const float y0 = filter_zero_y(f);
  p.line({f.min.x, y0}, {f.max.x, y0}, palette::kUnity, 1.0f);
  // One sample for every 2 points of width, and at least one.
  const std::vector<float> xs = curves::response_xs(f.min.x, f.max.x, uint32_t(std::max(f.width() / 2, 1.0f)));
  const FilterRow rows[] = {{dsp::FilterKind::LowPass, cutoff, q, 0.0f}};
  std::vector<float> db = filters_db(rows, xs, axis, sample_rate);
  // Non-finite gains become 0 dB, so they can't put invalid coordinates into the fill and the
  // line.
  for (float& d : db)
    if (!std::isfinite(d)) d = 0.0f;
  const curves::Points curve = curves::response_points(xs, db, y0, f.height(), 0.3f);
  kitx::fill_grad(p, curve, ui::at_opacity(kSynthFilter, 45), ui::at_opacity(kSynthFilter, 5), f.max.y);
  p.polyline(curve, false, kSynthFilter, 2.0f);
  widgets::caps(p, {f.min.x + 8, f.min.y + 10}, ui::Anchor::left_center(), "FILTER", palette::kTextFaint);
}

// Goes before the box's contents, which it would otherwise cover; synth_box_close follows them so
// the outline stays on top.
void synth_box_open(ui::Painter& p, ui::Rect box) { p.rect_filled(box, 4, palette::kBackground); }
void synth_box_close(ui::Painter& p, ui::Rect box) { classic::box_outline(p, box); }

}  // namespace fx::dynamics
