/*
 * Computes rectangles from the drawing area alone, with no state between calls. The top bar is
 * placed from both ends: the mark, steps and set name from the left, the mode, match, scale and
 * key boxes from the right. The body picks one of three arrangements, the open browser taking
 * precedence over height, and then stacks its rows downwards.
 */
#include "panels/lumare/layout.h"

#include <algorithm>

namespace lumare {

TopBar top_bar_layout(ui::Rect a, bool song_key_known) {
  TopBar t;
  const float x0 = a.min.x, y0 = a.min.y, x1 = a.max.x;
  t.W = x1 - x0 - 16;
  t.mark = {{x0 + 8, y0 + 10}, {x0 + 34, y0 + 36}};
  t.step[0] = {{x0 + 40, y0 + 11}, {x0 + 62, y0 + 35}};
  t.step[1] = {{x0 + 64, y0 + 11}, {x0 + 86, y0 + 35}};
  const bool wide = t.W >= 820;
  t.reserved = wide ? 496.0f : 348.0f;
  // The width is 17% of W within 140 to 220, cut to the room left of the reserved part but never
  // below 70. An area 500 wide leaves 44, so the name gets 70.
  const float w = std::max(std::min(x1 - 8 - t.reserved - (x0 + 90) - 10, std::clamp(0.17f * t.W, 140.0f, 220.0f)), 70.0f);
  t.setname = {{x0 + 90, y0 + 11}, {x0 + 90 + w, y0 + 35}};
  t.mode = {{x1 - 158, y0 + 12}, {x1 - 8, y0 + 34}};
  if (wide && song_key_known) t.match = ui::Rect{{x1 - 278, y0 + 12}, {x1 - 166, y0 + 34}};
  // The drop-downs end 8 points left of the match button, or of the mode switch when there is no
  // match button.
  const float E = t.match ? x1 - 286 : x1 - 166;
  // Where the set name's box takes its 70-point floor, the scale drop-down gives up width so
  // that the key's does not cover the name.
  const float scale_w = std::clamp(E - (t.setname.max.x + 6) - 60, 60.0f, 118.0f);
  t.scale = {{E - scale_w, y0 + 12}, {E, y0 + 34}};
  t.key = {{E - scale_w - 60, y0 + 12}, {E - scale_w - 4, y0 + 34}};
  t.key_caption = wide;
  return t;
}

Body body_layout(ui::Rect a, bool browser_open) {
  Body b;
  const float x0 = a.min.x, x1 = a.max.x;
  const float W = x1 - x0 - 16;
  const float T = a.min.y + 40, B = a.max.y - 8, H = B - T;
  if (browser_open) {
    b.kind = Body::Kind::browser;
    b.browser = {{x0 + 8, T}, {x1 - 8, B}};
    return b;
  }
  if (H < 380) {
    b.kind = Body::Kind::compact;
    // Narrow bodies give the pads more height: with H at 240 they get 120 when W is 800, but 96
    // when W is 1000.
    const float h = W < 900 ? std::clamp(H / 2, 96.0f, 150.0f) : std::clamp(H / 2, 56.0f, 96.0f);
    b.pads = {{x0 + 8, T}, {x1 - 8, T + h}};
    const float Y = T + h + 6;
    if (W > 900) {
      const float r = std::clamp(0.3f * W, 260.0f, 380.0f);
      b.keys = {{x0 + 8, Y}, {x1 - 8 - r - 6, B}};
      b.now = ui::Rect{{x1 - 8 - r, Y}, {x1 - 8, B}};
    } else {
      b.keys = {{x0 + 8, Y}, {x1 - 8, B}};
    }
    return b;
  }
  b.kind = Body::Kind::full;
  const float P = T + std::clamp(0.17f * H, 88.0f, 128.0f);
  b.pads = {{x0 + 8, T}, {x1 - 8, P}};
  const float U = P + 8, r = std::clamp(0.32f * W, 300.0f, 470.0f);
  const float K = U + std::clamp(0.24f * H, 150.0f, 210.0f);
  b.keys = {{x0 + 8, U}, {x1 - 8 - r - 8, K}};
  b.now = ui::Rect{{x1 - 8 - r, U}, {x1 - 8, K}};
  // The two 8-point gaps come off first and the three shares add up to 1, so the last card ends
  // level with the pads' right edge.
  const float cw = W - 16;
  const float w0 = 0.36f * cw, w1 = 0.34f * cw, w2 = 0.30f * cw;
  float x = x0 + 8;
  b.controls[0] = {{x, K + 8}, {x + w0, K + 160}};
  x += w0 + 8;
  b.controls[1] = {{x, K + 8}, {x + w1, K + 160}};
  x += w1 + 8;
  b.controls[2] = {{x, K + 8}, {x + w2, K + 160}};
  // With H at 480 the cards end at T + 406 and 66 points remain, enough for the progressions; at
  // 470 only 56 remain and the card is left out.
  if (B - (K + 168) > 60) b.progressions = ui::Rect{{x0 + 8, K + 168}, {x1 - 8, B}};
  return b;
}

}  // namespace lumare
