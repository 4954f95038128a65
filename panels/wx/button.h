#pragma once
// Push buttons and tool buttons in the panels' one look. A push button has a tone, an optional
// icon and a label at weight 600 (primary) or 510; its background fades with the pointer over
// 0.08 s. A tool button only paints an on/off look over a rectangle the caller made interactive.
#include <cstdint>
#include <string_view>

#include "panels/ui/color.h"
#include "panels/ui/context.h"
#include "panels/ui/response.h"
#include "panels/wx/icon.h"

namespace wx {

enum class Tone : uint8_t { Primary = 0, Secondary = 1, Ghost = 2, Danger = 3 };  // above 3 draws as Danger

inline constexpr ui::Color kFocusRing = ui::Color{170, 124, 52, 191};  // the accent at alpha 191

// Label size of a push button: 12.5 points from 34 points of height, else 11.5.
float button_label_size(float height);

// Paints the background of a push button for its response and answers the content colour.
ui::Color button_paint(const ui::Ui& ui, ui::Rect rect, const ui::Response& resp, Tone tone, bool enabled);

// A push button under the id ("btn", id source). `icon` 255 means none. Disabled buttons only
// sense hovering. The one-text form reports its rectangle under that text (`ui::Ui::expose`).
ui::Response button_at(const ui::Ui& ui, ui::Rect rect, std::string_view id, std::string_view label, uint8_t icon,
                       Tone tone, bool enabled);
ui::Response button_at(const ui::Ui& ui, ui::Rect rect, std::string_view id, std::string_view id2,
                       std::string_view label, uint8_t icon, Tone tone, bool enabled);
ui::Response button_at_id(const ui::Ui& ui, ui::Rect rect, ui::Id id, std::string_view label, uint8_t icon, Tone tone,
                          bool enabled);

// Paints a tool button: the accent when on, the neutral fill when off, darkened while pressed.
void tbtn_at(const ui::Ui& ui, ui::Rect rect, const ui::Response& resp, std::string_view label, bool on,
             ui::Color accent);

// True while the widget holds the keyboard focus and keyboard navigation shows it.
bool keyboard_focus(ui::Id id);
// The focus ring: the rectangle grown by 1.5 points, corner radius 4, a 1.5-point stroke outside.
void focus_ring(ui::Painter& p, ui::Rect rect);

}  // namespace wx
