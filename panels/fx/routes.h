#pragma once
// The effect-panel dispatcher: which device ids have an effect panel, which drawer each id is
// routed to, and `fx_panel`, the one call through which the editor draws such a panel every
// frame.
//
// Routes are filled in by the panel modules: each module registers its drawers for a host type
// (`register_route<H>(Route::Comp, &draw_comp<H>)`) in its own registration function, which the
// editor calls once before its first frame. A route nobody registered yet draws nothing, and the
// editor asks `panel_landed` so that it offers no editor for such a device. Registration runs on
// the editor thread before drawing; the tables are function-local statics made on first use.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/fx.h"
#include "panels/fx/has_panel.h"
#include "panels/ui/context.h"

namespace fx {

// The drawers an id is routed to; `Rack` takes the rack units run on their own.
enum class Route : uint8_t {
  Eq, Amp, Fet, Gate, Tune, Opto, Delay, Synth, Drums, Retro, Voice, Rider, Reverb, Phaser, Imager, Chorus,
  Tubeeq, Limiter, Deesser, Flanger, Tremolo, Buscomp, Clipper, Bassenh, Halftime, Multiband, Saturator,
  Transient, Resonance, Compressor, Rack,
};
inline constexpr size_t kRoutes = size_t(Route::Rack) + 1;

// The route of an id `has_panel` accepts (compared by length, then bytes), or none.
std::optional<Route> route_of(std::string_view device_id);

// What a drawer gets besides the drawer itself: the command target ("plugin" in the plug-in
// editor), the device model and the device's metering state. Each drawer takes from it what its
// panel reads.
struct FxCall {
  std::string_view target;
  const model::Plugin& model;
  FxMeters& meters;
};

template <class H>
using FxDraw = void (*)(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call);

template <class H>
std::array<FxDraw<H>, kRoutes>& fx_routes() {
  static std::array<FxDraw<H>, kRoutes> table{};
  return table;
}

// Routes `route` to `draw` for host type H (a later registration replaces an earlier one).
template <class H>
void register_route(Route route, FxDraw<H> draw) {
  fx_routes<H>()[size_t(route)] = draw;
}

// Whether a drawer is registered for the id's route (false for ids without an effect panel).
template <class H>
bool panel_landed(std::string_view device_id) {
  const std::optional<Route> r = route_of(device_id);
  return r && fx_routes<H>()[size_t(*r)] != nullptr;
}

// Draws the effect panel of the model's device into `rect` and answers whether the device has
// one (`has_panel`); nothing is drawn when it has none or its drawer has not been registered.
// The call owns `project` (one reference) and releases it before it returns, on every path.
template <class H>
bool fx_panel(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view target, const model::Plugin& model,
              FxMeters& meters, FxUi& fx_ui, double position, bool live, std::shared_ptr<const model::Project> project) {
  const std::optional<Route> route = route_of(model.device_id);
  if (!route) {
    project.reset();
    return false;
  }
  Fx<H> fx{host.now(), host, std::move(project), fx_ui, position, live};
  if (FxDraw<H> draw = fx_routes<H>()[size_t(*route)]) draw(fx, ui, rect, FxCall{target, model, meters});
  fx.project.reset();
  return true;
}

}  // namespace fx
