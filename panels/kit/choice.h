#pragma once
// The small discrete controls: a labelled on/off toggle, a row of segments of which one is
// selected, and a drop-down that opens a list below itself (above it when the list would run
// past the bottom of the display). They own no value: each shows the state its caller passes and
// reports the click; the caller applies it. Each is generic over its id source (a text, or a
// tuple of texts and numbers such as ("tog", "plugin", name)).
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panels/kit/id_source.h"
#include "panels/theme/palette.h"
#include "panels/ui/color.h"
#include "panels/ui/context.h"
#include "panels/ui/response.h"

namespace kit {

// The selected look derived from the caller's accent.
struct SelectedLook {
  ui::Color fill;    // palette::kControl toward the accent by 0.3
  ui::Color border;  // palette::kOutline toward the accent by 0.65
  ui::Color text;    // the accent toward white by 0.35
};
SelectedLook selected_look(ui::Color accent);

// Label size of toggles and segments: clamp(height × 0.56, 9, 11).
float choice_label_size(float height);

// The list half of a drop-down box, for boxes drawn in another look: `drop_press`, called before
// the box is sensed, notes whether the list was open when a press on the box began; `drop_list`,
// called after the box is drawn, opens or closes the list when the box was clicked and shows the
// toolkit's menu popup below it, one selectable label per item with the selected one marked, at
// most `max_height` points high (0: no limit) and scrolling beyond. It answers the index of the
// label clicked this frame, the selected one included.
void drop_press(const ui::Ui& ui, ui::Rect rect, ui::Id id);
// The toggling alone, for lists drawn by their caller: a click on the box opens the popup
// `drop_popup(id)`, or closes it when it was open as the press began.
void drop_toggle(const ui::Ui& ui, ui::Id id, const ui::Response& box);
unsigned drop_popup(ui::Id id);
std::optional<size_t> drop_list(const ui::Ui& ui, ui::Rect rect, ui::Id id, const ui::Response& box,
                                std::span<const std::string_view> labels, size_t selected, float max_height = 0);

ui::Response toggle_at(const ui::Ui& ui, ui::Rect rect, ui::Id id, std::string_view label, bool on, ui::Color accent);
std::optional<size_t> segmented_at(const ui::Ui& ui, ui::Rect rect, ui::Id id, const std::vector<std::string_view>& labels,
                                   size_t selected, ui::Color accent);
std::optional<size_t> dropdown_at(const ui::Ui& ui, ui::Rect rect, ui::Id id, const std::vector<std::string_view>& labels,
                                  size_t selected);

// A toggle: the caller flips its state when the response says clicked.
template <class Src>
ui::Response toggle(const ui::Ui& ui, ui::Rect rect, const Src& id, std::string_view label, bool on, ui::Color accent) {
  return toggle_at(ui, rect, id_of(ui, id), label, on, accent);
}

template <class Labels>
std::vector<std::string_view> label_views(const Labels& labels) {
  std::vector<std::string_view> v;
  for (const auto& l : labels) v.emplace_back(l);
  return v;
}

// A segmented choice: the index of a segment clicked this frame, unless it is the selected one.
// A label wider than its segment (less 4 points each side) is cut with "…".
template <class Src, class Labels>
std::optional<size_t> segmented(const ui::Ui& ui, ui::Rect rect, const Src& id, const Labels& labels, size_t selected,
                                ui::Color accent) {
  return segmented_at(ui, rect, id_of(ui, id), label_views(labels), selected, accent);
}

template <class Src>
std::optional<size_t> segmented(const ui::Ui& ui, ui::Rect rect, const Src& id, std::initializer_list<std::string_view> labels,
                                size_t selected, ui::Color accent) {
  return segmented_at(ui, rect, id_of(ui, id), std::vector<std::string_view>(labels), selected, accent);
}

// A drop-down: the index picked in its open list this frame (the selected one included). The
// open list's rows report their rectangles as menu entries ("menu:" and the label).
template <class Src, class Labels>
std::optional<size_t> dropdown(const ui::Ui& ui, ui::Rect rect, const Src& id, const Labels& labels, size_t selected) {
  return dropdown_at(ui, rect, id_of(ui, id), label_views(labels), selected);
}

template <class Src>
std::optional<size_t> dropdown(const ui::Ui& ui, ui::Rect rect, const Src& id, std::initializer_list<std::string_view> labels,
                               size_t selected) {
  return dropdown_at(ui, rect, id_of(ui, id), std::vector<std::string_view>(labels), selected);
}

}  // namespace kit
