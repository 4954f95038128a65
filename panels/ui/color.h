#pragma once
// Colours of the panels: 8-bit sRGB channels with premultiplied alpha. Dear ImGui keeps straight
// alpha, so the conversion happens once, where a painter hands a colour to ImGui.
#include <cstdint>

namespace ui {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;  // premultiplied: r, g, b <= a

  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
  // From a 0xRRGGBB literal, opaque.
  static constexpr Color hex(uint32_t rgb) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
  }
  // Premultiplies a straight-alpha colour (rounded to nearest).
  static constexpr Color from_straight(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {premul(r, a), premul(g, a), premul(b, a), a};
  }
  // Dear ImGui's packed straight-alpha form (IM_COL32 layout: R in the low byte).
  uint32_t to_imgui() const;

  friend bool operator==(const Color&, const Color&) = default;

 private:
  static constexpr uint8_t premul(uint8_t c, uint8_t a) { return uint8_t((c * a + 127) / 255); }
};

inline uint32_t Color::to_imgui() const {
  if (a == 0) return 0;
  auto un = [this](uint8_t c) -> uint32_t {
    uint32_t v = (uint32_t(c) * 255 + a / 2) / a;
    return v > 255 ? 255 : v;
  };
  return un(r) | (un(g) << 8) | (un(b) << 16) | (uint32_t(a) << 24);
}

}  // namespace ui
