// Draws the amp-capture device's mark artwork (see tools/mark-raster): a cyan ring around a
// plectrum outline that holds a waveform, each line with a soft glow, 256 x 256 over a
// transparent ground.
//
//   kst-kavori-mark --cpp OUT.cpp    the picture as the source of kavori::phantom::mark_artwork
//   kst-kavori-mark --png OUT.png    the picture itself
#include <cmath>
#include <numbers>
#include <vector>

#include "panels/theme/palette.h"
#include "panels/ui/recorder.h"
#include "tools/mark-raster/raster.h"

namespace {

constexpr int kSide = 256;
constexpr float kPi = std::numbers::pi_v<float>;

// A line with two glow passes under it, as the panel's glowing lines are drawn.
void glowing(ui::Painter& p, const std::vector<ui::Vec2>& pts, bool closed, ui::Color c, float width) {
  auto scaled = [c](int alpha) {
    auto ch = [alpha](uint8_t v) { return uint8_t((int(v) * alpha + 127) / 255); };
    return ui::Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
  };
  p.polyline(pts, closed, scaled(40), 4.0f * width);
  p.polyline(pts, closed, scaled(90), 2.2f * width);
  p.polyline(pts, closed, c, width);
}

void artwork(ui::Painter& p) {
  const ui::Vec2 c{kSide / 2.0f, kSide / 2.0f};
  const ui::Color accent = palette::kPhantomAccent;

  // The ring.
  std::vector<ui::Vec2> ring(160);
  for (size_t i = 0; i < ring.size(); ++i) {
    const float t = 2 * kPi * float(i) / float(ring.size());
    ring[i] = {c.x + 112 * std::cos(t), c.y + 112 * std::sin(t)};
  }
  glowing(p, ring, true, accent, 5.0f);

  // The plectrum: a rounded triangle, its two broad corners up and its tip down, a little
  // taller than wide; r(θ) = 1 / (1 - k cos 3(θ - π/2)) puts the corners at the top left and
  // right and the tip at the bottom (y grows downward).
  std::vector<ui::Vec2> pick(180);
  for (size_t i = 0; i < pick.size(); ++i) {
    const float t = 2 * kPi * float(i) / float(pick.size());
    const float r = 58.0f / (1.0f - 0.16f * std::cos(3 * (t - kPi / 2)));
    pick[i] = {c.x + 1.05f * r * std::cos(t), c.y - 8 + 1.12f * r * std::sin(t)};
  }
  glowing(p, pick, true, palette::kPhantomCabinet, 3.5f);

  // The waveform across the pick: a sine that swells in and decays.
  std::vector<ui::Vec2> wave(61);
  for (size_t i = 0; i < wave.size(); ++i) {
    const float t = float(i) / float(wave.size() - 1);
    const float swell = std::pow(1 - t, 0.7f) * std::fmin(6 * t, 1.0f);
    wave[i] = {c.x - 44 + 88 * t, c.y - 10 + 26 * swell * std::sin(-3 * kPi * t)};
  }
  glowing(p, wave, false, accent, 4.0f);
}

}  // namespace

int main(int argc, char** argv) {
  ui::Recorder rec;
  artwork(rec);
  return mark_raster::run(argc, argv, "kst-kavori-mark", mark_raster::picture_png(rec.shapes(), kSide),
                          {"panels/kavori/phantom.h", "kavori::phantom", "mark_artwork",
                           "Drawn by kst-kavori-mark when the program was built: the amp-capture device's mark."});
}
