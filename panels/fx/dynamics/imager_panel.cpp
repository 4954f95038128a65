/*
 * Draws the stereo imager's two boxes: a vectorscope, and a column of correlation, width and
 * bass-mono readings. imager_layout derives their places from the panel frame. imager_read copies
 * the newest samples of both channels into the ImagerScope and updates its peak; imager_scope then
 * turns them into dots through imager_dot, scaled by that peak. dots indexes kDots samples per
 * channel, which imager_read sizes, so reading comes before drawing. The scope also keeps its mesh
 * arrays between calls, so usually only the positions change.
 */
#include "panels/fx/dynamics/imager_panel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <span>

#include <fmt/format.h>

#include "engine/util/utf8.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/meters.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

namespace {

constexpr float kDiag = 0.70710677f;
constexpr int kArc = 41;  // points of the gauge's arcs

// The point of the gauge's circle at `angle` radians from straight up.
ui::Vec2 on_gauge(const ImagerLayout& l, float angle) {
  return {l.gauge.x + l.g * std::sin(angle), l.gauge.y - l.g * std::cos(angle)};
}

void guides(ui::Painter& p, const ImagerLayout& l) {
  const float cx = l.centre.x, cy = l.centre.y, r = l.r, d = l.d;
  for (float q : {r / 2, r}) {
    const ui::Vec2 diamond[] = {{cx, cy - q}, {cx + q, cy}, {cx, cy + q}, {cx - q, cy}};
    p.polyline(diamond, true, palette::kLine, 1.0f);
  }
  p.line({cx, cy - r}, {cx, cy + r}, palette::kLine, 1.0f);
  p.line({cx - r, cy}, {cx + r, cy}, palette::kGridMinor, 1.0f);
  p.line({cx - d, cy - d}, {cx + d, cy + d}, palette::kGridMinor, 1.0f);
  p.line({cx + d, cy - d}, {cx - d, cy + d}, palette::kGridMinor, 1.0f);
  widgets::caps(p, {cx - d - 4, cy - d - 6}, ui::Anchor::center(), "L", palette::kTextDim);
  widgets::caps(p, {cx + d + 4, cy - d - 6}, ui::Anchor::center(), "R", palette::kTextDim);
  widgets::caps(p, {cx, cy - r - 8}, ui::Anchor::center(), "MID", palette::kTextFaint);
}

// The dots as one mesh of 1.6-point squares, the oldest faintest.
void dots(ui::Painter& p, const ImagerLayout& l, ImagerScope& s, ui::Color accent) {
  constexpr uint32_t n = ImagerScope::kDots;
  // The indices depend on kDots alone, so they are built once: two triangles for each square's
  // four vertices.
  if (s.indices.size() != 6 * size_t(n)) {
    s.indices.resize(6 * size_t(n));
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v = 4 * i;
      const uint32_t tri[] = {v, v + 1, v + 2, v, v + 2, v + 3};
      std::copy(std::begin(tri), std::end(tri), s.indices.begin() + 6 * ptrdiff_t(i));
    }
  }
  if (s.vertices.size() != 4 * size_t(n) || s.shaded != accent) {
    s.vertices.resize(4 * size_t(n));
    for (uint32_t i = 0; i < n; ++i) {
      // Dot 0 gets floor(0.15 × 255) = 38; the opacity rises towards 0.75, about 191, at the last
      // dot.
      const double opacity = std::floor((double(i) / n * 0.6 + 0.15) * 255.0);
      const ui::Color c = ui::at_opacity(accent, uint8_t(opacity));
      for (uint32_t k = 0; k < 4; ++k) s.vertices[4 * i + k].color = c;
    }
    s.shaded = accent;
  }
  // imager_read leaves peak at or above the samples it holds, so with both channels at the peak a
  // dot lies 1.414 / 1.5 = 0.94 of r from the centre, inside the outer diamond. The 0.001 floor
  // avoids dividing by zero in silence.
  const float scale = l.r / (std::max(s.peak, 0.001f) * 1.5f);
  constexpr float h = 0.8f;
  for (uint32_t i = 0; i < n; ++i) {
    const ui::Vec2 c = imager_dot(l, scale, s.left[i], s.right[i]);
    ui::MeshVertex* v = &s.vertices[4 * i];
    v[0].pos = {c.x - h, c.y - h};
    v[1].pos = {c.x + h, c.y - h};
    v[2].pos = {c.x + h, c.y + h};
    v[3].pos = {c.x - h, c.y + h};
  }
  p.mesh(s.vertices, s.indices);
}

void gauge(ui::Painter& p, const ImagerLayout& l, double width, ui::Color accent) {
  constexpr float half = std::numbers::pi_v<float> / 2;
  std::array<ui::Vec2, kArc> arc;
  for (int k = 0; k < kArc; ++k) arc[size_t(k)] = on_gauge(l, -half + 2 * half * float(k) / float(kArc - 1));
  p.polyline(arc, false, palette::kLine, 1.0f);
  // The two marks stand at 45 degrees, where the wedge's edges lie at a width of 1.
  for (float a : {-half / 2, half / 2}) p.line(l.gauge, on_gauge(l, a), palette::kLine, 1.0f);

  const float a = std::clamp(float(width) / 2, 0.0f, 1.0f) * half;  // a width that is not a number: 0
  // Written as a negation so that NaN takes this branch too; a wedge this thin becomes one upright
  // line.
  if (!(a > 0.01f)) {
    p.line(l.gauge, {l.gauge.x, l.gauge.y - l.g}, accent, 2.0f);
    return;
  }
  std::array<ui::MeshVertex, kArc + 1> fan;
  std::array<ui::Vec2, kArc + 1> edge;
  const ui::Color fill = ui::at_opacity(accent, 56);
  edge[0] = l.gauge;
  fan[0] = {l.gauge, fill};
  for (int k = 0; k < kArc; ++k) {
    edge[size_t(k) + 1] = on_gauge(l, -a + 2 * a * float(k) / float(kArc - 1));
    fan[size_t(k) + 1] = {edge[size_t(k) + 1], fill};
  }
  // 40 triangles fan out from vertex 0, the gauge's centre, one for each step between neighbouring
  // arc points.
  std::array<uint32_t, 3 * (kArc - 1)> tris;
  for (uint32_t k = 0; k + 1 < uint32_t(kArc); ++k) {
    tris[3 * k] = 0;
    tris[3 * k + 1] = k + 1;
    tris[3 * k + 2] = k + 2;
  }
  p.mesh(fan, tris);
  p.polyline(edge, true, accent, 1.5f);
}

void bass_mono(ui::Painter& p, const ImagerLayout& l, double mono_below) {
  const float y1 = l.meters.max.y;
  p.rect_filled({{l.ml, y1 - 20}, {l.mr, y1 - 12}}, 2, palette::kControl);
  // Below 20 Hz, or NaN, counts as off and leaves the track empty.
  if (!(mono_below >= 20)) {
    widgets::caps(p, {l.ml, y1 - 27}, ui::Anchor::left_center(), "BASS MONO OFF", palette::kTextFaint);
    return;
  }
  // Logarithmic from 20 Hz at ml to 20 kHz at mr: 200 Hz gives log 10 / log 1000, a third of the
  // way.
  const float xb =
      l.ml + (l.mr - l.ml) * float(std::log(std::max(mono_below, 1.0) / 20.0) / std::log(1000.0));
  p.rect_filled({{l.ml, y1 - 20}, {xb, y1 - 12}}, 2, palette::kAccent);
  widgets::caps(p, {xb + 6, y1 - 27}, ui::Anchor::left_center(), "MONO BELOW " + utf8::upper(kit::fmt_hz(mono_below)),
                palette::kAccent);
}

}  // namespace

ImagerLayout imager_layout(const FrameLayout& f) {
  const ui::Rect& g = f.graph;
  ImagerLayout l;
  const float w = g.width(), h = g.height();
  // As wide as it is high, but at most half the graph, so the meters keep the other half.
  l.scope = {g.min, {g.min.x + std::min(h, w / 2), g.max.y}};
  l.centre = l.scope.centre();
  // The 16 points leave room for the MID caption, centred 8 points above the top corner.
  l.r = std::min(l.scope.width(), l.scope.height()) / 2 - 16;
  l.d = kDiag * l.r;
  l.meters = {{l.scope.max.x + 8, g.min.y}, g.max};
  l.ml = l.meters.min.x + 14;
  l.mr = g.max.x - 14;
  const float gy = std::max(g.max.y - 30, g.min.y + 104);
  l.gauge = {(l.ml + l.mr) / 2, gy};
  // The height runs from the WIDTH caption at 64 to the gauge's centre, less 16. As gy is at least
  // 104 below the top, it is never under 24; the floor of 10 only matters in a narrow column.
  l.g = std::max(std::min(gy - (g.min.y + 64) - 16, (l.mr - l.ml) / 2), 10.0f);
  // Three knobs p apart centred on the strip.
  const ui::Rect& s = f.strip;
  l.knob = f.knob;
  const float pitch = std::min(s.width() / 3, f.knob + 60);
  const float cx = (s.min.x + s.max.x) / 2, cy = s.min.y + 8 + f.knob / 2 + 2;
  for (int k = 0; k < 3; ++k) l.knobs[size_t(k)] = {cx + float(k - 1) * pitch, cy};
  return l;
}

void imager_read(ImagerScope& s, const dsp::tap::TapRing& left, const dsp::tap::TapRing& right) {
  s.left.resize(ImagerScope::kDots);
  s.right.resize(ImagerScope::kDots);
  // The writer pushes left, then right, sample by sample: the smaller count is where both
  // rings hold the same samples.
  const uint64_t end = std::min(left.written(), right.written());
  left.read_until(end, s.left);
  right.read_until(end, s.right);
  float peak = 0.0f;
  for (std::vector<float>* ch : {&s.left, &s.right})
    for (float& v : *ch) {
      // A non-finite sample could otherwise spoil the peak or give a dot no valid position.
      if (!std::isfinite(v)) v = 0.0f;
      peak = std::max(peak, std::fabs(v));
    }
  // Rises at once, which keeps new dots inside the diamond, and falls by 5% of the gap per call:
  // from 1.0 into silence it goes 0.95, then 0.9025.
  s.peak = peak > s.peak ? peak : s.peak + (peak - s.peak) * 0.05f;
}

ui::Vec2 imager_dot(const ImagerLayout& l, float s, float left, float right) {
  // The sample pair turned by 45 degrees: equal channels land on the vertical line, opposite ones
  // on the horizontal, and a positive left alone goes up and left, towards the L.
  return {l.centre.x - s * (left - right) * kDiag, l.centre.y - s * (left + right) * kDiag};
}

void imager_scope(ui::Painter& p, const ImagerLayout& l, ImagerScope* live, ui::Color accent) {
  const ui::Rect& b = l.scope;
  kitx::well(p, b);
  guides(p, l);
  if (live) dots(p, l, *live, accent);
  widgets::caps(p, {b.min.x + 8, b.min.y + 10}, ui::Anchor::left_center(), "VECTORSCOPE", palette::kTextFaint);
  kitx::well_frame(p, b);
}

std::string imager_corr_text(const ImagerReadings& m) {
  if (!m.live) return "\xE2\x80\x94";
  return fmt::format("{:+.2f}", m.correlation + 0.0f);  // + 0 turns -0 into 0
}

std::string imager_width_text(const ImagerReadings& m, double width) {
  // With the side this low the text shows the width setting instead of a measured level.
  if (m.side_db <= -90.0f) {
    // The percentage in its shortest form as a single-precision value: 1.37 reads "137".
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, float(width * 100.0)).ptr;
    return std::string(buf, end) + " %";
  }
  return fmt::format("side {:+.1f} dB vs mid", m.side_db);
}

void imager_meters(ui::Painter& p, const ImagerLayout& l, const ImagerReadings& m, double width, double mono_below,
                   ui::Color accent) {
  const ui::Rect& b = l.meters;
  const float y0 = b.min.y;
  kitx::well(p, b);
  widgets::caps(p, {b.min.x + 8, y0 + 10}, ui::Anchor::left_center(), "CORRELATION", palette::kTextFaint);
  widgets::num(p, {l.mr, y0 + 10}, ui::Anchor::right_center(), imager_corr_text(m), 10,
               m.correlation >= 0 ? palette::kText : palette::kOutOfPhase);
  kitx::bipolar_meter(p, {{l.ml, y0 + 24}, {l.mr, y0 + 38}}, palette::kOutOfPhase, palette::kInPhase, m.correlation);
  widgets::num(p, {l.ml, y0 + 46}, ui::Anchor::left_center(), "-1", 8.5f, palette::kTextFaint);
  widgets::num(p, {(l.ml + l.mr) / 2, y0 + 46}, ui::Anchor::center(), "0", 8.5f, palette::kTextFaint);
  widgets::num(p, {l.mr, y0 + 46}, ui::Anchor::right_center(), "+1", 8.5f, palette::kTextFaint);

  widgets::caps(p, {b.min.x + 8, y0 + 64}, ui::Anchor::left_center(), "WIDTH", palette::kTextFaint);
  widgets::num(p, {l.mr, y0 + 64}, ui::Anchor::right_center(), imager_width_text(m, width), 9.5f, palette::kTextDim);
  // The gauge and the bass-mono bar take their heights from the layout and the box's bottom edge,
  // not from offsets to y0.
  gauge(p, l, width, accent);
  bass_mono(p, l, mono_below);
  kitx::well_frame(p, b);
}

}  // namespace fx::dynamics
