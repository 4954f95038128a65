#pragma once
// The host-independent pieces of drawing a community panel: the frame values (scale, canvas
// origin, accent, caption gap), anchored text, the knob and stages pictures.
#include <array>
#include <optional>
#include <string_view>

#include "panels/community/spec.h"
#include "panels/ui/painter.h"
#include "panels/ui/texture.h"

namespace community {

// Computed at the start of every frame.
struct Frame {
  float w = 0, h = 0;  // the clamped canvas size, panel units
  float r = 0;         // the fitting ratio before it is held at 0.05
  float s = 0;         // points per panel unit
  ui::Vec2 origin;     // where the canvas's (0, 0) lies on screen
  ui::Rect canvas;
  ui::Color accent;
  float gap = 0;       // the knob caption's distance below the knob

  ui::Vec2 at(float x, float y) const { return {origin.x + x * s, origin.y + y * s}; }
  ui::Rect box(float x, float y, float bw, float bh) const { return {at(x, y), at(x + bw, y + bh)}; }
};

// The canvas of `size` fitted into `rect`, scaled uniformly and centred.
Frame frame_of(std::array<float, 2> size, ui::Rect rect, const std::optional<std::string>& accent);

// Text at `pos` anchored at its top edge and, across, by `align`: "center" centres it on the
// point, "right" ends it there, anything else starts it there.
void anchored_text(ui::Painter& p, ui::Vec2 pos, ui::Family family, float size, ui::Color color,
                   std::string_view text, const std::optional<std::string>& align);

// The film strip band of position u: frame k = round(u × (frames − 1)) of `frames`, as texture
// rows k / frames .. (k + 1) / frames.
ui::Rect strip_band(uint32_t frames, double u);

// A knob picture over the square `box` at position u: a film strip band when frames >= 2, else
// the shadowed picture turned by (u − 0.5) × 3π/2 about the centre, the square snapped to pixels.
void knob_picture(ui::Painter& p, const ui::Texture& tex, ui::Rect box, uint32_t frames, double u, float ppp);

// The stage pictures of position u among n: which picture lies under and which fades over it
// at which opacity.
struct StageMix {
  size_t under = 0;
  std::optional<size_t> over;
  uint8_t alpha = 0;
};
StageMix stage_mix(size_t n, double u);

}  // namespace community
