#pragma once
// The Zorvik mark, the analog synth's logo: a knob with its scale inside a ring and a flame over
// it. It is drawn from an embedded 512 x 512 picture uploaded once per toolkit context; when the
// picture cannot be decoded or uploaded, from the vector drawing below, which needs no assets
// and scales with its rectangle. Every line of the vector drawing is stroked with a soft glow.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "panels/community/png.h"
#include "panels/ui/color.h"
#include "panels/ui/context.h"
#include "panels/ui/painter.h"
#include "panels/widgets/picture.h"

namespace zorvik_mark {

// The line colour and the glows (premultiplied) of the vector drawing.
inline constexpr ui::Color kLine = ui::Color::rgb(255, 167, 126);
inline constexpr ui::Color kWideGlow{40, 17, 7, 40};
inline constexpr ui::Color kNarrowGlow{89, 38, 15, 89};
inline constexpr ui::Color kDotGlow{45, 19, 7, 45};

// The texture's name and the text the per-context texture slot's id is made from.
inline constexpr const char* kTextureName = "zorvik-mark";
inline constexpr const char* kSlotName = "zorvik-mark-texture";

// The per-context texture slot: absent until the first paint of a context, then the uploaded
// texture, or none when the picture failed (the vector drawing stands in from then on).
using TextureSlot = community::PictureSlot;

// Draws the mark into `rect`: the embedded picture, untinted, over the whole rectangle.
void paint(const ui::Ui& ui, ui::Rect rect);
// The same with the picture's PNG bytes given (tests hand in broken ones).
void paint_png(const ui::Ui& ui, ui::Rect rect, std::span<const uint8_t> png);

// The vector drawing alone, in the square of the shorter side centred in `rect`.
void vector(ui::Painter& p, ui::Rect rect);
// One glowing polyline: three passes over the same points, 3.2 x, 1.8 x and 1 x `width` wide, in
// the wide glow, the narrow glow and the line colour. A pass whose width is not above 0 is laid
// down without a stroke.
void stroke(ui::Painter& p, std::span<const ui::Vec2> points, bool closed, float width);
// n points centre + radius (cos(2 pi i / n), sin(2 pi i / n)), i = 0 .. n - 1.
std::vector<ui::Vec2> circle_pts(ui::Vec2 centre, float radius, int n);

// The embedded picture: a 512 x 512 RGBA PNG drawn from `vector` when the program is built.
std::span<const uint8_t> embedded_png();

}  // namespace zorvik_mark
