#pragma once
// Colours of the panels: 8-bit sRGB channels with premultiplied alpha. Dear ImGui keeps straight
// alpha, so the conversion happens once, where a painter hands a colour to ImGui.
#include <cstdint>
#include <optional>
#include <string_view>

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
  // The 0xRRGGBB number of an opaque colour (the form X11 and the offscreen clear take).
  constexpr uint32_t rgb24() const { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
  // Dear ImGui's packed straight-alpha form (IM_COL32 layout: R in the low byte).
  uint32_t to_imgui() const;

  friend bool operator==(const Color&, const Color&) = default;

 private:
  static constexpr uint8_t premul(uint8_t c, uint8_t a) { return uint8_t((c * a + 127) / 255); }
};

// The two hexadecimal digits at text[pos] and text[pos + 1] (either letter case) as 0 .. 255, or
// -1 when they are missing or not hexadecimal.
constexpr int hex_pair(std::string_view text, size_t pos) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (pos + 1 >= text.size()) return -1;
  const int hi = digit(text[pos]), lo = digit(text[pos + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// "rrggbb" at the start of `text` as an opaque colour; none when there are fewer than six
// characters or a pair is not hexadecimal. What follows the six is not read.
constexpr std::optional<Color> rgb_hex(std::string_view text) {
  const int r = hex_pair(text, 0), g = hex_pair(text, 2), b = hex_pair(text, 4);
  if (r < 0 || g < 0 || b < 0) return std::nullopt;
  return Color::rgb(uint8_t(r), uint8_t(g), uint8_t(b));
}

inline uint32_t Color::to_imgui() const {
  if (a == 0) return 0;
  auto un = [this](uint8_t c) -> uint32_t {
    uint32_t v = (uint32_t(c) * 255 + a / 2) / a;
    return v > 255 ? 255 : v;
  };
  return un(r) | (un(g) << 8) | (un(b) << 16) | (uint32_t(a) << 24);
}

}  // namespace ui
