#pragma once
// Controls the colour panels share: a captioned segmented choice and a labelled on/off switch,
// each bound to one parameter of the drawer's host.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/fx/fx.h"
#include "panels/kit/choice.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace fx::color {


// A segmented choice over `rect` with its caption just above it (left + 1, top - 8). The shown
// index is the value rounded half away from zero, 0 for a negative value or not a number; a
// pick sends the index as a one-shot edit. The id carries "plugin", the plug-in editor's
// instance id.
template <class H>
void choice_cap(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, std::string_view name, std::string_view caption,
                const std::vector<std::string>& labels, ui::Color accent) {
  widgets::caps(ui.painter(), {rect.min.x + 1.0f, rect.min.y - 8.0f}, ui::Anchor::left_center(), caption, palette::kTextFaint);
  const size_t index = param::choice_index(fx.pv(name));
  ui.expose(name, rect);
  if (std::optional<size_t> pick = kit::segmented(ui, rect, std::tuple("seg", "plugin", name), labels, index, accent))
    param::send_one(fx.host, name, double(*pick), std::nullopt);
}

// A toggle over `rect` showing the caller's `on`; a click sends 0 when shown on and 1 when
// shown off, as a one-shot edit. The switch never reads the parameter itself.
template <class H>
void toggle_switch(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, std::string_view instance_id, std::string_view name,
                   std::string_view label, bool on, ui::Color accent, std::string_view hover) {
  ui.expose(name, rect);
  const ui::Response resp = kit::toggle(ui, rect, std::tuple("csw", instance_id, name), label, on, accent);
  if (resp.clicked) {
    nlohmann::json edit = nlohmann::json::object();
    edit[std::string(name)] = on ? 0.0 : 1.0;
    fx.fx_send(edit);
  }
  ui::hover_text(ui, resp, hover);
}

}  // namespace fx::color
