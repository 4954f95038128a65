#pragma once
// The sample instrument's device mark: a 512 x 512 RGBA picture built into the program, decoded
// and uploaded once per toolkit context (texture "pendra-mark", kept under "pendra-mark-texture")
// and painted untinted over a rectangle. A picture that cannot be decoded or uploaded is
// remembered as failed: nothing is drawn, then or later.
#include <cstdint>
#include <span>

#include "panels/ui/context.h"

namespace pendra_mark {

inline constexpr const char* kTextureName = "pendra-mark";
inline constexpr const char* kSlotName = "pendra-mark-texture";

void paint(const ui::Ui& ui, ui::Rect rect);
// The same with the picture's PNG bytes given (tests hand in broken ones).
void paint_png(const ui::Ui& ui, ui::Rect rect, std::span<const uint8_t> png);

}  // namespace pendra_mark
