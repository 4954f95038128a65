#pragma once
// The EQ panel's state between frames: the selected band, the running drag, the band menu's
// record and the graph's view settings. The panel (panel.h) draws it; the band editing (edit.h)
// changes it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/dsp/eq/band.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/fx.h"
#include "panels/ui/context.h"
#include "panels/ui/geom.h"

namespace fx::eq {

// How an EQ drag on the graph moves its band: by the band handle or by the dynamic handle.
enum class DragMode : uint8_t { Band, Dynamic };

// The drag in progress on the EQ graph.
struct Drag {
  uint32_t band = 0;
  uint64_t gesture = 0;          // number taken from the process-wide gesture counter
  double last_send = 0.0;        // frame time of the last send, 0 at the start
  ui::Vec2 origin;               // pointer press position
  ui::Vec2 start_pos;            // handle position at the start (screen x and y)
  nlohmann::json pending = nlohmann::json::object();  // parameter values not yet sent
  dsp::eq::BandCfg start;        // the band as it was at the start
  DragMode mode = DragMode::Band;
  bool listening = false;        // the drag has soloed the band
  uint8_t sent = 0;              // the parameters it sent (bits of `sent` in edit.h), ended with it
};

struct EqPanel {
  std::optional<uint32_t> selected;   // the band shown in the control strip and drawn highlighted
  std::optional<uint32_t> menu_band;  // the band under the pointer when the band menu opened
  std::optional<Drag> drag;
  double menu_freq = 1000.0;  // Hz under the pointer when the band menu opened
  double menu_gain = 0.0;     // dB under the pointer when the band menu opened
  double last_hover = -1.0;   // frame time the graph was last hovered or a drag ran
  uint64_t scroll_gesture = 0;  // gesture of the running scroll-wheel Q change
  double last_scroll = -1.0;    // frame time of the last scroll-wheel Q change
  std::optional<uint32_t> scroll_band;  // the band whose Q the running scroll-wheel run holds open
  bool in_double_click = false;  // the button is down for a double-click: its release is no click
  float range_db = 12.0f;       // the graph spans plus and minus this
  bool show_pre = true;         // draw the spectrum going in
  bool show_post = true;        // draw the spectrum coming out

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& u, ui::Rect rect, const FxCall& call);
  // The Delete key (see `eq_delete_selected`).
  template <class H>
  bool delete_key(H& host, FxUi& ui, std::string_view target, const model::Plugin& model, bool live,
                  std::shared_ptr<const model::Project> project, double position);
};

}  // namespace fx::eq
