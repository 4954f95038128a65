/*
 * Turns a rack unit's rows into captions, positions and segment numbers, and transport seconds
 * into beats. The layout decides what fits; the drawer then walks the same rows in the same order,
 * so the stored y values pair up with the choice rows by position.
 */
#include "panels/fx/rack/panel.h"

#include <algorithm>
#include <cmath>

#include "engine/model/project.h"
#include "panels/param/widgets.h"

namespace fx::rack {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return out;
}

std::string knob_label(std::string_view name) {
  // Each tail gets one turn, in this order: "hold_s_ms" becomes HOLD, but "hold_ms_s" becomes HOLD
  // MS.
  for (std::string_view tail : {"_ms", "_db", "_hz", "_s"})
    while (name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail)
      name.remove_suffix(tail.size());
  std::string out = upper(name);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

Layout layout(ui::Rect c, std::span<const dsp::ParamSpec> rows) {
  Layout l;
  const float w = c.width();
  const size_t knobs = size_t(std::count_if(rows.begin(), rows.end(), is_knob));
  l.knob = w > 700 ? 46.0f : 32.0f;
  l.cell = std::fmin(w / float(std::max<size_t>(knobs, 1)), l.knob + 70);
  float y = c.min.y + l.knob + 86;
  // With a 600-point width, top 0, bottom 300 and one choice row, the choice sits at y 118, the
  // switches at 146 and the graph starts at 180.
  for (const dsp::ParamSpec& row : rows) {
    if (!is_choice(row)) continue;
    if (y + 22 > c.max.y) break;
    l.choice_y.push_back(y);
    y += 28;
  }
  l.switch_y = y;
  l.switches = y + 22 <= c.max.y;
  l.graph_rect = {{c.min.x, y + 34}, c.max};
  l.graph = c.max.y - l.graph_rect.min.y > 70;
  return l;
}

std::vector<std::string_view> segment_labels(const dsp::ParamSpec& row) {
  const double width = std::trunc(row.max - row.min);
  // Both ends count, so a range of 0 to 3 needs four labels.
  const size_t count = width >= 0 ? size_t(width) + 1 : 0;
  if (row.labels.size() != count) return {};
  return {row.labels.begin(), row.labels.end()};
}

size_t segment_of(const dsp::ParamSpec& row, double value) { return param::choice_index(value - std::trunc(row.min)); }

// Inverse of `segment_of` for whole values: with min 1, value 3 is segment 2 and segment 2 sends
// 3.
double segment_value(const dsp::ParamSpec& row, size_t k) { return std::trunc(row.min) + double(k); }

double beats_at(const model::Project* project, double position_sec) {
  const tempo::TempoMap map = project ? project->tempo_map() : tempo::TempoMap();
  return map.sec_to_beat(position_sec);
}

ui::Rect plot_of(ui::Rect g) { return {{g.min.x + 14, g.min.y + 22}, {g.max.x - 14, g.max.y - 22}}; }

}  // namespace fx::rack
