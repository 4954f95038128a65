#pragma once
// The editor's dispatcher: which panel is drawn for which device id. The community row's panel
// comes from panels/community/panel_entry.h; other panels register themselves as they land (and
// tests register small ones for test devices). Panels are templates over the host type; the
// one virtual call here is per frame, never per host operation.
#include <memory>
#include <string_view>

#include "clap-plugins/gui/plug_host.h"
#include "panels/ui/context.h"

namespace gui::editor {

class Panel {
 public:
  virtual ~Panel() = default;
  // Draws one frame into `rect` (the view less the footer).
  virtual void draw(PlugHost& host, const ui::Ui& ui, ui::Rect rect) = 0;
  // The panel's preferred size in points, without the footer; none for the row's default.
  virtual std::optional<ui::Vec2> size() const { return std::nullopt; }
  // The Delete key was pressed while no text field holds the keyboard; answers whether the
  // panel acted on it.
  virtual bool delete_key(PlugHost&) { return false; }
};

using PanelMaker = std::unique_ptr<Panel> (*)(const PlugHost& host);

// Registers the panel of a device id (a later registration of the same id replaces it).
void register_panel(std::string_view device_id, PanelMaker make);
// Adds the effect panel of a device id unless the id has a panel already; for
// `register_fx_panels`, which runs before the registry is first asked.
void register_effect_panel(std::string_view device_id, PanelMaker make);

// Whether the editor has a panel for the id (the plug-in then offers its GUI extension).
bool has_panel(std::string_view device_id);

// The panel for the host's device, made when the view is created; null without one.
std::unique_ptr<Panel> make_panel(const PlugHost& host);

// A panel type bound to the plug-in host, from a state type with a `draw` template:
//   struct MyPanel { template <host::PanelHost H> void draw(H&, const ui::Ui&, ui::Rect); };
template <class State>
class BoundPanel final : public Panel {
 public:
  explicit BoundPanel(State s) : state_(std::move(s)) {}
  // The state made in place (for states that cannot move: threads or locks of their own).
  BoundPanel() = default;
  void draw(PlugHost& host, const ui::Ui& ui, ui::Rect rect) override { state_.draw(host, ui, rect); }
  bool delete_key(PlugHost& host) override {
    if constexpr (requires { state_.delete_key(host); })
      return state_.delete_key(host);
    else
      return false;
  }
  State& state() { return state_; }

 private:
  State state_;
};

}  // namespace gui::editor
