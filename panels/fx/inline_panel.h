#pragma once
// What the effect panels drawn by the dispatcher itself share: the wide-panel rule, the knob
// row, the drag handles on graph lines, the grey accent of a dimmed device and when live data
// is shown.
#include <optional>
#include <string_view>
#include <vector>

#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/response.h"

namespace fx::inline_panel {

// A panel at least this wide uses the wide metrics.
inline constexpr float kWideWidth = 780.0f;

struct Metrics {
  bool wide = false;
  float margin = 8.0f;  // 12 when wide
  float knob = 30.0f;   // 44 when wide
};
Metrics metrics(ui::Rect panel);

// The panel's accent: its own colour, or palette::kTextFaint while the model's second flag is set.
ui::Color accent(const model::Plugin& model, ui::Color own);

// Whether live readouts, highlights and level bars are drawn: the live flag set and a tap there.
template <class H>
bool shows_live(const Fx<H>& fx, const FxMeters& meters) {
  return fx.live && meters.tap != nullptr;
}

// The centres of a row of n knobs of size ks in `span` (its width shared out, at most ks + 62
// apart, centred): the row's vertical centre is the control area's top + 8 + ks / 2 + 2.
std::vector<ui::Vec2> knob_row(ui::Rect span, size_t n, float ks);

// A drag handle on a graph line: a threshold or ceiling (a horizontal line, dragged up and
// down) or a crossover (a vertical line, dragged sideways).
enum class Line : uint8_t { Horizontal, Vertical };

struct Handle {
  ui::Response resp;
  bool hot = false;  // hovered or dragged
};

// The hit rectangle 12 points across centred on the line at `at` (y for horizontal lines, x
// for vertical ones) across `span`, sensed for clicks and drags under ("grab", instance id,
// name). While hot the cursor becomes the resize cursor of the line's direction and the line
// is drawn 2 points wide in white; otherwise in `color`, `width` points wide (by default 1.5, and
// 1 for vertical lines).
Handle grab_line(const ui::Ui& ui, const model::Plugin& model, std::string_view name, Line line, float at,
                 ui::Rect span, ui::Color color, std::optional<float> width = std::nullopt);

}  // namespace fx::inline_panel
