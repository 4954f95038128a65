/*
 * Draws the mark from a picture slot held by the toolkit context; `paint` only hands the built-in
 * bytes to `paint_png`.
 */
#include "panels/sampled/mark.h"

#include "panels/community/png.h"
#include "panels/sampled_art/builtin.h"
#include "panels/theme/palette.h"

namespace pendra_mark {

void paint_png(const ui::Ui& ui, ui::Rect rect, std::span<const uint8_t> png) {
  const community::PictureSlot& s = community::context_picture(ui, kSlotName, kTextureName, png);
  // The whole picture is mapped onto `rect`, so a rectangle that is not square stretches it.
  if (s.texture) ui.painter().image(*s.texture, rect, {{0, 0}, {1, 1}}, palette::kWhite, 0.0f);
}

void paint(const ui::Ui& ui, ui::Rect rect) { paint_png(ui, rect, panels::sampled::art::builtin_image("pendra-mark")); }

}  // namespace pendra_mark
