#pragma once
// The small drawn controls the parameter-bound widgets and the community panel build on: a
// labelled on/off button, a row of equal segments and a centred caption.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/ui/context.h"
#include "panels/ui/response.h"

namespace param {

// A labelled on/off button in `box` under `id`; answers its response (clicked when pressed).
ui::Response toggle_box(const ui::Ui& ui, ui::Rect box, ui::Id id, std::string_view label, bool on, ui::Color accent);

// A row of equal segments under `id`, `selected` highlighted (none when it is outside the list);
// answers the index of a segment clicked this frame that was not the selected one.
std::optional<size_t> segments(const ui::Ui& ui, ui::Rect box, ui::Id id, const std::vector<std::string>& options,
                               size_t selected, ui::Color accent);

// A caption centred on `centre` in the proportional family at the captions' fixed size.
void caption(ui::Painter& p, ui::Vec2 centre, std::string_view text, ui::Color color);

}  // namespace param
