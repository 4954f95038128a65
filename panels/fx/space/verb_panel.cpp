// The reverb panel's time ruler and heading texts.
#include "panels/fx/space/verb_panel.h"

#include <fmt/format.h>

#include "panels/widgets/text.h"

namespace fx::space {

std::string time_label(float t, float step) {
  if (step < 1.0f) return fmt::format("{:.1f} s", t);
  return fmt::format("{} s", int(std::lround(t)));
}

void time_ruler(ui::Painter& p, ui::Rect view, float y, float span) {
  if (!(span > 0.0f) || !std::isfinite(span)) return;
  const float step = grid_step(span);
  // Counted in whole steps, so that no label drifts by the sum of rounded steps.
  for (int i = 0;; ++i) {
    const float t = step * float(i);
    if (!(t < span - 0.001f)) break;
    const float x = view.min.x + (view.max.x - view.min.x) * (t / span) + 3.0f;
    widgets::num(p, {x, y}, ui::Anchor::left_center(), time_label(t, step), 8.5f, palette::kTextFaint);
  }
}

std::string predelay_note(float pre_secs) { return fmt::format("pre-delay {:.0f} ms", double(pre_secs) * 1000.0); }

}  // namespace fx::space
