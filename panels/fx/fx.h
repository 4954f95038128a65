#pragma once
// The effect-panel drawer and the two records the editor keeps for a device with an effect
// panel: `FxUi` (the panel state, whose fields are the EQ panel's) and `FxMeters` (spectrum
// views, the metering tap, smoothed meter values). `Fx` lives for one drawing call; it is a
// template over the panel host so that no host call is a virtual call.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/eq/band.h"
#include "engine/model/project.h"
#include "panels/kitx/analyzer.h"
#include "panels/ui/geom.h"
#include "panels/param/widgets.h"

namespace dsp::tap {
struct FxTap;
}

namespace fx {

// How an EQ drag on the graph moves its band: by the band handle or by the dynamic handle.
enum class EqDragMode : uint8_t { Band, Dynamic };

// The drag in progress on the EQ graph.
struct EqDrag {
  uint32_t band = 0;
  uint64_t gesture = 0;          // number taken from the process-wide gesture counter
  double last_send = 0.0;        // frame time of the last send, 0 at the start
  ui::Vec2 origin;               // pointer press position
  ui::Vec2 start_pos;            // handle position at the start (screen x and y)
  nlohmann::json pending = nlohmann::json::object();  // parameter values not yet sent
  dsp::eq::BandCfg start;        // the band as it was at the start
  EqDragMode mode = EqDragMode::Band;
  bool listening = false;        // the drag has soloed the band
};

// The panel state of one device, as long as its editor lives; its fields are the EQ panel's.
struct FxUi {
  std::optional<uint32_t> selected;   // the band shown in the control strip and drawn highlighted
  std::optional<uint32_t> menu_band;  // the band under the pointer when the band menu opened
  std::string instance;               // instance id of the model the state belongs to
  std::optional<EqDrag> drag;
  double menu_freq = 1000.0;  // Hz under the pointer when the band menu opened
  double menu_gain = 0.0;     // dB under the pointer when the band menu opened
  double last_hover = -1.0;   // frame time the graph was last hovered or a drag ran
  uint64_t scroll_gesture = 0;  // gesture of the running scroll-wheel Q change
  double last_scroll = -1.0;    // frame time of the last scroll-wheel Q change
  float range_db = 12.0f;       // the graph spans plus and minus this
  bool show_pre = true;         // draw the spectrum going in
  bool show_post = true;        // draw the spectrum coming out
};

// The metering state beside `FxUi`: two spectrum views, the device's tap (stored again by the
// editor before every frame, null without one) and twelve smoothed values a panel keeps between
// frames (the first is the amp panel's stage drive, the clipper's input level or the saturator's
// live level, the second the saturator's drive level; the drum kit panel uses all twelve as pad
// glows).
struct FxMeters {
  std::array<kitx::Analyzer, 2> analyzers{};
  std::shared_ptr<dsp::tap::FxTap> tap;
  std::array<float, 12> smooth{};
  // The frame time of the previous frame that ran the analysers (their time step), -1 before.
  double analysed_at = -1.0;
  // Per-frame work kept to be reused: the EQ graph's prewarped curve abscissas.
  std::vector<double> curve_t;

  float& amp_drive() { return smooth[0]; }
  float& sat_level() { return smooth[0]; }  // linear, 0..1
  float& sat_drive() { return smooth[1]; }  // dB
};

// The drawer of one call: the frame time, the host, one reference to the editor's project, the
// device's panel state, the transport position in seconds and whether live data is shown.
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

// The frequency formatter of the stereo imager's crossover knob: "off" below 20 Hz, else the
// panels' frequency text.
std::string imager_hz(double hz);

}  // namespace fx
