/*
 * Turns the canvas size and parameter positions into screen geometry and painter calls, keeping no
 * state between calls. frame_of fixes the scale and origin that Frame's at and box then apply to
 * panel units. strip_band and stage_mix only compute which picture part to show.
 */
#include "panels/community/panel_frame.h"

#include <cmath>

#include "panels/community/color.h"
#include "panels/theme/palette.h"
#include "panels/ui/text_layout.h"

namespace community {

namespace {
// min and max that ignore an operand that is not a number.
float minf(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float maxf(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
float snap(float v, float ppp) { return std::round(v * ppp) / ppp; }
}  // namespace

Frame frame_of(std::array<float, 2> size, ui::Rect rect, const std::optional<std::string>& accent) {
  Frame f;
  f.w = size[0];
  f.h = size[1];
  f.r = minf(rect.width() / f.w, rect.height() / f.h);
  // The floor also catches a ratio that is not a number, because maxf then returns 0.05. A 400x200
  // canvas in an 800x300 rectangle gives min(2, 1.5) = 1.5.
  f.s = maxf(f.r, 0.05f);
  const ui::Vec2 c = rect.centre();
  f.origin = {c.x - f.w * f.s / 2, c.y - f.h * f.s / 2};
  f.canvas = {f.origin, {f.origin.x + f.w * f.s, f.origin.y + f.h * f.s}};
  f.accent = color(accent, palette::kAccent);
  f.gap = 9.0f * maxf(f.r, 0.8f);
  return f;
}

void anchored_text(ui::Painter& p, ui::Vec2 pos, ui::Family family, float size, ui::Color color,
                   std::string_view text, const std::optional<std::string>& align) {
  // The negated test also turns away a size that is not a number.
  if (text.empty() || !(size > 0)) return;
  ui::Align h = align == "center" ? ui::Align::Center : align == "right" ? ui::Align::End : ui::Align::Start;
  ui::text_anchored(p, {h, ui::Align::Start}, pos, {family, size}, color, text);
}

ui::Rect strip_band(uint32_t frames, double u) {
  double k = std::round(u * double(frames - 1));
  // Negated so that a position that is not a number lands on frame 0. With 5 frames, u = 0.6 gives
  // round(2.4) = 2, so rows 0.4 to 0.6.
  if (!(k >= 0)) k = 0;
  if (k > double(frames - 1)) k = double(frames - 1);
  return {{0.0f, float(k / frames)}, {1.0f, float((k + 1) / frames)}};
}

void knob_picture(ui::Painter& p, const ui::Texture& tex, ui::Rect box, uint32_t frames, double u, float ppp) {
  if (frames >= 2) {
    p.image(tex, box, strip_band(frames, u), palette::kWhite, 0.0f);
    return;
  }
  const float d = box.width(), r0 = d / 2;
  const ui::Vec2 c = box.centre();
  // The shadow discs sit slightly below the centre and do not turn with the picture.
  const ui::Vec2 sc{c.x, c.y + 0.045f * d};
  p.circle_filled(sc, 1.06f * r0, ui::Color{0, 0, 0, 26});
  p.circle_filled(sc, 1.03f * r0, ui::Color{0, 0, 0, 34});
  p.circle_filled(sc, r0, ui::Color{0, 0, 0, 46});
  ui::Rect snapped{{snap(box.min.x, ppp), snap(box.min.y, ppp)}, {snap(box.max.x, ppp), snap(box.max.y, ppp)}};
  p.image(tex, snapped, {{0, 0}, {1, 1}}, palette::kWhite, float((u - 0.5) * 4.712389));
}

StageMix stage_mix(size_t n, double u) {
  StageMix m;
  if (n == 0) return m;
  u = u < 0 ? 0 : u > 1 ? 1 : u;
  const float pos = float(u * double(n - 1));
  m.under = std::min(size_t(std::floor(pos)), n - 1);
  const float f = pos - std::trunc(pos);
  // A fraction of 0.004 is about one opacity step (1.02 of 255), so smaller ones draw no second
  // picture. With n = 4 and u = 0.5, pos is 1.5: picture 2 lies over picture 1 at 127.
  if (f > 0.004f && m.under + 1 < n) {
    m.over = m.under + 1;
    m.alpha = uint8_t(std::min(std::trunc(f * 255.0f), 255.0f));
  }
  return m;
}

}  // namespace community
