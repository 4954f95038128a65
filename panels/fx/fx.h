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

#include <nlohmann/json.hpp>

#include "engine/model/project.h"
#include "panels/kitx/analyzer.h"
#include "panels/param/widgets.h"

namespace dsp::tap {
struct FxTap;
}

namespace fx {

// The EQ panel's working fields: its pending edit. The EQ panel owns their meaning.
struct EqWork {
  std::optional<nlohmann::json> pending;
};

// The panel state of one device, as long as its editor lives.
struct FxUi {
  std::optional<uint32_t> selected_band;  // the EQ band selected on the graph, 0..23
  std::optional<uint32_t> menu_band;      // the band under the pointer when the band menu opened
  EqWork eq_work;
  std::array<double, 2> menu_at{1000.0, 0.0};  // Hz and dB under the pointer when the menu opened
  double eq_seen = -1.0;                        // frame time the graph was last hovered or edited
  uint64_t eq_scroll_gesture = 0;
  double eq_scroll_time = -1.0;
  float eq_range_db = 12.0f;  // 3, 6, 12 or 30
  bool eq_pre = true;
  bool eq_post = true;
};

// The metering state beside `FxUi`: two spectrum views, the device's tap (stored again by the
// editor before every frame, null without one) and twelve smoothed values a panel keeps between
// frames (the first is the amp panel's stage drive or the clipper's input level; the drum kit
// panel uses all twelve as pad glows).
struct FxMeters {
  std::array<kitx::Analyzer, 2> analyzers{};
  std::shared_ptr<dsp::tap::FxTap> tap;
  std::array<float, 12> smooth{};

  float& amp_drive() { return smooth[0]; }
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
