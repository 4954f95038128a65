// The Zorvik mark from its picture: decoded and uploaded once per toolkit context, remembered in
// the context's memory (the texture, or the failure), then drawn as one textured rectangle.
#include "panels/community/png.h"
#include "panels/theme/palette.h"
#include "panels/zorvik_mark/mark.h"

namespace zorvik_mark {

void paint_png(const ui::Ui& ui, ui::Rect rect, std::span<const uint8_t> png) {
  // A context that cannot make textures at all (a recording or an icon painter without a
  // renderer) draws the vector mark and leaves the slot for a context that can.
  if (!ui.textures()) return vector(ui.painter(), rect);
  const TextureSlot& s = widgets::picture_slot(ui, kSlotName, kTextureName, [&] { return community::decode_png(png); });
  if (s.texture)
    ui.painter().image(*s.texture, rect, {{0, 0}, {1, 1}}, palette::kWhite, 0.0f);
  else
    vector(ui.painter(), rect);
}

void paint(const ui::Ui& ui, ui::Rect rect) { paint_png(ui, rect, embedded_png()); }

}  // namespace zorvik_mark
