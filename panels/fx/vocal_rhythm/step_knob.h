#pragma once
// The stepping knob of the vocal and rhythm panels: a knob that moves a parameter only between
// listed musical lengths, with its caption and the length's text below it.
#include <cmath>
#include <optional>
#include <span>
#include <string_view>

#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/fx/param_row.h"
#include "panels/fx/space/mod_kit.h"
#include "panels/fx/vocal_rhythm/kit.h"
#include "panels/kit/knob.h"
#include "panels/param/drag_param.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace fx::vocal_rhythm {

// A knob of side `size` centred on (cx, cy) under ("sknob", instance id, name) that steps `name`
// through `values` (lengths in beats, ascending, at least two): a drag starts at the listed value
// nearest the parameter's and moves one entry per 22 points up (60 with Shift). The listed values
// go out exactly as listed, held to the row's range: a display step would bend 1/32 (0.125) to
// 0.13. The knob stands at the nearest entry's place in the list. A double-click sends the row's
// default. A device without the row draws nothing.
template <class H>
void step_knob(Fx<H>& fx, const ui::Ui& ui, const model::Plugin& model, std::string_view name,
               std::string_view caption, std::span<const double> values, float cx, float cy, float size,
               ui::Color accent) {
  const std::optional<dsp::ParamSpec> row = spec_of(model, name);
  if (!row || values.empty()) return;
  const ui::Rect box = ui::Rect::centred({cx, cy}, size);
  ui.expose(name, box);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("sknob", std::string_view(model.instance_id), name));
  const double before = fx.pv(name);
  const double v = param::drag_param(
      fx.host, ui, resp, name,
      [&](double start, float, float dy, bool fine) {
        return values[step_index(space::nearest_note(values, start), values.size(), dy, fine)];
      },
      false);
  if (resp.double_clicked && std::fabs(before - row->def) > 1e-9) param::send_one(fx.host, name, row->def, std::nullopt);

  const bool hot = resp.hovered || resp.dragged;
  const float pos = values.size() > 1 ? float(space::nearest_note(values, v)) / float(values.size() - 1) : 0.0f;
  ui::Painter& p = ui.painter();
  kit::knob_draw(p, model.bypass ? palette::kTextFaint : accent, hot, cx, cy, size, pos, 0.0f);
  const float bottom = cy + size / 2;
  widgets::caps(p, {cx, bottom + 9}, ui::Anchor::center(), caption, hot ? palette::kText : palette::kTextDim);
  widgets::num(p, {cx, bottom + 22}, ui::Anchor::center(), beats_label(v), 9.5f, hot ? palette::kWhite : palette::kText);
  ui::hover_text(ui, resp, step_hover(row->help));
}

}  // namespace fx::vocal_rhythm
