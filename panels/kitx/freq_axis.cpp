/*
 * Maps frequency to horizontal position on a logarithmic scale and back, and draws the grid
 * through that same mapping, so a line stands exactly where x_of puts its frequency. x_of and f_of
 * are inverses over the same rect, lo and hi.
 */
#include "panels/kitx/freq_axis.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace kitx {

namespace {

// "100", "1k", "2.5k": the number in its shortest form, thousands with "k".
std::string label(double f) { return f >= 1000 ? fmt::format("{}k", f / 1000) : fmt::format("{}", f); }
}  // namespace

float FreqAxis::x_of(double f) const {
  const double w = rect.width();
  return float(rect.min.x + w * std::log(f / lo) / std::log(hi / lo));
}

double FreqAxis::f_of(float x) const {
  const double w = rect.width();
  return lo * std::pow(hi / lo, (double(x) - rect.min.x) / w);
}

void FreqAxis::grid(ui::Painter& p) const {
  const float width = rect.width();
  auto line_at = [&](double f, ui::Color c) {
    // Rounding and adding a half centres the one-unit line on a pixel column.
    const float x = std::round(x_of(std::max(f, 1.0))) + 0.5f;
    p.line({x, rect.min.y}, {x, rect.max.y}, c, 1.0f);
    return x;
  };
  auto label_at = [&](double f, float x, ui::Color c) {
    if (f >= 20 && f <= 20000 && x + 26 < rect.max.x)
      widgets::num(p, {x + 3, rect.max.y - 7}, ui::Anchor::left_center(), label(f), 8.5f, c);
  };
  for (double d : {10.0, 100.0, 1000.0, 10000.0}) {
    // Evaluating the arguments draws the line first, and its x then places the label.
    if (lo < d && d < hi) label_at(d, line_at(d, palette::kLine), palette::kTextDim);
    for (int j = 2; j <= 9; ++j) {
      const double f = j * d;
      // The bounds are exclusive: with lo = 20, the line at 2 × 10 is skipped.
      if (!(lo < f && f < hi)) continue;
      const float x = line_at(f, palette::kGridMinor);
      if (((j == 2 || j == 5) && width >= 260) || (j == 3 && width > 520)) label_at(f, x, palette::kTextFaint);
    }
  }
}

}  // namespace kitx
