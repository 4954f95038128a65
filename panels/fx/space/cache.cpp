// The time and modulation views' cache tessellates with fixed options at the display's scale.
#include "panels/fx/space/cache.h"

namespace fx::space {

Mesh tessellate(std::span<const ui::Shape> shapes, float pixels_per_point) {
  ui::Tessellation t;
  t.pixels_per_point = pixels_per_point;
  return ui::tessellate(shapes, t);
}

float pixels_per_point() { return ui::Tessellation::current().pixels_per_point; }

}  // namespace fx::space
