#pragma once
// PNG decoding of panel pictures (and of JPEG artwork, below) into 8-bit RGBA with straight alpha. The bytes come from a
// module, so the decoder works under limits: 1..4096 pixels wide, 1..262144 high, and at most
// 64 MiB of decoder memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include "engine/util/result.h"
#include "panels/ui/context.h"
#include "panels/ui/texture.h"
#include "panels/widgets/picture.h"

namespace community {

inline constexpr int kMaxPngWidth = 4096;
inline constexpr int kMaxPngHeight = 262144;
inline constexpr size_t kPngMemoryLimit = size_t(64) << 20;

// The picture, or the error text: the decoder's own message, or "image is {w}x{h}" for a size
// outside the limits.
util::Result<ui::Image> decode_png(std::span<const uint8_t> bytes);

// The same decoder for other pictures (a panel's artwork): PNG or JPEG, the format told by the
// content, under the caller's limits; `pixels_memory` (0: none) bounds width × height × 4.
struct Limits {
  int width, height;
  size_t memory;
  size_t pixels_memory;
};
util::Result<ui::Image> decode_picture(std::span<const uint8_t> bytes, const Limits& limits);

// A PNG built into the program as a texture of one toolkit context: decoded and uploaded on the
// context's first call, then kept in the context's memory under the id made from `slot_name`
// (the texture, or none when decoding or uploading failed; a failure is never tried again).
// Needs a context that can make textures.
using PictureSlot = widgets::PictureSlot;
const PictureSlot& context_picture(const ui::Ui& ui, std::string_view slot_name, const std::string& texture_name,
                                   std::span<const uint8_t> png);

}  // namespace community
