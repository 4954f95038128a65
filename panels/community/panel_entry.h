#pragma once
// The seam between the plug-in editor and the community row's panel ("kst:lorvex-blaster").
//
// The editor calls exactly these three functions, nothing else of the community panel:
//
//   std::unique_ptr<community::EditorPanel> community::open_panel(const community::PanelSource&);
//       once, when the editor view is created;
//   ui::Vec2 community::panel_size(const community::EditorPanel&);
//       the panel's canvas size in points (the editor adds its 22-point footer);
//   template <host::PanelHost H>
//   void community::draw_panel(H& host, const ui::Ui& ui, ui::Rect rect, community::EditorPanel&);
//       every frame, into the panel rectangle (the view less the footer).
//
// `EditorPanel` is the panel state the editor keeps and drops with the view: the module's panel
// read from its panel.json, or the automatic layout when it has none or the document is refused.
// Pictures are made through the texture maker of the frame's drawing context (`Ui::textures`).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panels/community/auto_layout.h"
#include "panels/community/color.h"
#include "panels/community/panel.h"
#include "panels/host/panel_host.h"
#include "panels/param/drag_ledger.h"
#include "panels/ui/context.h"

namespace community {

// What the editor knows of the community row when it opens the view.
struct PanelSource {
  std::string name;                                    // display name; "Plugin" for an unknown device
  std::vector<std::string> params;                     // parameter names in row order
  std::optional<std::string> panel_json;               // the module's panel.json text, when it has one
  std::map<std::string, std::vector<uint8_t>> assets;  // the module's other assets by name (a copy)
};

struct EditorPanel {
  Panel panel;
  bool from_document = false;  // false: the automatic layout
};

// The module's document with a copy of its assets; on any refusal (or without a document) the
// automatic layout with no assets. The refusal text is not shown.
std::unique_ptr<EditorPanel> open_panel(const PanelSource& src);

inline ui::Vec2 panel_size(const EditorPanel& p) {
  auto s = p.panel.size();
  return {s[0], s[1]};
}

template <host::PanelHost H>
void draw_panel(H& host, const ui::Ui& ui, ui::Rect rect, EditorPanel& p) {
  ui.painter().rect_filled(rect, 0.0f, color(p.panel.spec().color, ui::Color::hex(0x070a12)));
  p.panel.draw(host, ui, rect);
  // A drag whose widget was not drawn this frame would never report its stop: end its gesture.
  param::end_lost_drags(host, ui);
}

}  // namespace community
