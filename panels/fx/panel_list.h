#pragma once
// The effect panels: each device with an effect panel is one line of `kPanels`, its device id and
// its panel-state type. The state type is the panel: it holds what the panel keeps between frames
// and its `draw` template is the drawer (see `fx::draw_panel`). Adding a panel is its panel files
// plus one line here; `has_panel`, the editor and the dispatcher below read this list only.
#include <cstddef>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "panels/fx/classic/clipper_panel.h"
#include "panels/fx/classic/panels.h"
#include "panels/fx/color/bassenh_panel.h"
#include "panels/fx/color/retro_panel.h"
#include "panels/fx/color/saturator_panel.h"
#include "panels/fx/color/tubeeq_panel.h"
#include "panels/fx/dynamics/amp_panel.h"
#include "panels/fx/dynamics/chorus_panel.h"
#include "panels/fx/dynamics/comp_panel.h"
#include "panels/fx/dynamics/deesser_panel.h"
#include "panels/fx/dynamics/gate_panel.h"
#include "panels/fx/dynamics/imager_panel.h"
#include "panels/fx/dynamics/limiter_panel.h"
#include "panels/fx/dynamics/multiband_panel.h"
#include "panels/fx/dynamics/synth_panel.h"
#include "panels/fx/dynamics/transient_panel.h"
#include "panels/fx/drums/drums_panel.h"
#include "panels/fx/eq/panel.h"
#include "panels/fx/fx.h"
#include "panels/fx/has_panel.h"
#include "panels/fx/rack/panel.h"
#include "panels/fx/space/echo_panel.h"
#include "panels/fx/space/lfo_panels.h"
#include "panels/fx/space/verb_panel.h"
#include "panels/fx/tune/tune_panel.h"
#include "panels/fx/vocal_rhythm/halftime_panel.h"
#include "panels/fx/vocal_rhythm/resonance_panel.h"
#include "panels/fx/vocal_rhythm/rider_panel.h"
#include "panels/fx/vocal_rhythm/voice_panel.h"
#include "panels/fx/vocoder/ostrel_panel.h"
#include "panels/kavori/panel.h"
#include "panels/lumare/panel.h"
#include "panels/ondril/panel.h"
#include "panels/pelkin/panel.h"
#include "panels/sampled/panel.h"
#include "panels/tamblo/panel.h"
#include "panels/zorvik/panel.h"

namespace fx {

template <class State>
struct Line {
  using Type = State;
  std::string_view id;
};

inline constexpr std::tuple kPanels{
    Line<dynamics::CompPanel>{"compressor"},
    Line<classic::OptoPanel>{"opto"},
    Line<classic::FetPanel>{"fet"},
    Line<classic::BuscompPanel>{"buscomp"},
    Line<classic::ClipperPanel>{"clipper"},
    Line<color::SaturatorPanel>{"saturator"},
    Line<color::RetroPanel>{"retro"},
    Line<color::TubeEqPanel>{"tubeeq"},
    Line<color::BassEnhPanel>{"bassenh"},
    Line<dynamics::GatePanel>{"gate"},
    Line<dynamics::LimiterPanel>{"limiter"},
    Line<dynamics::AmpPanel>{"amp"},
    Line<dynamics::MultibandPanel>{"multiband"},
    Line<dynamics::TransientPanel>{"transient"},
    Line<ostrel::State>{"vocoder"},
    Line<eq::EqPanel>{"eq"},
    Line<dynamics::SynthPanel>{"synth"},
    Line<drums::DrumsPanel>{"drums"},
    Line<rack::RackPanel<rack::View::ott>>{"ott"},
    Line<rack::RackPanel<rack::View::pump>>{"pump"},
    Line<rack::RackPanel<rack::View::gater>>{"gater"},
    Line<rack::RackPanel<rack::View::shimmer>>{"shimmer"},
    Line<rack::RackPanel<rack::View::shifter>>{"shifter"},
    Line<rack::RackPanel<rack::View::autowah>>{"autowah"},
    Line<rack::RackPanel<rack::View::distortion>>{"distortion"},
    Line<tune::TunePanel>{"tune"},
    Line<space::PhaserPanel>{"phaser"},
    Line<space::FlangerPanel>{"flanger"},
    Line<space::TremoloPanel>{"tremolo"},
    Line<dynamics::ChorusPanel>{"chorus"},
    Line<space::EchoPanel>{"delay"},
    Line<space::VerbPanel>{"reverb"},
    Line<vocal_rhythm::VoicePanel>{"voice"},
    Line<vocal_rhythm::HalftimePanel>{"halftime"},
    Line<vocal_rhythm::RiderPanel>{"rider"},
    Line<vocal_rhythm::ResonancePanel>{"resonance"},
    Line<dynamics::ImagerPanel>{"imager"},
    Line<dynamics::DeesserPanel>{"deesser"},
    Line<panels::pelkin::PelkinPanel>{"pelkin"},
    Line<panels::pelkin::PelkinPanel>{"halvo"},  // the crate-digging slicer plays through the same panel
    Line<panels::sampled::SampledUi>{"sampled"},
    Line<kavori::KavoriPanel>{"kavori"},
    Line<ondril::OndrilPanel>{"ondril"},
    Line<lumare::LumarePanel>{"lumare"},
    Line<panels::tamblo::TambloPanel>{"tamblo"},
    Line<zorvik::ZorvikPanel>{"zorvik"},
    Line<zorvik::ZorvikPanel>{"quarrow"},  // the synth's earlier id plays through the same panel
};
inline constexpr size_t kPanelCount = std::tuple_size_v<decltype(kPanels)>;

template <size_t I>
using PanelType = typename std::tuple_element_t<I, std::remove_const_t<decltype(kPanels)>>::Type;

// Calls `f.template operator()<I, State>(id)` for every line, in list order (I is its index).
template <class F>
constexpr void for_each_panel(F&& f) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (f.template operator()<I, PanelType<I>>(std::get<I>(kPanels).id), ...);
  }(std::make_index_sequence<kPanelCount>());
}

// Calls `f.template operator()<I, State>()` for the line of `device_id` (byte-exact) and answers
// true; false when no line has the id.
template <class F>
constexpr bool with_panel(std::string_view device_id, F&& f) {
  bool found = false;
  for_each_panel([&]<size_t I, class State>(std::string_view id) {
    if (found || id != device_id) return;
    found = true;
    f.template operator()<I, State>();
  });
  return found;
}

// The state of any listed panel, alternative I + 1 for line I; none before a listed device is
// drawn.
using AnyPanel = decltype([]<size_t... I>(std::index_sequence<I...>) {
  return std::variant<std::monostate, PanelType<I>...>{};
}(std::make_index_sequence<kPanelCount>()));

// One device's panel as a caller of `fx_panel` keeps it across frames.
struct PanelSlot {
  FxUi ui;
  FxMeters meters;
  AnyPanel state;
};

// Draws the effect panel of the model's device into `rect` and answers whether the device has
// one; nothing is drawn when it has none. The slot's panel state is made for the device's line
// on the first draw (and anew when the slot last drew another line). The call owns `project`
// (one reference) and releases it before it returns, on every path.
template <class H>
bool fx_panel(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view target, const model::Plugin& model,
              PanelSlot& slot, double position, bool live, std::shared_ptr<const model::Project> project) {
  const bool listed = with_panel(model.device_id, [&]<size_t I, class State>() {
    if (slot.state.index() != I + 1) slot.state.template emplace<I + 1>();
    draw_panel(std::get<I + 1>(slot.state), host, ui, rect, target, model, slot.meters, slot.ui, position, live,
               std::move(project));
  });
  project.reset();
  return listed;
}

}  // namespace fx
