// Draws the chord device's wordmark picture (see tools/mark-raster): a rounded tile holding a
// bold "L" whose foot carries a stacked triad of three notes in the set, teal and pink accents,
// 512 x 512 over a transparent ground.
//
//   kst-lumare-mark --cpp OUT.cpp    the picture as the source of lumare_mark::embedded_png
//   kst-lumare-mark --png OUT.png    the picture itself
#include <cmath>
#include <numbers>
#include <vector>

#include "panels/lumare/mark.h"
#include "panels/theme/palette.h"
#include "panels/ui/recorder.h"
#include "tools/mark-raster/raster.h"

namespace {

constexpr float kS = float(lumare_mark::kSide);

// A closed rounded square as a polyline; filled by stroking rings inward.
std::vector<ui::Vec2> rounded_square(float inset, float radius) {
  std::vector<ui::Vec2> pts;
  const float lo = inset + radius, hi = kS - inset - radius;
  const ui::Vec2 centres[4] = {{hi, hi}, {lo, hi}, {lo, lo}, {hi, lo}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k <= 12; ++k) {
      const float t = std::numbers::pi_v<float> / 2 * (float(c) + float(k) / 12.0f);
      pts.push_back({centres[c].x + radius * std::cos(t), centres[c].y + radius * std::sin(t)});
    }
  return pts;
}

void artwork(ui::Painter& p) {
  // The tile: concentric rounded outlines wide enough to close into one fill.
  for (float inset = 8; inset < 250; inset += 20) p.polyline(rounded_square(inset, std::max(4.0f, 96 - inset)), true,
                                                             palette::kLumareMarkGround, 26.0f);
  p.polyline(rounded_square(10, 94), true, palette::kLumareOrange, 12.0f);

  // The "L": its stem and foot.
  const std::vector<ui::Vec2> stem = {{168, 112}, {168, 384}, {360, 384}};
  p.polyline(stem, false, palette::kText, 58.0f);

  // The triad over the foot: three notes rising, in the set's accent colours.
  p.circle_filled({270, 300}, 34, palette::kLumareTeal);
  p.circle_filled({330, 236}, 34, palette::kLumareOrange);
  p.circle_filled({390, 172}, 34, palette::kLumarePink);
}

}  // namespace

int main(int argc, char** argv) {
  ui::Recorder rec;
  artwork(rec);
  return mark_raster::run(argc, argv, "kst-lumare-mark", mark_raster::picture_png(rec.shapes(), lumare_mark::kSide),
                          {"panels/lumare/mark.h", "lumare_mark", "embedded_png",
                           "Drawn by kst-lumare-mark when the program was built: the chord device's wordmark."});
}
