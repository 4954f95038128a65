#include "clap-plugins/gui/sizes.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace gui::editor {

namespace {
struct RowSize {
  std::string_view id;
  float w, h;  // without the footer
};
constexpr RowSize kRows[] = {
    {"vocoder", 900, 560}, {"ondril", 1100, 720}, {"zorvik", 1100, 640}, {"quarrow", 1100, 640},
    {"tamblo", 1100, 740}, {"sampled", 1000, 700}, {"pelkin", 1000, 660}, {"halvo", 1000, 660},
    {"lumare", 1100, 720},
};

std::mutex g_mutex;
std::map<std::string, ui::Vec2, std::less<>>& sizes_map() {
  static std::map<std::string, ui::Vec2, std::less<>> m;
  return m;
}
}  // namespace

SizeRange sizes(std::string_view id, std::optional<ui::Vec2> panel) {
  SizeRange r{{820, 480 + kFooter}, {480, 300}, {2400, 1500}};  // effect panels
  if (id == "kavori") return {{1160, 740}, {1160, 740}, {2400, 1500}};
  for (const auto& row : kRows)
    if (row.id == id) r.def = {row.w, row.h + kFooter};
  if (panel) r.def = {panel->x, panel->y + kFooter};
  r.def = clamp_size(r, r.def);
  return r;
}

ui::Vec2 clamp_size(const SizeRange& r, ui::Vec2 s) {
  auto c = [](float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; };
  return {c(s.x, r.min.x, r.max.x), c(s.y, r.min.y, r.max.y)};
}

std::optional<ui::Vec2> last_size(std::string_view plugin_id) {
  std::lock_guard lock(g_mutex);
  auto it = sizes_map().find(plugin_id);
  if (it == sizes_map().end()) return std::nullopt;
  return it->second;
}

void remember_size(std::string_view plugin_id, ui::Vec2 size) {
  std::lock_guard lock(g_mutex);
  sizes_map().insert_or_assign(std::string(plugin_id), size);
}

}  // namespace gui::editor
