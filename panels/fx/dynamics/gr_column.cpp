/*
 * Draws a narrow column centred in its rectangle: the caption at the top, a 14-point-wide meter,
 * and the reduction as a number below.
 */
#include "panels/fx/dynamics/gr_column.h"

#include <fmt/format.h>

#include "panels/kitx/meters.h"
#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

namespace {
}

void gr_column(ui::Painter& p, ui::Rect r, float gr, float range) {
  const float cx = (r.min.x + r.max.x) / 2;
  widgets::caps(p, {cx, r.min.y + 6}, ui::Anchor::center(), "GR", palette::kTextFaint);
  kitx::gr_meter(p, {{cx - 7, r.min.y + 16}, {cx + 7, r.max.y - 18}}, palette::kReduction, gr, range);
  // Single-precision comparisons: a reduction of 0.05f (just above 0.05) reads "-0.1" in grey.
  char buf[32];
  // The view may point into buf, so buf has to live until the num call; format_to_n stops at its
  // 32 bytes.
  const std::string_view text =
      gr < 0.05f ? std::string_view("0.0")
                 : std::string_view(buf, size_t(fmt::format_to_n(buf, sizeof buf, "-{:.1f}", gr).out - buf));
  widgets::num(p, {cx, r.max.y - 7}, ui::Anchor::center(), text, 9.5f, gr > 0.05f ? palette::kReduction : palette::kTextDim);
}

}  // namespace fx::dynamics
