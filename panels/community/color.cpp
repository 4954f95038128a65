#include "panels/community/color.h"

#include <cmath>

namespace community {

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The byte pair at `pos` as one number, or -1 when it is missing or not hexadecimal.
int pair_at(std::string_view t, size_t pos) {
  if (pos + 1 >= t.size()) return -1;
  int hi = hex_digit(t[pos]), lo = hex_digit(t[pos + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}
uint8_t premul(int c, int a) { return uint8_t(std::lround(double(c) * a / 255.0)); }
}  // namespace

ui::Color color(std::optional<std::string_view> text, ui::Color fallback) {
  if (!text || text->empty() || (*text)[0] != '#') return fallback;
  const std::string_view t = *text;
  if (t.size() != 7 && t.size() != 9) return fallback;
  const int r = pair_at(t, 1), g = pair_at(t, 3), b = pair_at(t, 5);
  if (r < 0 || g < 0 || b < 0) return fallback;
  int a = t.size() == 9 ? pair_at(t, 7) : 255;
  if (a < 0) a = 255;
  if (a == 255) return ui::Color::rgb(uint8_t(r), uint8_t(g), uint8_t(b));
  if (a == 0) return ui::Color{0, 0, 0, 0};
  return ui::Color{premul(r, a), premul(g, a), premul(b, a), uint8_t(a)};
}

}  // namespace community
