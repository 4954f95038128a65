#pragma once
// Layout and meter pieces of the modelled-compressor and clipper panels: the hero split of a
// frame's graph area (big-knob side panel, middle display, second side panel), the horizontal
// gain-reduction band, a caption under a rectangle, and the clipper's cached transfer curve.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/head.h"
#include "panels/ui/painter.h"

namespace fx::classic {

struct HeroLayout {
  ui::Rect left, middle, right;
  float knob = 50.0f;
};

// Paints both side panels (#202327, radius 4, outlined inside in #0A0B0C).
HeroLayout hero(ui::Painter& p, const dynamics::FrameLayout& f);
// A caps caption centred 12 points below the rectangle, in #9AA0A9.
void under(ui::Painter& p, ui::Rect r, std::string_view text);
// The band with its title, optional chip, readout, track, bar and ticks; answers what is left
// below it. An inactive band reads 0; NaN reads 0.
ui::Rect gr_bar(ui::Painter& p, ui::Rect r, std::string_view title, bool active, std::optional<dynamics::Tag> chip,
                float gr, float range);

// The clipper's transfer curve, kept per thread under a key of six 32-bit patterns (the plot's
// left, top, width and height, the linear ceiling and the shape) and rebuilt only on a new key.
struct ClipCurve {
  std::array<uint32_t, 6> key{};
  std::vector<ui::Vec2> points;
  uint64_t builds = 0;  // how many times the points were made, for tests and benchmarks
};
inline thread_local ClipCurve CLIP_CURVE;
// 161 points over inputs 0..span on an axis 0..axis: a hard clip at the ceiling for shape 0,
// a tanh knee of ceiling × shape below it otherwise. Answers a copy.
std::vector<ui::Vec2> clip_curve(const std::array<uint32_t, 6>& key, float span, float axis, ui::Rect r, float ceiling,
                                 float shape);

}  // namespace fx::classic
