#pragma once
// The wavetable synth panel's own controls, drawn in its style instead of the toolkit's stock
// look: a push button, a segmented choice, a tab strip with activity dots, a latch (on/off
// button with a caption), a lamp (round on/off light) and a drop-down box with its list. Each
// claims the rectangle its caller laid out, senses clicks there, paints itself from the pointer
// and reports what happened; none keeps a value (the caller passes the state and applies the
// result). Ids combine the enclosing context's id with the caller's id source (a text, or a
// tuple of a text and other values); items of `seg` and `tabs` add their index.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "panels/kit/id_source.h"
#include "panels/ondril/style.h"
#include "panels/ui/response.h"

namespace ondril::style {

using Captions = std::span<const std::string_view>;

ui::Response btn_at(const ui::Ui& u, Rect r, ui::Id id, std::string_view caption, bool on);
std::optional<size_t> seg_at(const ui::Ui& u, Rect r, ui::Id id, Captions captions, size_t selected, Color colour);
std::optional<size_t> tabs_at(const ui::Ui& u, Rect r, ui::Id id, Captions captions, size_t selected,
                              std::span<const float> levels);
ui::Response latch_at(const ui::Ui& u, Rect r, ui::Id id, std::string_view caption, bool on, Color colour);
ui::Response lamp_at(const ui::Ui& u, Rect r, ui::Id id, bool on, Color colour);
std::optional<size_t> dropdown_at(const ui::Ui& u, Rect r, ui::Id id, Captions items, size_t selected, Color colour);

// The height of a drop-down's open list at most; a longer list scrolls.
inline constexpr float DROPDOWN_LIST_MOST = 420.0f;

// A push button, lit in the accent when `on`; hot (hovered, or pressed on and still held)
// brightens it. Answers the rectangle's response.
template <class Src>
ui::Response btn(const ui::Ui& u, Rect r, const Src& id, std::string_view caption, bool on) {
  return btn_at(u, r, kit::id_of(u, id), caption, on);
}
// A row of items of which one is selected: the index of an item clicked other than the
// selected one.
template <class Src>
std::optional<size_t> seg(const ui::Ui& u, Rect r, const Src& id, Captions captions, size_t selected, Color colour) {
  return seg_at(u, r, kit::id_of(u, id), captions, selected, colour);
}
// Tabs across the rectangle, the selected one underlined, a dot beside each tab whose activity
// level is above 0.01: the index of a tab clicked other than the selected one.
template <class Src>
std::optional<size_t> tabs(const ui::Ui& u, Rect r, const Src& id, Captions captions, size_t selected,
                           std::span<const float> levels) {
  return tabs_at(u, r, kit::id_of(u, id), captions, selected, levels);
}
// An on/off button with a letter-spaced caption, filled in the colour while on.
template <class Src>
ui::Response latch(const ui::Ui& u, Rect r, const Src& id, std::string_view caption, bool on, Color colour) {
  return latch_at(u, r, kit::id_of(u, id), caption, on, colour);
}
// A round light at the rectangle's centre: a glowing dot while on, a ring while off.
template <class Src>
ui::Response lamp(const ui::Ui& u, Rect r, const Src& id, bool on, Color colour) {
  return lamp_at(u, r, kit::id_of(u, id), on, colour);
}
// A box showing the selected item ("—" for none) that opens its list when clicked: the index
// of the item clicked in the list, the selected one included.
template <class Src>
std::optional<size_t> dropdown(const ui::Ui& u, Rect r, const Src& id, Captions items, size_t selected, Color colour) {
  return dropdown_at(u, r, kit::id_of(u, id), items, selected, colour);
}

}  // namespace ondril::style
