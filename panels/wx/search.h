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

// Edits `text` in place. Answers whether it changed this frame (typing or the clear button) and
// the text edit's response.
std::pair<bool, ui::Response> search_field(const ui::Ui& ui, ui::Rect rect, ui::Id id, std::string& text,
                                           std::string_view placeholder);

}  // namespace wx
