/*
 * Builds a panel document in code: the parameter count sets the grid, the grid sets the canvas
 * size, and the title is pushed first, then the knobs row by row with captions from auto_label.
 */
#include "panels/community/auto_layout.h"

#include "engine/util/utf8.h"
#include "panels/community/color.h"
#include "panels/theme/palette.h"

namespace community {

namespace {
// `suffix` must not be empty: an empty one would match forever.
std::string_view strip_all(std::string_view s, std::string_view suffix) {
  while (s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix) s.remove_suffix(suffix.size());
  return s;
}
}  // namespace

std::string auto_label(std::string_view param) {
  // The order matters: "gain_hz_db" becomes "gain", but "gain_db_hz" keeps its "_db", whose pass
  // has already run.
  std::string t(strip_all(strip_all(strip_all(param, "_db"), "_hz"), "_ms"));
  for (char& c : t)
    if (c == '_') c = ' ';
  return utf8::upper(t);
}

Spec auto_layout(std::string_view name, std::span<const std::string> params) {
  const size_t n = params.size();
  const size_t c = n <= 1 ? 1 : n <= 4 ? n : n <= 8 ? 4 : n <= 15 ? 5 : 8;
  // Rounds up to whole rows, at least one: 6 parameters take 4 columns and 2 rows, so the canvas
  // is 560 by 372.
  const size_t r = std::max<size_t>((n + c - 1) / c, 1);

  Spec s;
  s.size = {float(128 * c + 48), float(136 * r + 100)};
  s.color = color_text(palette::kPanelGround);
  Widget::Label title;
  title.text = utf8::upper(name);
  title.x = 28;
  title.y = 24;
  title.size = 22;
  title.color = color_text(palette::kText);
  s.widgets.push_back({title});
  for (size_t i = 0; i < n; ++i) {
    Widget::Knob k;
    k.param = params[i];
    k.x = float(52 + 128 * (i % c));
    k.y = float(76 + 136 * (i / c));
    k.size = 72;
    k.label = auto_label(params[i]);
    s.widgets.push_back({k});
  }
  return s;
}

}  // namespace community
