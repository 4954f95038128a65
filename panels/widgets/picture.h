#pragma once
// A picture uploaded once per toolkit context: the first paint of a context decodes it and
// uploads it, and the outcome (the texture, or the failure) is kept in the context's memory for
// the context's whole life, so a picture that does not decode is never tried again there.
//
//   const widgets::PictureSlot& s = widgets::picture_slot(ui, "my-mark-texture", "my-mark",
//                                                         [&] { return community::decode_png(bytes); });
//   if (s.texture) ui.painter().image(*s.texture, rect, {{0, 0}, {1, 1}}, palette::kWhite, 0.0f);
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "panels/ui/context.h"
#include "panels/ui/texture.h"

namespace widgets {

// Absent until the first paint of a context, then the uploaded texture, or none when the
// picture failed to decode or the context's texture maker refused it.
struct PictureSlot {
  std::optional<ui::Texture> texture;
};

// The slot kept under the id made from `slot_name` at the root; `decode` (giving a
// util::Result<ui::Image>) runs only when the context has no slot yet. A context that cannot
// make textures (`ui.textures()` null) keeps an empty slot.
template <class Decode>
const PictureSlot& picture_slot(const ui::Ui& ui, std::string_view slot_name, std::string_view texture_name,
                                Decode&& decode) {
  const ui::Id id = ui::Id::root().with(slot_name);
  if (const PictureSlot* s = ui.memory().get<PictureSlot>(id)) return *s;
  PictureSlot made;
  if (ui.textures())
    if (auto img = std::forward<Decode>(decode)()) made.texture = ui.textures()->make(std::string(texture_name), *img);
  return ui.memory().keep(id, std::move(made));
}

}  // namespace widgets
