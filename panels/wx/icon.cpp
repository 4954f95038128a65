#include "panels/wx/icon.h"

#include <algorithm>

#if __has_include("panels/icons/icons.h")
#include "panels/icons/icons.h"
#define KST_HAVE_ICONS 1
#endif

namespace wx {

void icon(ui::Painter& p, ui::Rect r, uint8_t number, ui::Color color) {
  if (number == kNoIcon) return;
#ifdef KST_HAVE_ICONS
  icons::draw(p, r, number, color);
#else
  // The glyphs sit on a 20-unit grid scaled by the smaller side, as the icon set's do.
  const float s = std::clamp(std::min(r.width(), r.height()) / 20.0f, 0.75f, 1.5f);
  const ui::Vec2 c = r.centre();
  if (number == kIconSearch) {
    p.circle({c.x - 1.5f * s, c.y - 1.5f * s}, 5.0f * s, color, 1.5f * s);
    p.line({c.x + 2.2f * s, c.y + 2.2f * s}, {c.x + 6.0f * s, c.y + 6.0f * s}, color, 1.6f * s);
  } else if (number == kIconCross) {
    p.line({c.x - 5 * s, c.y - 5 * s}, {c.x + 5 * s, c.y + 5 * s}, color, 1.5f * s);
    p.line({c.x - 5 * s, c.y + 5 * s}, {c.x + 5 * s, c.y - 5 * s}, color, 1.5f * s);
  }
#endif
}

}  // namespace wx
