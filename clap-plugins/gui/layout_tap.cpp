/*
 * Records the measured box of text drawn through the tap, then forwards the draw unchanged.
 * Nothing here empties the vector, so boxes pile up until its owner clears it.
 */
#include "clap-plugins/gui/layout_tap.h"

#include "panels/ui/text_layout.h"

namespace gui::editor {

void LayoutTap::keep_box(ui::Vec2 pos, const ui::TextStyle& style, std::string_view t) {
  // Empty or all-space text gets no box.
  if (t.find_first_not_of(' ') == std::string_view::npos) return;
  const ui::Vec2 size = ui::text_size(fonts(), style, t);
  texts_->push_back({std::string(t), {pos, {pos.x + size.x, pos.y + size.y}}, clip()});
}

void LayoutTap::text(ui::Vec2 pos, ui::Family family, float size, ui::Color c, std::string_view t) {
  keep_box(pos, {.family = family, .size = size}, t);
  to_->text(pos, family, size, c, t);
}

void LayoutTap::text_styled(ui::Vec2 pos, const ui::TextStyle& style, ui::Color c, std::string_view t) {
  keep_box(pos, style, t);
  to_->text_styled(pos, style, c, t);
}

}  // namespace gui::editor
