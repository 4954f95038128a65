/*
 * Turns colour text into premultiplied colours and back, checking the shape before any digit is
 * read and falling back rather than failing.
 */
#include "panels/community/color.h"

#include <cmath>
#include <cstdio>

namespace community {

namespace {
// Rounds to nearest: channel 200 at alpha 128 gives 100.
uint8_t premul(int c, int a) { return uint8_t(std::lround(double(c) * a / 255.0)); }
}  // namespace

ui::Color color(std::optional<std::string_view> text, ui::Color fallback) {
  if (!text || text->empty() || (*text)[0] != '#') return fallback;
  const std::string_view t = *text;
  if (t.size() != 7 && t.size() != 9) return fallback;
  const std::optional<ui::Color> rgb = ui::rgb_hex(t.substr(1));
  if (!rgb) return fallback;
  int a = t.size() == 9 ? ui::hex_pair(t, 7) : 255;
  if (a < 0) a = 255;
  if (a == 255) return *rgb;
  if (a == 0) return ui::Color{0, 0, 0, 0};
  return ui::Color{premul(rgb->r, a), premul(rgb->g, a), premul(rgb->b, a), uint8_t(a)};
}

std::string color_text(ui::Color c) {
  // Exactly "#", six digits and the closing zero; alpha is not written.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

}  // namespace community
