// The wordmark from its picture: the per-context picture slot holds the texture or the failure,
// so the PNG is decoded (under the decoder's limits) and checked for width x height x 4 bytes
// before its one upload.
#include "panels/lumare/mark.h"

#include "panels/community/png.h"
#include "panels/theme/palette.h"

namespace lumare_mark {

void paint_png(const ui::Ui& ui, ui::Rect rect, std::span<const uint8_t> png) {
  if (!ui.textures()) return;
  const community::PictureSlot& s = community::context_picture(ui, kSlotName, kTextureName, png);
  if (s.texture) ui.painter().image(*s.texture, rect, {{0, 0}, {1, 1}}, palette::kWhite, 0.0f);
}

void paint(const ui::Ui& ui, ui::Rect rect) { paint_png(ui, rect, embedded_png()); }

}  // namespace lumare_mark
