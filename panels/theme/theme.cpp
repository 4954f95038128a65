/*
 * Computes colours from an opacity, a text or a luminance, and writes palette colours into a Dear
 * ImGui style. The colour functions keep no state; apply changes the given context and then makes
 * the previous one current again. vec drops alpha, so whatever passes through it comes out opaque.
 */
#include "panels/theme/theme.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"

namespace theme {

namespace {
ImVec4 vec(Color c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f); }
}  // namespace

Color alpha(Color c, double opacity) {
  // The negated test also sends NaN to transparent.
  if (!(opacity > 0.0)) return Color{};
  const double k = std::trunc(std::min(opacity, 1.0) * 255.0);
  auto s = [k](uint8_t v) { return uint8_t(std::trunc(v * k / 255.0)); };
  return Color{s(c.r), s(c.g), s(c.b), s(c.a)};
}

Color hex(std::string_view text) {
  const size_t from = text.find_first_not_of('#');
  if (from == std::string_view::npos) return kHexFallback;
  return ui::rgb_hex(text.substr(from)).value_or(kHexFallback);
}

Color readable(Color c) {
  const double l = (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0;
  if (!(l < 0.52)) return c;
  // Black gives 0.52 / 1 = 0.52; t falls to 0 as l nears 0.52, so there is no jump at the
  // threshold.
  const double t = std::clamp((0.52 - l) / std::max(1.0 - l, 0.01), 0.0, 0.7);
  Color m = ui::mix(c, palette::kWhite, float(t));
  m.a = c.a;
  return m;
}

void apply(ImGuiContext* ctx) {
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiStyle& s = ImGui::GetStyle();
  // Starting from a fresh style discards earlier changes, so repeated calls end alike.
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
  s.Colors[ImGuiCol_WindowBg] = vec(palette::kBackground);
  s.Colors[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  s.Colors[ImGuiCol_Text] = vec(palette::kText);
  s.Colors[ImGuiCol_PopupBg] = vec(Color::hex(0x16181B));
  s.Colors[ImGuiCol_Border] = vec(palette::kLine);
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  ImGui::SetCurrentContext(prev);
}

}  // namespace theme
