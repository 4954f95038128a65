#pragma once
// The bottom row of the opto, FET and bus compressor panels: stepped selectors that show the step
// nearest to a parameter's value and report a pick, and the small captioned meter at the row's
// right end.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/fx/dynamics/frame.h"
#include "panels/kit/choice.h"
#include "panels/param/widgets.h"
#include "panels/ui/context.h"

namespace fx::classic {

// The row's centre line: the strip's top + 8 + knob size / 2. Knobs sit 2 points below it.
float row_centre(const dynamics::FrameLayout& f);

// The index of the step nearest to `value` on a logarithmic scale, the value taken as at least
// 1e-6 (anything not a number too); on an equal distance the smaller step. `steps` rise.
size_t nearest_step(std::span<const double> steps, double value);

struct Picked {
  ui::Rect rect;                // the selector's rectangle
  std::optional<size_t> index;  // the segment picked this frame
};

// A selector `width` wide and 22 high at (x, cy - 9) under the id (kind, instance id) with its
// caption in #9AA0A9 centred 12 points below it; it reports its rectangle under `kind`.
Picked selector(const ui::Ui& ui, std::string_view kind, std::string_view instance, float x, float cy, float width,
                const std::vector<std::string_view>& labels, size_t selected, ui::Color accent,
                std::string_view caption);

// A pick of a selector whose steps are followed by a switch segment: the switch's segment sends
// {switch_name: 1}; a step sends {switch_name: 0, value_name: step} together. One send, no gesture.
template <class H>
void send_pick(H& host, size_t index, std::span<const double> steps, std::string_view switch_name,
               std::string_view value_name) {
  nlohmann::json v = nlohmann::json::object();
  v[std::string(switch_name)] = index >= steps.size() ? 1.0 : 0.0;
  if (index < steps.size()) v[std::string(value_name)] = steps[index];
  param::send_json(host, v, std::nullopt);
}

// The small meter `w` wide at the right end of the knob row K: caption, track, a fill of
// `fill` (clamped to 0..1; none at or below 0.01, or when not given) in `color`, and a text line.
void small_meter(ui::Painter& p, ui::Rect k, float w, std::string_view caption, std::optional<float> fill,
                 ui::Color color, std::string_view text);

}  // namespace fx::classic
