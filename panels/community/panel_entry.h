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
// `EditorPanel` is the panel state the editor keeps and drops with the view. The bodies below are
// the stand-in: the automatic layout (community::auto_layout) drawn as plain knobs bound to the
// parameters, so the row has a working editor before the real panel lands. The community panel's
// owner replaces the bodies (and the contents of EditorPanel) with `community::Panel` built by
// `Panel::from_json` / `Panel::new` and drawn by `Panel::draw`; the three signatures stay.
//
// Everything is a template or inline so that the panel is bound to the host type statically.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "panels/community/auto_layout.h"
#include "panels/community/spec.h"
#include "panels/host/panel_host.h"
#include "panels/kit/knob.h"
#include "panels/param/position.h"
#include "panels/ui/context.h"
#include "panels/ui/sense.h"
#include "panels/widgets/drag.h"

namespace community {

// What the editor knows of the community row when it opens the view.
struct PanelSource {
  std::string name;                                    // display name; "Plugin" for an unknown device
  std::vector<std::string> params;                     // parameter names in row order
  std::optional<std::string> panel_json;               // the module's panel.json text, when it has one
  std::map<std::string, std::vector<uint8_t>> assets;  // the module's other assets by name (a copy)
};

struct EditorPanel {
  PanelSource source;
  Spec spec;  // the stand-in's automatic layout
};

inline std::unique_ptr<EditorPanel> open_panel(const PanelSource& src) {
  auto p = std::make_unique<EditorPanel>();
  p->source = src;
  p->spec = auto_layout(src.name, src.params);
  return p;
}

inline ui::Vec2 panel_size(const EditorPanel& p) {
  return {std::clamp(p.spec.size[0], 200.0f, 2400.0f), std::clamp(p.spec.size[1], 120.0f, 1600.0f)};
}

template <host::PanelHost H>
void draw_panel(H& host, const ui::Ui& ui, ui::Rect rect, EditorPanel& panel) {
  ui::Painter& p = ui.painter();
  p.rect_filled(rect, 0.0f, ui::Color::hex(0x191B1E));
  const ui::Vec2 o = rect.min;
  for (const Widget& w : panel.spec.widgets) {
    if (const auto* l = std::get_if<Widget::Label>(&w.v)) {
      p.text({o.x + l->x, o.y + l->y}, ui::Family::Ui, l->size, ui::Color::hex(0xD9DCE1), l->text);
    } else if (const auto* k = std::get_if<Widget::Knob>(&w.v)) {
      const dsp::ParamSpec* row = host.spec(k->param);
      if (!row) continue;
      const ui::Vec2 c{o.x + k->x + k->size / 2, o.y + k->y + k->size / 2};
      const ui::Id id = ui.make_id("kst-knob", "plugin", k->param);
      const ui::Rect box = ui::Rect::centred(c, k->size);
      const ui::Response r = ui::sense(ui, box, id);
      if constexpr (requires { host.expose_rect(k->param, box); }) host.expose_rect(k->param, box);
      const double live = host.model(k->param);
      const widgets::Dragged d = widgets::drag_state(ui, r, live, [&](double start, float, float dy, bool fine) {
        const double u = param::norm_of(*row, start) - dy / (fine ? 1000.0 : 200.0);
        return param::denorm_of(*row, std::clamp(u, 0.0, 1.0));
      });
      if (auto s = d.send()) host::send_one(host, k->param, s->first, s->second);
      if (r.drag_stopped) host.end(k->param);
      if (r.double_clicked) host::send_one(host, k->param, row->def, std::nullopt);
      const float u = float(param::norm_of(*row, d.shown));
      const float origin = float(param::norm_of(*row, row->min < 0 && row->max > 0 ? 0.0 : row->min));
      kit::knob_draw(p, ui::Color::hex(0xE3A545), r.hovered || d.dragging, c.x, c.y, k->size, u, origin);
      if (k->label)
        p.text({c.x - k->size / 2, c.y + k->size / 2 + 6}, ui::Family::Ui, 11, ui::Color::hex(0x9AA0A9), *k->label);
    }
  }
}

}  // namespace community
