#include "panels/theme/theme.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace theme {

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
uint8_t channel(double v) { return uint8_t(std::clamp(std::round(v), 0.0, 255.0)); }
ImVec4 vec(Color c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f); }
}  // namespace

Color hex(std::string_view text) {
  const Color fallback = Color::hex(0x5B8DEF);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() < 6) return fallback;
  uint8_t v[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = hex_digit(text[size_t(2 * i)]), lo = hex_digit(text[size_t(2 * i + 1)]);
    if (hi < 0 || lo < 0) return fallback;
    v[i] = uint8_t(hi * 16 + lo);
  }
  return Color::rgb(v[0], v[1], v[2]);
}

Color alpha(Color c, double opacity) {
  if (!(opacity > 0.0)) return Color{};
  const double k = std::trunc(std::min(opacity, 1.0) * 255.0);
  auto s = [k](uint8_t v) { return uint8_t(std::trunc(v * k / 255.0)); };
  return Color{s(c.r), s(c.g), s(c.b), s(c.a)};
}

Color mix(Color a, Color b, double t) {
  auto m = [t](uint8_t x, uint8_t y) { return channel(x + t * (double(y) - double(x))); };
  return Color::rgb(m(a.r, b.r), m(a.g, b.g), m(a.b, b.b));
}

Color readable(Color c) {
  const double l = (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0;
  if (!(l < 0.52)) return c;
  const double t = std::clamp((0.52 - l) / std::max(1.0 - l, 0.01), 0.0, 0.7);
  Color m = mix(c, Color::rgb(255, 255, 255), t);
  m.a = c.a;
  return m;
}

void apply(ImGuiContext* ctx) {
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiStyle& s = ImGui::GetStyle();
  s = ImGuiStyle();
  ImGui::StyleColorsDark(&s);
  s.WindowPadding = ImVec2(0, 0);
  s.WindowBorderSize = 0;
  s.WindowRounding = 0;
  s.FrameBorderSize = 0;
  s.ChildBorderSize = 0;
  s.PopupBorderSize = 1;
  s.AntiAliasedLines = true;
  s.AntiAliasedFill = true;
  s.Colors[ImGuiCol_WindowBg] = vec(kBackground);
  s.Colors[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  s.Colors[ImGuiCol_Text] = vec(kText);
  s.Colors[ImGuiCol_PopupBg] = vec(Color::hex(0x16181B));
  s.Colors[ImGuiCol_Border] = vec(Color::hex(0x25282D));
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  ImGui::SetCurrentContext(prev);
}

}  // namespace theme
