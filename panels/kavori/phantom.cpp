/*
 * Turns plain numbers such as fractions, points and opacities into painter shapes for the panel.
 * Inputs are cleaned first: NaN and out-of-range values are brought to a limit before they become
 * an angle, a length or an alpha. Tints go through one rounding routine, so colours stay
 * premultiplied, and horizontal and vertical rules share one snapping helper. Within a function
 * the order of painter calls is the stacking order, with halos and echoes first and the crisp line
 * last.
 */
#include "panels/kavori/phantom.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "panels/community/png.h"
#include "panels/theme/palette.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/picture.h"

namespace kavori::phantom {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float snap(float v) { return std::round(v) + 0.5f; }

// The artwork as a picture: only a 256 x 256 RGBA image whose pixel buffer holds exactly
// width x height x 4 bytes is uploaded.
util::Result<ui::Image> decode_artwork(std::span<const uint8_t> png) {
  constexpr size_t kPixels = size_t(kMarkSide) * kMarkSide * 4;
  util::Result<ui::Image> img = community::decode_picture(png, {kMarkSide, kMarkSide, size_t(16) << 20, kPixels});
  if (!img) return img;
  // The test is for equality, so a smaller picture that decodes well is refused too and the vector
  // mark stands in for it.
  if (img->width != kMarkSide || img->height != kMarkSide || img->rgba.size() != kPixels)
    return util::err("the mark's artwork is not a 256 x 256 RGBA picture");
  return img;
}

}  // namespace

ui::Color with_alpha(ui::Color c, uint8_t alpha) {
  if (alpha == 0) return {0, 0, 0, 0};
  // Division by 255 without a divide: v = 200 at alpha 128 gives t = 25728, then (25728 + 100) >>
  // 8 = 100. The alpha channel is scaled like the others, which keeps the colour premultiplied.
  auto ch = [alpha](uint8_t v) {
    const uint32_t t = uint32_t(v) * alpha + 128;
    return uint8_t((t + (t >> 8)) >> 8);
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

ui::Color a(ui::Color c, float opacity) {
  const float v = opacity * 255.0f;
  // NaN is caught first because clamp would let it through, and converting it to int is undefined.
  const int alpha = std::isnan(v) ? 0 : int(std::clamp(std::trunc(v), 0.0f, 255.0f));
  if (alpha == 255) return {c.r, c.g, c.b, 255};
  return with_alpha(c, uint8_t(alpha));
}

void hline(ui::Painter& p, float x0, float x1, float y) {
  const float s = snap(y);
  p.line({x0, s}, {x1, s}, palette::kPhantomRule, 1.0f);
}

void vline(ui::Painter& p, float x, float y0, float y1) {
  const float s = snap(x);
  p.line({s, y0}, {s, y1}, palette::kPhantomRule, 1.0f);
}

ui::Rect label(ui::Painter& p, ui::Anchor align, std::string_view text, ui::Color color, ui::Vec2 at) {
  if (text.empty()) return {at, at};
  return ui::text_anchored(p, align, at, {ui::Family::Ui, kLabelSize, 400, kLabelSpacing}, color, text);
}

ui::Rect section(ui::Painter& p, ui::Rect rect, std::string_view heading) {
  if (!heading.empty())
    label(p, ui::Anchor::left_center(), heading, palette::kPhantomDim, {rect.min.x, rect.min.y + 6.0f});
  // The 22 points are taken off even without a heading, so bodies of neighbouring sections line
  // up.
  return {{rect.min.x, rect.min.y + 22.0f}, rect.max};
}

void progress(ui::Painter& p, ui::Rect rect, ui::Color color, float fraction) {
  const float y = snap((rect.min.y + rect.max.y) / 2);
  p.line({rect.min.x, y}, {rect.max.x, y}, palette::kPhantomTrack, 1.0f);
  const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  const float x = rect.min.x + f * (rect.max.x - rect.min.x);
  // Written as a negation so that a NaN position also stops here. On a 200-point line, fraction
  // 0.002 reaches 0.4 points and leaves the bare track.
  if (!(x > rect.min.x + 0.5f)) return;
  p.line({rect.min.x, y}, {x, y}, color, 1.5f);
  p.circle_filled({x, y}, 4.5f, with_alpha(color, 30));
  p.circle_filled({x, y}, 1.8f, color);
}

void glow_line(ui::Painter& p, std::span<const ui::Vec2> points, ui::Color color, float width) {
  if (points.size() < 2) return;
  // Widest and faintest first, so the core lands on top; alpha -1 means the colour as given. A
  // width of 1.5 gives strokes of 7.5, 3.6 and 1.5.
  const struct {
    float scale;
    int alpha;
  } passes[] = {{5.0f, 11}, {2.4f, 25}, {1.0f, -1}};
  for (const auto& pass : passes) {
    const float w = pass.scale * width;
    if (!(w > 0)) continue;
    p.polyline(points, false, pass.alpha < 0 ? color : with_alpha(color, uint8_t(pass.alpha)), w);
  }
}

void ghost_echo(ui::Painter& p, std::span<const ui::Vec2> points, ui::Color color, int n, float dy) {
  if (points.size() < 2) return;
  std::vector<ui::Vec2> moved(points.size());
  // Copies from k = 6 on truncate to alpha 0: start at the farthest one that shows.
  for (int k = std::min(n, 5); k >= 1; --k) {
    // For k = 1 to 5 the alphas are 33, 8, 3, 2 and 1. The check below therefore skips only copies
    // of a colour that is itself partly or fully transparent.
    const ui::Color c = a(color, float(0.13 / (double(k) * k)));
    if (c.a == 0) continue;
    for (size_t i = 0; i < points.size(); ++i) moved[i] = {points[i].x, points[i].y - float(k) * dy};
    p.polyline(moved, false, c, 1.0f);
  }
}

void vector_mark(ui::Painter& p, ui::Rect rect) {
  const ui::Vec2 c = rect.centre();
  const float R = 0.5f * rect.width() - 0.5f;
  p.circle(c, R, palette::kPhantomMarkRing, 1.0f);
  std::vector<ui::Vec2> curve(29), echo(29);
  for (int i = 0; i < 29; ++i) {
    const float t = float(i) / 28.0f;
    // The rise ends at t = 1/6 and the fall reaches zero at t = 1, so both ends of the curve rest
    // on its middle line.
    const float swell = std::pow(1.0f - t, 0.7f) * std::min(6.0f * t, 1.0f);
    // The 1.5 shift down is half the echo's 3-point raise, which centres the pair in the ring.
    curve[size_t(i)] = {c.x - 0.62f * R + 1.24f * R * t, c.y + 1.5f + 0.48f * R * swell * std::sin(-3.0f * kPi * t)};
    echo[size_t(i)] = {curve[size_t(i)].x, curve[size_t(i)].y - 3.0f};
  }
  p.polyline(echo, false, palette::kPhantomMarkEcho, 1.0f);
  p.polyline(curve, false, palette::kPhantomAccent, 1.3f);
}

void mark_png(const ui::Ui& ui, ui::Painter& p, ui::Rect rect, std::span<const uint8_t> png) {
  // A context that makes no textures (a recording painter without a renderer) draws the vector
  // mark and leaves the slot for one that can.
  if (!ui.textures()) return vector_mark(p, rect);
  const widgets::PictureSlot& s = widgets::picture_slot(ui, kMarkSlot, kMarkTexture, [&] { return decode_artwork(png); });
  if (s.texture)
    p.image(*s.texture, rect, {{0, 0}, {1, 1}}, palette::kWhite, 0.0f);
  else
    vector_mark(p, rect);
}

void mark(const ui::Ui& ui, ui::Painter& p, ui::Rect rect) { mark_png(ui, p, rect, mark_artwork()); }

void knob_draw(ui::Painter& p, bool hot, bool dim, ui::Vec2 centre, float size, float value, float origin) {
  const float R = size * 0.5f - 2.0f;
  auto norm = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  // With y pointing down, angles grow clockwise: 0 sits at the lower left, 0.5 at the top and 1 at
  // the lower right.
  auto theta = [&](float v) { return 0.75f * kPi + norm(v) * 1.5f * kPi; };
  auto at = [&](float th, float r) { return ui::Vec2{centre.x + r * std::cos(th), centre.y + r * std::sin(th)}; };

  // 1. The track: 60 points from 3π/4 to 9π/4.
  ui::Vec2 track[60];
  for (int i = 0; i < 60; ++i) track[i] = at(0.75f * kPi + 1.5f * kPi * float(i) / 59.0f, R);
  p.polyline(track, false, hot ? palette::kPhantomTrack : palette::kPhantomTrackIdle, 1.0f);

  // 2. The value arc, from the origin to the value.
  const ui::Color arc = dim ? palette::kPhantomDim : palette::kPhantomAccent;
  // Sorting the two ends lets the arc grow either way from the origin. Origin 0.5 with value 0.25
  // runs from 1.125π to 1.5π.
  const float lo = theta(std::min(norm(value), norm(origin))), hi = theta(std::max(norm(value), norm(origin)));
  const float span = hi - lo;
  if (span > 0.015f) {
    // Steps of at most 0.08 radians keep the arc smooth: a span of 1.178 gives 15 segments and 16
    // points.
    const int segments = std::max(int(std::ceil(span / 0.08f)), 2);
    std::vector<ui::Vec2> pts(size_t(segments) + 1);
    for (int i = 0; i <= segments; ++i) pts[size_t(i)] = at(lo + span * float(i) / float(segments), R);
    p.polyline(pts, false, with_alpha(arc, 17), 4.0f);
    p.polyline(pts, false, arc, 1.5f);
  }

  // 3, 4. The head on the track and the pointer inside.
  const float th = theta(value);
  if (hot)
    p.circle_filled(at(th, R), 3.2f, palette::kWhite);
  else
    p.circle_filled(at(th, R), 2.4f, arc);
  p.line(at(th, 0.18f * R), at(th, 0.62f * R), hot ? palette::kPhantomBright : palette::kPhantomDim, 1.0f);
}

}  // namespace kavori::phantom
