#pragma once
// The editor of the device "compressor": the transfer graph of its static curve with threshold,
// knee and ratio handles, the level and gain-reduction history with the threshold line and the
// operating point, the gain-reduction column, the key strip and seven knobs. Edits go out as
// host parameter gestures through the parameter widgets; the panel keeps no state.
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/dsp/builtin/compressor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/classic/gr_history.h"
#include "panels/fx/dynamics/comp_curve.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/gr_column.h"
#include "panels/fx/dynamics/hist.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/sidechain/key_strip.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/graph.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

inline constexpr ui::Color kCompAccent = palette::kAccent;

// Steps that take no host: the transfer graph's well, grid, labels, unity line, curve and knee
// band (into the painter clipped by the caller), and the captions.
void transfer_graph(ui::Painter& p, const DbScale& sc, const CompCurve& c, ui::Color accent);
void transfer_captions(ui::Painter& p, ui::Rect t);
// The THRESH line and caption, and the dashed history threshold line with its value (1 point in
// the accent at `alpha` / 255, 1.5 points in the full accent while hot).
void thresh_line(ui::Painter& p, const DbScale& sc, float t, ui::Color accent, bool hot);
void hist_thresh_line(ui::Painter& p, ui::Rect g, float y, float t, ui::Color accent, bool hot, uint8_t alpha = 178);
// The operating point on the transfer graph: level L dB in, g dB of reduction, make-up m; none
// at or below -60 dB.
void operating_point(ui::Painter& p, const DbScale& sc, float level_db, float gr_db, float makeup_db);

template <class H>
void comp_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, kCompAccent);
  const bool keyed = !model.sidechain.empty();
  const std::string_view inst = model.instance_id;
  const FrameLayout f = frame(p, rect, 1);
  const CompLayout l = comp_layout(f.graph);
  const CompCurve c{float(host.model("threshold_db")), float(host.model("ratio")), float(host.model("knee_db")),
                    float(host.model("makeup_db"))};
  const DbScale sc{l.transfer};
  const ui::Rect& t = l.transfer;

  // Transfer graph and its handles.
  p.rect_filled(t, 4, palette::kBackground);
  p.push_clip(t.inset(1));
  transfer_graph(p, sc, c, accent);
  {
    const float x = sc.x(c.t);
    const ui::Response resp = ui::sense(ui, {{x - 6, t.min.y}, {x + 6, t.max.y}}, ui.make_id("grab", inst, "thr"));
    const bool hot = resp.hovered || resp.dragged;
    if (hot) ui::set_cursor(ui::Cursor::ResizeH);
    const float px = sc.px_x();
    param::drag_param(host, ui, resp, "threshold_db",
                      [px](double start, float dx, float, bool fine) { return thresh_drag(start, dx, fine, px); });
    thresh_line(p, sc, c.t, accent, hot);
  }
  {
    const float in = c.t - c.k / 2;
    const ui::Vec2 at{sc.x(in), std::clamp(sc.y(c.out(in)), t.min.y - 20, t.max.y + 20)};
    const ui::Response resp = ui::sense(ui, ui::Rect::centred(at, 16), ui.make_id("grab", inst, "knee"));
    const bool hot = resp.hovered || resp.dragged;
    if (hot) ui::set_cursor(ui::Cursor::ResizeH);
    const float px = sc.px_x();
    param::drag_param(host, ui, resp, "knee_db",
                      [px](double start, float dx, float, bool) { return knee_drag(start, dx, px); });
    if (std::fabs(at.x - sc.x(c.t)) > 8 || hot) handle_dot(p, accent, hot, at.x, at.y);
  }
  {
    const ui::Vec2 at{sc.x(3), std::clamp(sc.y(c.out(3)), t.min.y - 20, t.max.y + 20)};
    const ui::Response resp = ui::sense(ui, ui::Rect::centred(at, 18), ui.make_id("grab", inst, "ratio"));
    const bool hot = resp.hovered || resp.dragged;
    if (hot) ui::set_cursor(ui::Cursor::ResizeV);
    const float py = sc.px_y();
    const double thr = c.t;
    const double shown = param::drag_param(
        host, ui, resp, "ratio", [py, thr](double start, float, float dy, bool) { return ratio_drag(start, thr, dy, py); });
    handle_dot(p, accent, hot, at.x, at.y);
    widgets::num(p, {at.x - 9, at.y + 12}, ui::Anchor::right_center(), fmt::format("{:.1f}:1", shown), 9,
                 palette::kTextDim);
  }
  transfer_captions(p, t);
  // The operating point: the detector level (the key when keyed and the tap has one) against
  // the present gain reduction.
  if (tap) {
    const Hist now{tap->rings, {}, 4};
    namespace t = dsp::builtin::compressor_trace;
    const float v = now.now(keyed && tap->rings.size() > t::kKey ? t::kKey : t::kInput);
    operating_point(p, sc, 20.0f * std::log10(std::fmax(v, 1e-7f)), meter_word(tap, dsp::builtin::compressor_meter::kReduction), c.m);
  }
  p.pop_clip();

  // History with the threshold line.
  const ui::Rect g = classic::history_open(p, l.history, tap, keyed, -60.0f);
  if (tap) {
    const float y = g.max.y - (c.t + 60.0f) / 66.0f * g.height();
    const ui::Response resp = ui::sense(ui, {{g.min.x, y - 6}, {g.max.x, y + 6}}, ui.make_id("grab", inst, "thr_h"));
    const bool hot = resp.hovered || resp.dragged;
    if (hot) ui::set_cursor(ui::Cursor::ResizeV);
    const float gh = g.height();
    param::drag_param(host, ui, resp, "threshold_db",
                      [gh](double start, float, float dy, bool fine) { return hist_thresh_drag(start, dy, fine, gh); });
    hist_thresh_line(p, g, y, c.t, accent, hot);
  }
  classic::history_close(p, l.history, keyed);

  sidechain::key_strip(host, fx.project, ui, l.key, keyed, true);
  classic::box_outline(p, t);
  gr_column(p, l.column, meter_word(tap, dsp::builtin::compressor_meter::kReduction), 24);

  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"threshold_db", "THRESHOLD"}, {"ratio", "RATIO"}, {"attack_ms", "ATTACK"}, {"release_ms", "RELEASE"},
      {"knee_db", "KNEE"},           {"makeup_db", "MAKE-UP"}, {"mix", "MIX"}};
  const std::vector<ui::Vec2> at = inline_panel::knob_row(f.strip, std::size(kKnobs), f.knob);
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, accent, param::Formatter{}, at[i].x, at[i].y, f.knob);
}

// The compressor panel's state: it keeps none of its own.
struct CompPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    comp_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::dynamics
