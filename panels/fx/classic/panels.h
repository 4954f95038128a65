#pragma once
// The states of the opto, FET and bus compressor panels: none keeps state of its own.
#include "panels/fx/classic/buscomp_panel.h"
#include "panels/fx/classic/fet_panel.h"
#include "panels/fx/classic/opto_panel.h"

namespace fx::classic {

struct OptoPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    opto_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};
struct FetPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    fet_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};
struct BuscompPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    buscomp_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::classic
