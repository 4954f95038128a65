#pragma once
// The amp-capture panel's own controls: a button, a segmented switch and a knob bound to a device
// parameter, drawn in the panel's widget set. Each reports its rectangle by its widget id (the
// knob by its parameter name), so a host finds it by name.
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "panels/kavori/phantom.h"
#include "panels/kit/fmt.h"
#include "panels/param/drag_param.h"
#include "panels/param/maps.h"
#include "panels/param/position.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/response.h"
#include "panels/ui/sense.h"
#include "panels/ui/text_layout.h"
#include "panels/ui/tooltip.h"

namespace kavori::phantom {

// A button with a centred caption: accented (the accent's fill and outline), plain, or disabled
// (it senses nothing then). Answers the response; callers test it for a click. `name` is the id
// the button reports its rectangle under.
ui::Response btn_id(const ui::Ui& ui, ui::Rect rect, ui::Id id, std::string_view name, std::string_view caption,
                    bool accent, bool enabled);
// The button under the widget id `id`.
ui::Response btn(const ui::Ui& ui, ui::Rect rect, std::string_view id, std::string_view caption, bool accent,
                 bool enabled);
// The button under the widget id (`id`, `n`), reported as "{id}.{n}".
ui::Response btn(const ui::Ui& ui, ui::Rect rect, std::string_view id, int n, std::string_view caption, bool accent,
                 bool enabled);

// A row of equal options over a rule along the bottom; the selected one is underlined in the
// accent while enabled. Answers the index of an option clicked that is not the selected one.
// Option i is reported as "{id}.{i}".
std::optional<size_t> seg(const ui::Ui& ui, ui::Rect rect, std::string_view id, std::span<const std::string> options,
                          size_t selected, bool enabled);

// The value text of a knob by its row's unit: none as percent, "Q" two decimals, "Hz", "dB",
// "ms" and ":1" in their formats, any other unit as the row says.
std::string knob_value_text(const dsp::ParamSpec& row, double value);

inline constexpr std::string_view kKnobHint = "{}\nDrag up/down \xC2\xB7 Shift for fine \xC2\xB7 double-click to reset";

// A knob of `size` points centred on (x, y), bound to the device parameter `name`: drags move it
// through a gesture, a double click away from the default sends the default; the face, the value
// text and the caption below it. Nothing for a parameter the device does not have.
template <class Host>
void knob(Host& host, const ui::Ui& ui, float x, float y, float size, std::string_view name, std::string_view caption) {
  const dsp::ParamSpec* found = host.spec(name);
  if (!found) return;
  const dsp::ParamSpec row = *found;
  const ui::Rect box = ui::Rect::centred({x, y}, size);
  ui.expose(name, box);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("ph_knob", "plugin", name));
  const double shown = param::drag_param(host, ui, resp, name, param::maps::knob(row));
  if (resp.double_clicked && std::fabs(host.model(name) - row.def) > 1e-9)
    param::send_json(host, nlohmann::json{{std::string(name), row.def}}, std::nullopt);
  const bool active = resp.hovered || resp.dragged;
  const float origin = row.min < 0 && row.max > 0 ? float(param::norm_of(row, 0.0)) : 0.0f;
  ui::Painter& p = ui.painter();
  knob_draw(p, active, false, {x, y}, size, float(param::norm_of(row, shown)), origin);
  const ui::Color value_colour =
      active ? palette::kWhite : std::fabs(shown - row.def) <= 1e-6 ? palette::kPhantomBody : palette::kPhantomBright;
  ui::text_anchored(p, ui::Anchor::center(), {x, y + size / 2 + 9}, {ui::Family::Num, 9.5f}, value_colour,
                    knob_value_text(row, shown));
  label(p, ui::Anchor::center(), caption, active ? palette::kPhantomBody : palette::kPhantomDim, {x, y + size / 2 + 23});
  ui::hover_text(ui, resp, fmt::format(fmt::runtime(kKnobHint), row.help));
}

}  // namespace kavori::phantom
