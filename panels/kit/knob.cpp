/*
 * Paints a knob from back to front on the painter it is given: track, value arc or origin tick,
 * shadow, body, cap and pointer. Positions become angles through knob_angle, and arcs become
 * polylines of points computed by at(). No state survives a call, so the caller passes the
 * position and the active flag afresh for each paint.
 */
#include "panels/kit/knob.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "panels/theme/palette.h"

namespace kit {

namespace {

using ui::Color;
using ui::Vec2;

constexpr float kStart = 2.3561945f;  // 3π/4
constexpr float kSweep = 4.712389f;   // 3π/2
constexpr float kEnd = 7.0685835f;    // 9π/4

// clamp that lets a NaN through, like the float clamp the knob's numbers were made with.
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// min and max that ignore an operand that is not a number.
float minf(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float maxf(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Clamped before the cast, since converting a float beyond the range of uint8_t is undefined.
uint8_t channel(float v) { return uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); }

// Per-channel mix toward a target: round(c + (t − c) × x), clamped, opaque.
Color mix(Color c, Color t, float x) {
  return {channel(c.r + (float(t.r) - c.r) * x), channel(c.g + (float(t.g) - c.g) * x),
          channel(c.b + (float(t.b) - c.b) * x), 255};
}

Vec2 at(float cx, float cy, float angle, float radius) {
  return {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
}

std::vector<Vec2> arc(float cx, float cy, float radius, float a0, float a1, int steps) {
  std::vector<Vec2> pts;
  pts.reserve(size_t(steps) + 1);
  for (int i = 0; i <= steps; ++i) pts.push_back(at(cx, cy, a0 + (a1 - a0) * float(i) / float(steps), radius));
  return pts;
}

}  // namespace

float knob_angle(float u) { return kStart + u * kSweep; }

void knob_draw(ui::Painter& p, Color accent, bool active, float cx, float cy, float size, float u, float o) {
  // At size 40 the stroke w is 3, the track radius r 18 and the body radius R 14.
  const float w = std::clamp(size * 0.075f, 2.0f, 3.5f);
  const float r = size / 2 - w / 2 - 0.5f;
  const float R = r - w / 2 - 2.5f;

  std::vector<Vec2> track = arc(cx, cy, r, kStart, kEnd, 53);
  p.polyline(track, false, Color::hex(0x0B0C0E), w);
  p.polyline(track, false, Color::hex(0x2B2F35), w - 1);

  // Ordering the two ends lets the arc run to either side of the origin: u = 0.2 with o = 0.5
  // spans 0.2 to 0.5. A NaN on one side yields to the other.
  const float lo = knob_angle(clampf(minf(u, o), 0, 1));
  const float hi = knob_angle(clampf(maxf(u, o), 0, 1));
  if (hi - lo > 0.015f) {
    // Steps of at most 0.09 rad match the track's 53 over the full sweep; half the sweep takes 27.
    int n = std::max(int(std::ceil((hi - lo) / 0.09f)), 2);
    Color c = active ? mix(accent, palette::kWhite, 0.18f) : accent;
    p.polyline(arc(cx, cy, r, lo, hi, n), false, c, w - 1);
  } else {
    float a = knob_angle(clampf(o, 0, 1));
    p.line(at(cx, cy, a, r - w / 2), at(cx, cy, a, r + w / 2), mix(accent, palette::kControl, 0.3f), 1.5f);
  }

  p.circle_filled({cx, cy + 1}, R + 0.5f, Color{0, 0, 0, 120});
  p.circle_filled({cx, cy}, R, Color::hex(active ? 0x41464E : 0x34383F));
  p.circle({cx, cy}, R - 0.5f, Color::hex(0x4A4F58), 1);
  p.circle_filled({cx, cy}, R - 3, Color::hex(active ? 0x30343A : 0x272A2F));

  const float a = knob_angle(clampf(u, 0, 1));
  p.line(at(cx, cy, a, 0.34f * R), at(cx, cy, a, R - 1.5f), (active ? palette::kWhite : palette::kText),
         std::clamp(size * 0.05f, 1.5f, 2.2f));
}

}  // namespace kit
