#pragma once
// The editor of the device "gate": the two-second level history with the threshold band and its
// draggable line, the open/closed pill, the key strip, the gain-reduction column and five knobs.
// Edits go out as host parameter gestures through the parameter widgets; the panel keeps no state.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/dsp/builtin/gate.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/gr_column.h"
#include "panels/fx/dynamics/hist.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/sidechain/key_strip.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

struct GateLayout {
  ui::Rect history;  // the history box
  ui::Rect column;   // the gain-reduction column
  ui::Rect key;      // the key strip
};
GateLayout gate_layout(ui::Rect graph);

// The y of the threshold in the plot (-84 dB at the bottom, 0 dB at the top, clamped to the plot).
float gate_thresh_y(ui::Rect plot, float threshold_db);
// The threshold dragged by `dy` points (downward positive): plot height / 84 points per dB, a
// quarter of that while fine.
double gate_thresh_drag(double start, float dy, bool fine, float plot_h);
// The state pill: "OPEN" below 1 dB of reduction, else "CLOSED"; lit while open and live.
void gate_pill(ui::Painter& p, ui::Rect pill, float gr, bool live, ui::Color accent);
// The reduction a panel shows: the meter word, 0 for a missing tap or a word that is not finite,
// and never below 0.
float gate_reduction(const dsp::tap::FxTap* tap);

template <class H>
void gate_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kGateAccent);
  const bool keyed = !model.sidechain.empty();
  const bool live = fx.live && tap != nullptr;
  const FrameLayout f = frame(p, rect, 1);
  const GateLayout l = gate_layout(f.graph);
  const ui::Rect& h = l.history;

  kitx::well(p, h);
  const ui::Rect plot = under_title(p, h);
  const float thr = float(host.model("threshold_db"));
  const float yt = gate_thresh_y(plot, thr);
  p.rect_filled({{plot.min.x, yt}, plot.max}, 0, ui::at_opacity(accent, 12));
  float gr = 0.0f;
  if (tap) {
    kitx::db_grid(p, plot, -84, 0, 12);
    const Hist hist{tap->rings, plot, 240, -84.0f, 0.0f};
    namespace t = dsp::builtin::gate_trace;
    hist.level(p, t::kInput, palette::kTraceIn, 0.28f, 0.7f);
    hist.level(p, t::kOutput, accent, 0.3f, 1.0f);
    if (keyed && tap->rings.size() > t::kKey) hist.level(p, t::kKey, palette::kKey, 0.0f, 0.95f);
    gr = gate_reduction(tap);
  }
  {
    const inline_panel::Handle hd = inline_panel::grab_line(ui, model, "thr", inline_panel::Line::Horizontal, yt,
                                                             plot, palette::kAccent);
    const float ph = plot.height();
    param::drag_param(host, ui, hd.resp, "threshold_db",
                      [ph](double start, float, float dy, bool fine) { return gate_thresh_drag(start, dy, fine, ph); });
    widgets::text(p, {plot.min.x + 8, yt - 8}, ui::Anchor::left_center(),
                  "THRESHOLD " + kit::Fmt::show(kit::Fmt::Db, thr), 9, palette::kAccent);
  }
  gate_pill(p, {{plot.max.x - 56, h.min.y + 3}, {plot.max.x - 6, h.min.y + 18}}, gr, live, accent);
  title(p, h, keyed ? "INPUT · GATED OUTPUT · KEY" : "INPUT · GATED OUTPUT");

  sidechain::key_strip(host, fx.project, ui, l.key, keyed, false);
  kitx::well_frame(p, h);
  gr_column(p, l.column, gr, std::max(-float(host.model("range_db")), 6.0f));

  p.rect(f.strip, 4, palette::kOutline, 1.0f);
  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {{"threshold_db", "THRESHOLD"},
                                                                             {"range_db", "RANGE"},
                                                                             {"attack_ms", "ATTACK"},
                                                                             {"hold_ms", "HOLD"},
                                                                             {"release_ms", "RELEASE"}};
  const std::vector<ui::Vec2> at = inline_panel::knob_row(f.strip, std::size(kKnobs), f.knob);
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, accent, param::Formatter{}, at[i].x, at[i].y, f.knob);
}

// The gate panel's state: it keeps none of its own.
struct GatePanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    gate_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::dynamics
