#pragma once
// Colour arithmetic of the controls, on opaque 8-bit sRGB channels (premultiplied colours with
// alpha 255 equal their straight form).
#include <algorithm>
#include <cmath>

#include "panels/ui/color.h"

namespace ui {

namespace detail {
inline uint8_t channel(float v) { return uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); }
}  // namespace detail

// `c` mixed toward `t` by x: per channel round(c + (t − c) × x), half away from zero, clamped,
// computed in single precision; opaque.
inline Color mix(Color c, Color t, float x) {
  using detail::channel;
  return {channel(float(c.r) + (float(t.r) - float(c.r)) * x), channel(float(c.g) + (float(t.g) - float(c.g)) * x),
          channel(float(c.b) + (float(t.b) - float(c.b)) * x), 255};
}

// Each channel round(component × f), opaque.
inline Color scaled(Color c, float f) {
  using detail::channel;
  return {channel(float(c.r) * f), channel(float(c.g) * f), channel(float(c.b) * f), 255};
}

// The (premultiplied) colour at opacity a of 255: every channel, alpha included, × a / 255,
// rounded to nearest.
inline constexpr Color at_opacity(Color c, uint8_t a) {
  auto ch = [a](uint8_t v) { return uint8_t((int(v) * int(a) + 127) / 255); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

}  // namespace ui
