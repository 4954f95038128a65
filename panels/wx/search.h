#pragma once
// The search field: a magnifier, a one-line text edit with a placeholder, an accent outline
// while it has the keyboard, and a clear button while it holds text.
#include <string>
#include <string_view>
#include <utility>

#include "panels/ui/context.h"
#include "panels/ui/response.h"

namespace wx {

inline constexpr ui::Color kSearchFocus = ui::Color{158, 115, 48, 178};  // the accent at alpha 178

// A one-line text edit over `area` in the "ui" family at `size` points, with `hint` shown in
// `hint_colour` while it is empty; it paints no frame of its own. Edits `text` in place and
// answers whether it changed this frame, whether it holds the keyboard, and its response. With
// `focus` the field takes the keyboard in this frame.
struct TextEdit {
  bool changed = false;
  bool focused = false;
  ui::Response resp;
};
TextEdit text_edit(const ui::Ui& ui, ui::Rect area, ui::Id id, std::string& text, std::string_view hint, float size,
                   ui::Color hint_colour, bool focus = false);

// Edits `text` in place. Answers whether it changed this frame (typing or the clear button) and
// the text edit's response.
std::pair<bool, ui::Response> search_field(const ui::Ui& ui, ui::Rect rect, ui::Id id, std::string& text,
                                           std::string_view placeholder);

}  // namespace wx
