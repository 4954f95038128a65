#pragma once
// The editor of the device "clipper": hero knobs for drive and ceiling, the "CLIPPED OFF" bar,
// the transfer curve on a linear amplitude plot with a draggable ceiling line and the present
// operating point, a short level and gain-reduction history, the shape and output knobs, the
// delta toggle and the oversampling note. Its one piece of state is the smoothed input level,
// kept in its `ClipperPanel`.
#include <cmath>
#include <optional>
#include <string_view>

#include "engine/dsp/classic/clipper.h"
#include "engine/model/plugin.h"
#include "panels/fx/classic/clipper_view.h"
#include "panels/fx/classic/gr_history.h"
#include "panels/fx/classic/kit.h"
#include "panels/fx/classic/panel_frame.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"
#include "panels/widgets/text.h"

namespace fx::classic {

template <class H>
void clipper_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, FxMeters& meters,
                   float& input_level) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, kClipAccent);
  const bool active = fx.live && !model.bypass;
  const dsp::tap::FxTap* tap = meters.tap.get();

  const PanelFrame pf = panel_frame(host, ui, rect, HeroKnob{"input_db", "INPUT", "DRIVE IN"},
                                    HeroKnob{"ceiling_db", "CEILING", "NEVER ABOVE"}, accent);
  const dynamics::FrameLayout& f = pf.f;

  // The smoothed input level: up at once, down 12 % a frame, towards 0 while not active.
  float& s = input_level;
  s = smooth_level(s, active ? meter_word(tap, dsp::classic::clipper_meter::kInputPeak) : 0.0f);

  std::optional<dynamics::Tag> tag;
  if (host.model("delta") > 0.5) tag = dynamics::Tag{"LISTENING TO WHAT IS CLIPPED", accent};
  const ui::Rect a = gr_bar(p, pf.hero.middle, "CLIPPED OFF", active, tag, meter_word(tap, dsp::classic::clipper_meter::kClipped), 12.0f);

  // The curve box.
  const CurveBox cb = curve_box(a);
  const AmpPlot& plot = cb.plot;
  const double ceiling_db = host.model("ceiling_db");
  const float ceiling = std::pow(10.0f, float(ceiling_db) / 20.0f);
  const float shape = float(host.model("shape"));
  p.rect_filled(cb.box, 4, palette::kBackground);
  p.push_clip(cb.box.inset(1));
  curve_plot(p, plot, ceiling, shape, accent);
  {
    const float y = plot.y(ceiling);
    const ui::Response resp = ui::sense(ui, {{plot.r.min.x, y - 6}, {plot.r.max.x, y + 6}},
                                        ui.make_id("grab", std::string_view(model.instance_id), "clip_ceil"));
    const bool hot = resp.hovered || resp.dragged;
    if (hot) ui::set_cursor(ui::Cursor::ResizeV);
    const float ph = plot.r.height();
    param::drag_param(host, ui, resp, "ceiling_db",
                      [ph](double start, float, float dy, bool fine) { return ceiling_drag(start, dy, fine, ph); });
    ceiling_line(p, plot, y, ceiling_db, accent, hot);
  }
  if (active) clip_point(p, plot, s, ceiling, shape);
  curve_captions(p, plot, a.min.y, host.model("input_db"));
  p.pop_clip();
  box_outline(p, cb.box);

  gr_history(p, {{cb.box.max.x + 8, a.min.y}, a.max}, tap, false, -36.0f);

  // The bottom row: SHAPE and OUTPUT TRIM, the Delta toggle and the oversampling note.
  const ui::Rect& k = f.strip;
  const float cy = k.min.y + 8 + f.knob / 2;
  param::knob_fmt(host, ui, "shape", "SHAPE", accent, param::Formatter{&shape_text},
                  k.min.x + 0.62f * k.width() * 0.25f, cy + 2, f.knob);
  param::knob_fmt(host, ui, "output_db", "OUTPUT TRIM", accent, param::Formatter{},
                  k.min.x + 0.62f * k.width() * 0.75f, cy + 2, f.knob);
  const float xd = k.min.x + 0.64f * k.width();
  const ui::Rect toggle{{xd, cy - 9}, {xd + (f.wide ? 120.0f : 86.0f), cy + 13}};
  param::toggle_param(host, ui, toggle, "delta", "Delta", accent);
  under(p, toggle, "HEAR CLIPPING");
  if (toggle.max.x + 14 + 70 < k.max.x) {
    const float xn = toggle.max.x + 14, m = (k.min.y + k.max.y) / 2;
    widgets::caps(p, {xn, m - 8}, ui::Anchor::left_center(), "4X OVERSAMPLED", palette::kTextFaint);
    widgets::num(p, {xn, m + 8}, ui::Anchor::left_center(),
                 oversampling_note(fx.project ? fx.project->sample_rate : model::Project{}.sample_rate), 10,
                 palette::kTextDim);
  }
}

// The clipper panel's state: the smoothed input level (linear) between frames.
struct ClipperPanel {
  float input_level = 0.0f;

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    clipper_panel(fx, ui, rect, call.model, call.meters, input_level);
  }
};

}  // namespace fx::classic
