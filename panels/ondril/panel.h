#pragma once
// The wavetable synth's panel as the editor keeps it: the boxed panel state, made empty with the
// panel, and the two output peaks the frame carries from one frame to the next.
#include <array>
#include <memory>

#include "panels/fx/fx.h"
#include "panels/ondril/ondril.h"

namespace ondril {

struct OndrilPanel {
  std::unique_ptr<OndrilUi> ui = std::make_unique<OndrilUi>();
  std::array<float, 2> peaks{};

  // The panel asks the host for commands, requests and its tap, so it draws only for a full
  // panel host; the list's dispatcher is also built for the smaller hosts of effect-panel tests.
  template <class H>
  void draw(fx::Fx<H>& fx, const ui::Ui& u, ui::Rect rect, const fx::FxCall& call) {
    if constexpr (host::PanelHost<H>)
      ondril_panel(fx.host, u, rect, call.target, call.model, std::span<float, 2>(peaks), *ui);
  }
};

}  // namespace ondril
