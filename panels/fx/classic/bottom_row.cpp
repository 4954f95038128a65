/*
 * Places and draws the selectors and the small meter of the compressor panels' bottom row. A panel
 * takes its centre line from row_centre, turns a parameter's value into a segment with
 * nearest_step and passes that to selector. The returned rectangle positions the next control, and
 * the returned index carries a pick back for the caller to send. No state is kept between calls.
 */
#include "panels/fx/classic/bottom_row.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "panels/fx/classic/kit.h"
#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace fx::classic {

namespace {
}  // namespace

float row_centre(const dynamics::FrameLayout& f) { return f.strip.min.y + 8 + f.knob / 2; }

size_t nearest_step(std::span<const double> steps, double value) {
  // Distances between logarithms compare ratios: between steps 4 and 8 the middle is about 5.66,
  // so 5.6 gives 4 and 5.7 gives 8.
  const double at = std::log(std::fmax(value, 1e-6));  // fmax: NaN reads 1e-6
  size_t best = 0;
  double best_d = 0.0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const double d = std::fabs(at - std::log(steps[i]));
    // A hair of slack so that a value at the geometric middle, which rounding leaves a last bit
    // to either side, counts as equally far and keeps the smaller step.
    if (i == 0 || d < best_d - 1e-12) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

Picked selector(const ui::Ui& ui, std::string_view kind, std::string_view instance, float x, float cy, float width,
                const std::vector<std::string_view>& labels, size_t selected, ui::Color accent,
                std::string_view caption) {
  Picked out;
  // Reaching 9 above and 13 below cy puts the middle at cy + 2, level with the panels' knobs.
  out.rect = {{x, cy - 9}, {x + width, cy + 13}};
  ui.expose(kind, out.rect);
  out.index = kit::segmented_at(ui, out.rect, ui.make_id(kind, instance), labels, selected, accent);
  under(ui.painter(), out.rect, caption);
  return out;
}

void small_meter(ui::Painter& p, ui::Rect k, float w, std::string_view caption, std::optional<float> fill,
                 ui::Color color, std::string_view text) {
  const float x0 = k.max.x - w - 4, m = (k.min.y + k.max.y) / 2;
  widgets::caps(p, {x0, k.min.y + 18}, ui::Anchor::left_center(), caption, palette::kTextFaint);
  const ui::Rect track{{x0, m - 4}, {k.max.x - 10, m + 4}};
  p.rect_filled(track, 2, palette::kWell);
  if (fill) {
    const float v = std::clamp(*fill, 0.0f, 1.0f);
    if (v > 0.01f) p.rect_filled({track.min, {track.min.x + track.width() * v, track.max.y}}, 2, color);
  }
  p.rect(track, 2, palette::kOutline, 1.0f);
  widgets::text(p, {track.min.x, k.max.y - 18}, ui::Anchor::left_center(), text, 10.5f, palette::kTextDim);
}

}  // namespace fx::classic
