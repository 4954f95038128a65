#pragma once
// The modulation panels' kit: the two-row tempo-sync selector (which note, then straight, dotted
// or triplet), the knob that steps through note lengths, the control rows of an LFO panel (the
// sync block, the rate knob and two rows of knobs) and the display of what the LFO does over two
// cycles, kept in the view cache, with its live playhead. The delay and reverb panels use the
// selector and the note knob too.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/modfx/note_name.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/fx/param_row.h"
#include "panels/fx/space.h"
#include "panels/fx/space/cache.h"
#include "panels/fx/space/kit.h"
#include "panels/kit/choice.h"
#include "panels/kit/knob.h"
#include "panels/kitx/graph.h"
#include "panels/param/drag_param.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/recorder.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace fx::space {

// ---- the tempo-sync selector ----

// The length factor of a kind: 1 (straight), 1.5 (dotted) or 2/3 (triplet).
double kind_factor(Subdivision k);

// What the selector shows for a sync value: the "Free" row (index 0) and no kind at 0 or below,
// else the row and kind `split_note` matches; neither when nothing matches.
struct SyncChoice {
  std::optional<size_t> row;
  std::optional<Subdivision> kind;
};
SyncChoice sync_choice(std::span<const NoteRow> table, double beats);
// The sync a click on the synced row `i` sends: its length times the current kind's factor
// (straight when no kind is current), or its straight length when that is above `largest`.
double row_pick(std::span<const NoteRow> table, double largest, const SyncChoice& now, size_t i);
// The sync a click on the kind `k` sends while a synced row is current: that row's length times
// the kind's factor; none while "Free" is chosen, nothing matched or the length is above `largest`.
std::optional<double> kind_pick(std::span<const NoteRow> table, double largest, const SyncChoice& now, Subdivision k);

// A second parameter value sent with "Free", so that what is heard does not jump.
struct Extra {
  std::string_view name;
  double value = 0.0;
};
// The one JSON object "Free" sends: the sync at 0 and the extra value (null when not finite).
nlohmann::json free_edit(std::string_view sync_name, const std::optional<Extra>& extra);

// Reports the row under `id` and segment i of its `count` under "id.i", so that a host finds a
// segment by its test id (kst-host gui --click-id).
void expose_segments(const ui::Ui& ui, ui::Rect r, std::string_view id, size_t count);

// The selector in `r`: row 1 ("sync_n", instance id, name) with one segment per table row, row 2
// ("sync_m", instance id, name) Straight / Dotted / Triplet, in the accent while synced and in
// the faint text colour while free. A pick goes out as one one-shot JSON object of values.
template <class H>
void sync_select(Fx<H>& fx, const ui::Ui& ui, const model::Plugin& model, ui::Rect r, double largest,
                 std::string_view name, std::span<const NoteRow> table, ui::Color accent,
                 const std::optional<Extra>& extra) {
  const double b = fx.pv(name);
  const SyncChoice now = sync_choice(table, b);
  const float h = std::min((r.max.y - r.min.y - 6.0f) / 2.0f, 20.0f);
  const ui::Rect row1{{r.min.x, r.min.y}, {r.max.x, r.min.y + h}};
  const ui::Rect row2{{r.min.x, r.min.y + h + 5.0f}, {r.max.x, r.min.y + 2.0f * h + 5.0f}};
  const std::string_view inst = model.instance_id;

  std::array<std::string_view, 16> labels{};
  const size_t n = std::min(table.size(), labels.size());
  for (size_t i = 0; i < n; ++i) labels[i] = table[i].label;
  expose_segments(ui, row1, "sync_n", n);
  if (std::optional<size_t> pick = kit::segmented(ui, row1, std::tuple("sync_n", inst, name),
                                                  std::span<const std::string_view>(labels.data(), n),
                                                  now.row.value_or(n), accent)) {
    if (!(table[*pick].beats > 0.0)) {
      fx.fx_send(free_edit(name, extra));
    } else {
      nlohmann::json edit = nlohmann::json::object();
      edit[std::string(name)] = row_pick(table, largest, now, *pick);
      fx.fx_send(edit);
    }
  }

  expose_segments(ui, row2, "sync_m", 3);
  const size_t kind = now.kind ? size_t(*now.kind) : 3;
  if (std::optional<size_t> pick =
          kit::segmented(ui, row2, std::tuple("sync_m", inst, name), kSubdivisionLabels, kind,
                         b > 0.0 ? accent : palette::kTextFaint)) {
    if (std::optional<double> v = kind_pick(table, largest, now, Subdivision(*pick))) {
      nlohmann::json edit = nlohmann::json::object();
      edit[std::string(name)] = *v;
      fx.fx_send(edit);
    }
  }
}

// ---- the note knob ----

// The index of the value nearest `v` (the first of equally near ones); 0 for an empty list.
size_t nearest_note(std::span<const double> values, double v);
// The index a vertical drag of `dy` points (down positive) reaches from index i0 of `count`:
// trunc(i0 - dy / s) with s = 60 points fine and 16 otherwise, held to the list.
size_t note_step(size_t i0, size_t count, float dy, bool fine);
// "{help}\nDrag up/down to step through the note values".
std::string note_knob_hover(std::string_view help);
// The value text's resting colour: the accent lightened 55 % towards white, per channel
// trunc(c + (255 - c) 0.55).
ui::Color note_text_colour(ui::Color accent);

// A knob of side `size` centred on (cx, cy) under ("nknob", instance id, name) that steps the
// parameter through `values` (ascending): dragging up moves to longer notes. Its caption and
// the note name of the value below it. A name the device's rows lack draws and sends nothing.
template <class H>
void note_knob(Fx<H>& fx, const ui::Ui& ui, const model::Plugin& model, std::string_view name,
               std::string_view label, ui::Color accent, float cx, float cy, float size,
               std::span<const double> values) {
  const std::optional<dsp::ParamSpec> row = spec_of(model, name);
  if (!row) return;
  const ui::Rect box = ui::Rect::centred({cx, cy}, size);
  ui.expose(name, box);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("nknob", std::string_view(model.instance_id), name));
  const double before = fx.pv(name);
  // The map answers exact note values: no display step may bend a triplet.
  const double v = param::drag_param(
      fx.host, ui, resp, name,
      [&](double start, float, float dy, bool fine) {
        if (values.empty()) return start;
        return values[note_step(nearest_note(values, start), values.size(), dy, fine)];
      },
      false);
  if (resp.double_clicked && std::fabs(before - row->def) > 1e-9) param::send_one(fx.host, name, row->def, std::nullopt);

  const bool active = resp.hovered || resp.dragged;
  const size_t k = nearest_note(values, v);
  const float pos = values.size() > 1 ? float(k) / float(values.size() - 1) : 0.0f;
  ui::Painter& p = ui.painter();
  kit::knob_draw(p, accent, active, cx, cy, size, pos, 0.0f);
  const float bottom = cy + size / 2.0f;
  widgets::caps(p, {cx, bottom + 10.0f}, ui::Anchor::center(), label, palette::kText);
  widgets::num(p, {cx, bottom + 24.0f}, ui::Anchor::center(), dsp::modfx::note_name(v), 11.0f,
               active ? palette::kWhite : note_text_colour(accent));
  ui::hover_text(ui, resp, note_knob_hover(row->help));
}

// ---- the control rows ----

// A knob of a control row: parameter, caption, taper and value text.
struct KnobDesc {
  std::string_view name, label;
  Taper taper = Taper::Linear;
  std::string (*format)(double) = nullptr;
};

// The LFO rate the panel shows and "Free" keeps: (bpm / 60) / sync while `sync` is above 0, else
// `rate_hz`; held to 0.02 .. `most` (the rate row's maximum).
double lfo_rate(double sync, double rate_hz, double bpm, double most);
// The rate knob's text: "{:.2} Hz" below 1 Hz, else "{:.1} Hz".
std::string rate_fmt(double hz);
// The project's tempo at the transport position; 120 BPM without a project.
double tempo_at(const model::Project* project, double position);
// The most a modulation rate row allows: its maximum, 10 Hz without a row.
double rate_most(const model::Plugin& model);

// The first knob of a row led by a tempo-synced length: while synced a note knob on the sync
// parameter over the table's note values up to `largest`, else the free knob; "Free" in the
// selector sends the free parameter at `keep` so that what is heard does not jump.
struct SyncKnob {
  std::string_view sync = "sync";
  std::string_view label;
  KnobDesc free;
  double keep = 0.0;
  double largest = kModMaxBeats;
};

// The sync block and both knob rows of a time or modulation panel in the areas `a`: the caption
// and selector, row 1 led by the synced knob, row 2 from `start` of its width on. Answers the
// area left of the row-2 knobs.
template <class H>
ui::Rect sync_controls(Fx<H>& fx, const ui::Ui& ui, const SpaceAreas& a, const model::Plugin& model, ui::Color accent,
                       std::span<const NoteRow> table, const SyncKnob& lead, std::span<const KnobDesc> row1,
                       std::span<const KnobDesc> row2, float start) {
  ui::Painter& p = ui.painter();

  // The sync block.
  const ui::Rect& r1 = a.row1;
  const float x = r1.min.x + 10.0f;
  const float w = std::min((r1.max.x - r1.min.x) * (a.wide ? 0.36f : 0.44f), 330.0f);
  widgets::caps(p, {x + 1.0f, r1.min.y + 7.0f}, ui::Anchor::left_center(), "TEMPO SYNC", palette::kTextFaint);
  sync_select(fx, ui, model, {{x, r1.min.y + 16.0f}, {x + w, r1.max.y - 8.0f}}, lead.largest, lead.sync, table, accent,
              Extra{lead.free.name, lead.keep});

  // Row 1: the synced knob, then the descriptors, large.
  const float a0 = x + w + 10.0f;
  const float m = float(row1.size() + 1);
  const float pitch = std::min((r1.max.x - a0) / m, a.knob1 + 90.0f);
  const float first = a0 + (r1.max.x - a0 - pitch * m) / 2.0f + pitch / 2.0f;
  const float y1 = r1.min.y + a.knob1 / 2.0f + 6.0f;
  if (fx.pv(lead.sync) <= 0.0)
    sknob(fx, ui, model, lead.free.name, lead.label, accent, first, y1, a.knob1, lead.free.taper,
          param::Formatter(lead.free.format), true);
  else
    note_knob(fx, ui, model, lead.sync, lead.label, accent, first, y1, a.knob1, note_values(table, lead.largest));
  for (size_t i = 0; i < row1.size(); ++i) {
    const KnobDesc& d = row1[i];
    sknob(fx, ui, model, d.name, d.label, accent, first + pitch * float(i + 1), y1, a.knob1, d.taper,
          param::Formatter(d.format), true);
  }

  // Row 2, small, from the start fraction on.
  const ui::Rect& r2 = a.row2;
  const float xs = r2.min.x + start * (r2.max.x - r2.min.x);
  if (!row2.empty()) {
    const float c = float(row2.size());
    const float q = std::min((r2.max.x - xs) / c, a.knob2 + 70.0f);
    const float first2 = (r2.max.x + xs) / 2.0f - q * c / 2.0f + q / 2.0f;
    const float y2 = r2.min.y + a.knob2 / 2.0f + 6.0f;
    for (size_t i = 0; i < row2.size(); ++i) {
      const KnobDesc& d = row2[i];
      sknob(fx, ui, model, d.name, d.label, accent, first2 + q * float(i), y2, a.knob2, d.taper,
            param::Formatter(d.format), false);
    }
  }
  return {{r2.min.x + 10.0f, r2.min.y + 6.0f}, {xs - 6.0f, r2.max.y - 6.0f}};
}

// The control rows of an LFO panel: the RATE knob leads (`rate_hz` free, logarithmic), and
// "Free" keeps the rate heard, from the tempo at the transport position while synced.
template <class H>
ui::Rect mod_controls(Fx<H>& fx, const ui::Ui& ui, const SpaceAreas& a, const model::Plugin& model, ui::Color accent,
                      std::span<const NoteRow> table, std::span<const KnobDesc> row1, std::span<const KnobDesc> row2,
                      float start) {
  const double rate = lfo_rate(fx.pv("sync"), fx.pv("rate_hz"), tempo_at(fx.project.get(), fx.position), rate_most(model));
  const SyncKnob lead{"sync", "RATE", {"rate_hz", "RATE", Taper::Log, rate_fmt}, rate, kModMaxBeats};
  return sync_controls(fx, ui, a, model, accent, table, lead, row1, row2, start);
}

// ---- the LFO display ----

// The value axis of an LFO display.
struct Axis {
  double lo = 0.0, hi = 1.0;
  bool log = false;
};
// The position of `v` on the axis, 0 at lo and 1 at hi, held to 0..1.
double axis_pos(const Axis& axis, double v);
// The plot rectangle of the display `r`: two cycles across it.
ui::Rect lfo_plot(ui::Rect r);
// The height of `v` in the plot.
inline float axis_y(ui::Rect plot, const Axis& axis, double v) {
  return plot.max.y - (plot.max.y - plot.min.y) * float(axis_pos(axis, v));
}
// Bit i set for each tick height that gets a label: at least 13 points from the last labelled
// one, going through them in order (at most 32 ticks).
uint32_t labelled_ticks(std::span<const float> heights);
// The playhead's x for an LFO phase in cycles (its fractional part, taken upwards below 0),
// inside the first of the two cycles.
float playhead_x(ui::Rect plot, double phase);

// What a panel hands its LFO display: the axis, the values the drawing is made from (its
// signature), the ticks with their label text and the view number of its cache key.
struct LfoView {
  Axis axis;
  std::span<const double> values;
  std::span<const double> ticks;
  std::string (*tick_label)(double) = nullptr;
  View view = View::Phaser;
};

// The cached part of the display `r`: tick and cycle lines, the right curve, the left curve's
// shading and the left curve (kept in `points`). `shape(phase, channel)` is the LFO's effect in
// the axis's units, channel 0 left and 1 right.
template <class Shape>
Built lfo_build(ui::Rect r, const Axis& axis, std::span<const double> ticks, ui::Color accent, Shape&& shape) {
  const ui::Rect pl = lfo_plot(r);
  const float w = pl.max.x - pl.min.x;
  ui::Recorder rec;
  for (double t : ticks) {
    const float y = std::round(axis_y(pl, axis, t)) + 0.5f;
    rec.line({r.min.x + 1.0f, y}, {r.max.x - 1.0f, y}, palette::kGridMinor, 1.0f);
  }
  for (int k = 0; k < 3; ++k) {
    const float x = std::round(pl.min.x + float(k) * w / 2.0f) + 0.5f;
    rec.line({x, pl.min.y - 6.0f}, {x, pl.max.y}, k == 1 ? palette::kLine : palette::kGridMinor, 1.0f);
  }
  const int n = int(std::trunc(std::max(w / 2.0f, 8.0f)));
  Points curves[2];
  for (int c : {1, 0}) {
    Points& pts = curves[c];
    pts.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
      pts.push_back({pl.min.x + float(i) / float(n) * w, axis_y(pl, axis, shape(2.0 * i / n, c))});
  }
  rec.polyline(curves[1], false, ui::at_opacity(palette::kRight, 229), 1.5f);
  kitx::fill_grad(rec, curves[0], ui::at_opacity(accent, 40), ui::at_opacity(accent, 5), pl.max.y);
  rec.polyline(curves[0], false, accent, 2.0f);
  Built out;
  out.shapes = rec.take();
  out.points = std::move(curves[0]);
  return out;
}

// The display in `r` of instance `instance_id`: its well, the cached drawing (rebuilt only when a
// value, the rectangle or the accent changes), the tick labels and, when `live` and a tap are
// there, the playhead at the tap's LFO phase (meter word 0) with a dot per channel. Answers the
// plot rectangle.
template <class Shape>
ui::Rect lfo_display(ui::Painter& p, const LfoView& v, bool live, const dsp::tap::FxTap* tap, ui::Rect r,
                     std::string_view instance_id, ui::Color accent, Shape&& shape) {
  p.rect_filled(r, 4.0f, palette::kBackground);
  const ui::Rect pl = lfo_plot(r);
  cached(p, pixels_per_point(), key(instance_id, uint8_t(v.view)), sig(v.values, r, accent.rgb24()),
         [&] { return lfo_build(r, v.axis, v.ticks, accent, shape); });

  p.push_clip(r.inset(1.0f));
  std::array<float, 32> heights{};
  const size_t nt = std::min(v.ticks.size(), heights.size());
  for (size_t i = 0; i < nt; ++i) heights[i] = axis_y(pl, v.axis, v.ticks[i]);
  const uint32_t shown = labelled_ticks({heights.data(), nt});
  for (size_t i = 0; i < nt; ++i)
    if (shown >> i & 1u)
      widgets::num(p, {r.min.x + 6.0f, heights[i] - 6.5f}, ui::Anchor::left_center(),
                   v.tick_label ? v.tick_label(v.ticks[i]) : std::string(), 8.5f, palette::kTextFaint);
  if (live && tap) {
    const double phase = dsp::modfx::wrap(meter_word(tap, 0));
    const float x = playhead_x(pl, phase);
    for (int c : {1, 0}) {
      p.line({x, pl.min.y - 6.0f}, {x, pl.max.y}, ui::at_opacity(palette::kWhite, 30), 1.0f);
      const ui::Vec2 dot{x, axis_y(pl, v.axis, shape(phase, c))};
      p.circle_filled(dot, 5.0f, palette::kBackground);
      p.circle(dot, 5.0f, c == 1 ? palette::kRight : accent, 2.0f);
    }
  }
  p.pop_clip();
  return pl;
}

}  // namespace fx::space
