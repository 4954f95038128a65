/*
 * Maps device ids to the functions that make their panels, with the community device as the
 * fallback. Each public lookup and register_panel first makes sure the effect panels are in, then
 * takes the mutex around the map. An id in the map wins over the community panel.
 */
#include "clap-plugins/gui/panels.h"

#include <map>
#include <mutex>
#include <string>

#include "clap-plugins/community/panel_parts.h"
#include "clap-plugins/gui/fx_panels.h"
#include "engine/dsp/registry.h"
#include "panels/community/panel_entry.h"

namespace gui::editor {

namespace {

std::mutex g_mutex;
std::map<std::string, PanelMaker, std::less<>>& registry() {
  static std::map<std::string, PanelMaker, std::less<>> r;
  return r;
}

// The community row's device is the one its entry registered.
bool is_community(std::string_view id) {
  const dsp::CommunityDevice* c = dsp::community_device();
  return c && c->id == id;
}

class CommunityPanel final : public Panel {
 public:
  explicit CommunityPanel(const community::PanelSource& src) : panel_(community::open_panel(src)) {}
  void draw(PlugHost& host, const ui::Ui& ui, ui::Rect rect) override { community::draw_panel(host, ui, rect, *panel_); }
  std::optional<ui::Vec2> size() const override { return community::panel_size(*panel_); }

 private:
  std::unique_ptr<community::EditorPanel> panel_;
};

// The effect panels join the registry before it is first asked.
void ensure_fx_panels() {
  // Call this before taking g_mutex: the registration it runs takes that mutex itself, and a
  // std::mutex locked twice by one thread deadlocks.
  static std::once_flag once;
  std::call_once(once, register_fx_panels);
}

}  // namespace

void register_panel(std::string_view device_id, PanelMaker make) {
  ensure_fx_panels();  // so that a panel registered here replaces an effect panel, never the reverse
  std::lock_guard lock(g_mutex);
  registry().insert_or_assign(std::string(device_id), make);
}

void register_effect_panel(std::string_view device_id, PanelMaker make) {
  // No ensure_fx_panels here: this runs inside it.
  std::lock_guard lock(g_mutex);
  // emplace leaves an existing entry alone, which is how an effect panel yields to one registered
  // earlier.
  registry().emplace(std::string(device_id), make);
}

bool has_panel(std::string_view device_id) {
  ensure_fx_panels();
  {
    std::lock_guard lock(g_mutex);
    if (registry().count(device_id)) return true;
  }
  return is_community(device_id);
}

std::unique_ptr<Panel> make_panel(const PlugHost& host) {
  ensure_fx_panels();
  PanelMaker make = nullptr;
  {
    std::lock_guard lock(g_mutex);
    auto it = registry().find(host.device_id());
    if (it != registry().end()) make = it->second;
  }
  // The maker runs after the lock is released, so it may use the registry itself.
  if (make) return make(host);
  if (!is_community(host.device_id())) return nullptr;
  community::PanelSource src;
  // Without a builtin record the panel is named "Plugin" and gets no parameter names.
  const dsp::BuiltinInfo* info = dsp::builtin_info(host.device_id());
  src.name = info ? std::string(info->name) : "Plugin";
  if (info)
    for (const auto& r : info->params) src.params.emplace_back(r.name);
  // The panel JSON and assets are optional; without them the source keeps its defaults.
  if (const community::PanelParts* parts = community::panel_parts()) {
    src.panel_json = parts->panel_json;
    src.assets = parts->assets;
  }
  return std::make_unique<CommunityPanel>(src);
}

}  // namespace gui::editor
