#pragma once
// The effect-panel drawer and the two records the editor keeps for every device with an effect
// panel beside the panel's own state (panels/fx/panel_list.h): `FxUi` (what every panel state
// shares) and `FxMeters` (spectrum views, the metering tap). `Fx` lives for one drawing call; it
// is a template over the panel host so that no host call is a virtual call. `FxCall` is what a
// panel's `draw` gets besides the drawer.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/kitx/analyzer.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"
#include "panels/param/widgets.h"
#include "panels/ui/context.h"

namespace dsp::tap {
struct FxTap;
}

namespace fx {

// What every panel's state shares: the instance id of the model the state was last drawn for
// (a panel drops what belongs to another instance when it changes).
struct FxUi {
  std::string instance;
};

// The metering state beside the panel's own: two spectrum views, the device's tap (stored again
// by the editor before every frame, null without one), the frame time of the previous frame that
// ran the analysers (their time step, -1 before) and the graph's per-frame work kept to be reused
// (the prewarped curve abscissas of a frequency graph and the curves drawn over them, each with
// the key it was made from). Values a panel smooths between frames live in that panel's own state.
struct FxMeters {
  // A curve a graph keeps across frames: its screen points and values, remade when the key (all
  // the graph makes it from) changes; `version` is new (unique in the process) at every remake,
  // so that shapes drawn from the curve can be kept under it.
  struct KeptCurve {
    std::vector<double> key;
    std::vector<ui::Vec2> points;
    std::vector<double> values;
    // The indices of the points its strokes are drawn through, and those points; the indices of
    // the finer choice its fills and dashes (whose edges are not smoothed) are cut from, and
    // those points.
    std::vector<uint32_t> thin, fine;
    std::vector<ui::Vec2> line, outline;
    uint64_t version = 0;
  };
  std::array<kitx::Analyzer, 2> analyzers{};
  std::shared_ptr<dsp::tap::FxTap> tap;
  double analysed_at = -1.0;
  std::vector<double> curve_t;
  std::vector<float> curve_x;           // the abscissas' screen x
  std::array<double, 4> curve_for{};    // what they were made for: the graph's left and right, the rate, their count
  std::vector<KeptCurve> kept_curves;
  std::vector<ui::KeptShapes> kept_shapes;  // the geometry of shapes drawn from the kept curves
};

// The drawer of one call: the frame time, the host, one reference to the editor's project, the
// device's shared panel state, the transport position in seconds and whether live data is shown.
template <class H>
struct Fx {
  double now = 0.0;
  H& host;
  std::shared_ptr<const model::Project> project;
  FxUi& ui;
  double position = 0.0;
  bool live = true;

  // The parameter's present value: the live value, else the row default, else 0.
  double pv(std::string_view name) const { return host.model(name); }
  // The numeric members of a JSON object sent as parameter values (one-shot without a gesture).
  void fx_send(const nlohmann::json& value, std::optional<std::string> gesture = std::nullopt) {
    param::send_json(host, value, std::move(gesture));
  }
};

// What a panel's `draw` gets besides the drawer: the command target ("plugin" in the plug-in
// editor), the device model and the device's metering state.
struct FxCall {
  std::string_view target;
  const model::Plugin& model;
  FxMeters& meters;
};

// Draws one panel of state type `State` (a type with
// `template <class H> void draw(Fx<H>&, const ui::Ui&, ui::Rect, const FxCall&)`) into `rect`.
// The call owns `project` (one reference) and releases it before it returns.
template <class State, class H>
void draw_panel(State& state, H& host, const ui::Ui& ui, ui::Rect rect, std::string_view target,
                const model::Plugin& model, FxMeters& meters, FxUi& fx_ui, double position, bool live,
                std::shared_ptr<const model::Project> project) {
  Fx<H> fx{host.now(), host, std::move(project), fx_ui, position, live};
  state.draw(fx, ui, rect, FxCall{target, model, meters});
  fx.project.reset();
}

// The Delete key, pressed while no text field holds the keyboard, for a panel whose state takes
// it (a member `bool delete_key(H&, FxUi&, target, model, live, project, position)`): answers
// whether the panel acted; false for every other panel. The call owns `project` (one reference).
template <class State, class H>
bool delete_key(State& state, H& host, std::string_view target, const model::Plugin& model, FxUi& fx_ui,
                double position, bool live, std::shared_ptr<const model::Project> project) {
  if constexpr (requires { state.delete_key(host, fx_ui, target, model, live, project, position); })
    return state.delete_key(host, fx_ui, target, model, live, std::move(project), position);
  else
    return false;
}

// Meter word `word` of the tap: 0 without a tap and for a word that is not a finite number.
float meter_word(const dsp::tap::FxTap* tap, int word);
// Meter word `word` of the tap, or `silent` without a tap and for a word that is not a finite
// number (a device that failed or has not written yet).
float meter_word_or(const dsp::tap::FxTap* tap, int word, float silent);

// The analysers' time step for this frame: the time since the previous frame that ran them,
// limited to 0.1 s (1/60 s on the first); records `now` as that frame.
float analyser_step(FxMeters& meters, double now);

// The frequency formatter of the stereo imager's crossover knob: "off" below 20 Hz, else the
// panels' frequency text.
std::string imager_hz(double hz);

}  // namespace fx
