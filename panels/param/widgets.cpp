#include "panels/param/widgets.h"

namespace param {

std::vector<ui::Vec2> knob_row_centres(ui::Rect rect, size_t n, float size) {
  std::vector<ui::Vec2> at;
  if (n == 0) return at;
  const float step = std::min(rect.width() / float(n), size + 62);
  const float left = (rect.min.x + rect.max.x) / 2 - step * float(n) / 2;
  const float y = rect.min.y + size / 2 + 2;
  for (size_t i = 0; i < n; ++i) at.push_back({left + step * (float(i) + 0.5f), y});
  return at;
}

size_t choice_index(double value) {
  if (!(value > 0)) return 0;
  const double r = std::round(value);
  // A huge value selects no segment; it must not overflow the conversion.
  return r >= 1e18 ? size_t(1e18) : size_t(r);
}

}  // namespace param
