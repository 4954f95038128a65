/*
 * Works out the size range of an editor and keeps the last size per plug-in id in a process-wide
 * map, which is touched only under g_mutex.
 */
#include "clap-plugins/gui/sizes.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "engine/dsp/registry.h"

namespace gui::editor {

namespace {
std::mutex g_mutex;
std::map<std::string, ui::Vec2, std::less<>>& sizes_map() {
  static std::map<std::string, ui::Vec2, std::less<>> m;
  return m;
}
}  // namespace

SizeRange sizes(std::string_view id, std::optional<ui::Vec2> panel) {
  SizeRange r{{820, 480 + kFooter}, {480, 300}, {2400, 1500}};  // effect panels
  if (const dsp::BuiltinInfo* device = dsp::builtin_info(id); device && device->editor.w > 0) {
    const dsp::EditorSize& e = device->editor;
    if (e.fixed) return {{e.w, e.h}, {e.w, e.h}, r.max};
    r.def = {e.w, e.h + kFooter};
  }
  if (panel) r.def = {panel->x, panel->y + kFooter};
  // A small panel is raised to the minimum: 400 x 250 becomes 400 x 272 with the footer, then 480
  // x 300.
  r.def = clamp_size(r, r.def);
  return r;
}

ui::Vec2 clamp_size(const SizeRange& r, ui::Vec2 s) {
  // NaN would pass through std::clamp unchanged, so a non-finite value, infinity included, becomes
  // the lower bound.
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
