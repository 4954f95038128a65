#pragma once
// The generic panel of a rack unit run as a device of its own ("ott", "pump", "gater", "shimmer",
// "shifter", "autowah", "distortion"). Everything but the graph comes from the device's rows: a
// card titled with the display name, the description, one row of knobs for the continuous rows,
// one row per choice row and one row of switches. Below them the unit's graph (which one is the
// panel list's choice, `View`) shows the unit's curve from its present values with the tap's live
// values over it. Nothing is kept between frames.
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/params.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/rack/card.h"
#include "panels/kit/choice.h"
#include "panels/kit/fmt.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/widgets/text.h"

namespace fx::rack {

// The graph a unit's panel draws below its controls.
enum class View : uint8_t { none, distortion, ott, pump, gater, shimmer, shifter, autowah };

// A parameter's present value by name, read through the panel host without the view knowing the
// host's type.
struct Values {
  const void* host = nullptr;
  double (*read)(const void* host, std::string_view name) = nullptr;
  float operator()(std::string_view name) const { return read ? float(read(host, name)) : 0.0f; }
};
template <class H>
Values values_of(const H& host) {
  return {&host, [](const void* h, std::string_view n) { return double(static_cast<const H*>(h)->model(n)); }};
}

// What the graph is drawn from: the content rect, the graph rect, the accent, whether live values
// are shown (the drawer's live flag with the model's second flag clear), the tap, the values and
// the transport position in beats (the playhead of the tempo-synced units).
struct ViewIn {
  ui::Rect content;
  ui::Rect graph;
  ui::Color accent;
  bool live = false;
  const dsp::tap::FxTap* tap = nullptr;
  Values values;
  double beats = 0.0;
};

// The plot inside a graph rect: 14 points in from the sides, 22 from the top and bottom.
ui::Rect plot_of(ui::Rect graph);

// The graph: background, the unit's curves clipped inside it, its caption, the outline.
void rack_fx_view(ui::Painter& p, View view, const ViewIn& in);

// A knob's caption from its row name: trailing "_ms", then "_db", "_hz" and "_s" removed (each as
// often as it repeats), underscores turned into blanks, upper case ("attack_ms" reads ATTACK).
std::string knob_label(std::string_view name);
// The name in upper case, underscores kept.
std::string upper(std::string_view text);

// Where the rows of a unit sit in content rect `c`: the knob size and cell, the y of each choice
// row drawn (rows that would cross the bottom are left out), of the switch row when it fits, and
// the graph rect when more than 70 points remain for it.
struct Layout {
  float knob = 32.0f;
  float cell = 0.0f;
  std::vector<float> choice_y;
  bool switches = false;
  float switch_y = 0.0f;
  bool graph = false;
  ui::Rect graph_rect;
};
Layout layout(ui::Rect c, std::span<const dsp::ParamSpec> rows);

// The choice labels of a row as its segmented control shows them, or empty when the row's help
// text names fewer values than its range holds (the row is then a number field).
std::vector<std::string_view> segment_labels(const dsp::ParamSpec& row);
// The segment shown for a value: round(value) − trunc(min), at least 0.
size_t segment_of(const dsp::ParamSpec& row, double value);
// The value a pick of segment k sends: trunc(min) + k.
double segment_value(const dsp::ParamSpec& row, size_t k);

// The transport position in beats from the project's tempo map (120 BPM without a project).
double beats_at(const model::Project* project, double position_sec);

// The whole panel: nothing at all for a device the engine does not know.
template <class H>
void rack_fx_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model,
                   const dsp::tap::FxTap* tap, View view) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(model.device_id);
  if (!info) return;
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kRackAccent);
  const ui::Rect c = card(p, rect.inset(10), upper(info->name), palette::kRackAccent);
  widgets::text_clipped(p, {c.min, {c.max.x, c.min.y + 30}}, info->description, palette::kTextDim, 11.0f);

  const std::span<const dsp::ParamSpec> rows = info->params;
  const Layout l = layout(c, rows);
  size_t k = 0;
  for (const dsp::ParamSpec& row : rows) {
    if (!is_knob(row)) continue;
    param::knob_fmt(host, ui, row.name, knob_label(row.name), accent, param::Formatter{},
                    c.min.x + l.cell * (float(k) + 0.5f), c.min.y + 42 + l.knob / 2, l.knob);
    ++k;
  }

  size_t shown = 0;
  for (const dsp::ParamSpec& row : rows) {
    if (!is_choice(row)) continue;
    if (shown == l.choice_y.size()) break;
    const float y = l.choice_y[shown++];
    widgets::caps(p, {c.min.x + 2, y + 11}, ui::Anchor::left_center(), upper(row.name), palette::kTextFaint);
    const std::vector<std::string_view> labels = segment_labels(row);
    if (!labels.empty()) {
      const float w = std::fmin(c.width() - 80, 86.0f * float(labels.size()));
      // Where a label would not fit its segment even at the smallest label size, the choice is a
      // drop-down of the same labels, so that every label and the selected one stay readable.
      float widest = 0;
      for (std::string_view label : labels) widest = std::fmax(widest, widgets::text_width(p, label, 8.0f));
      const bool fits = widest + 4 <= w / float(labels.size());
      const ui::Rect r{{c.min.x + 78, y}, {c.min.x + 78 + (fits ? w : std::fmin(w, 120.0f)), y + 22}};
      ui.expose(row.name, r);
      const size_t at = segment_of(row, host.model(row.name));
      const auto id = std::tuple("rack_seg", std::string_view(model.instance_id), row.name);
      if (auto pick = fits ? kit::segmented(ui, r, id, labels, at, accent) : kit::dropdown(ui, r, id, labels, at))
        fx.fx_send(nlohmann::json{{std::string(row.name), segment_value(row, *pick)}});
    } else {
      ui::Rect r{{c.min.x + 78, y}, {c.min.x + 148, y + 22}};
      param::field_param(host, ui, r, row.name, "", kit::Fmt::Num);
    }
  }

  if (l.switches) {
    size_t j = 0;
    for (const dsp::ParamSpec& row : rows) {
      if (!is_toggle(row)) continue;
      const float x = c.min.x + 78 + 96 * float(j++);
      param::toggle_param(host, ui, {{x, l.switch_y}, {x + 90, l.switch_y + 22}}, row.name, upper(row.name), accent);
    }
  }

  if (!l.graph) return;
  const bool live = fx.live && !model.bypass;
  const double beats = live ? beats_at(fx.project.get(), fx.position) : 0.0;
  rack_fx_view(p, view, ViewIn{c, l.graph_rect, accent, live, tap, values_of(host), beats});
}

// The panel state of one unit's line in the panel list: none but the choice of graph.
template <View V>
struct RackPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    rack_fx_panel(fx, ui, rect, call.model, call.meters.tap.get(), V);
  }
};

}  // namespace fx::rack
