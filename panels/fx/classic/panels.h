#pragma once
// The classic panel module's drawers and their registration for host type H.
#include "panels/fx/classic/buscomp_panel.h"
#include "panels/fx/classic/fet_panel.h"
#include "panels/fx/classic/opto_panel.h"
#include "panels/fx/routes.h"

namespace fx::classic {

template <class H>
void draw_opto(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
  opto_panel(fx, ui, rect, call.model, call.meters.tap.get());
}
template <class H>
void draw_fet(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
  fet_panel(fx, ui, rect, call.model, call.meters.tap.get());
}
template <class H>
void draw_buscomp(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
  buscomp_panel(fx, ui, rect, call.model, call.meters.tap.get());
}

template <class H>
void register_panels() {
  register_route<H>(Route::Opto, &draw_opto<H>);
  register_route<H>(Route::Fet, &draw_fet<H>);
  register_route<H>(Route::Buscomp, &draw_buscomp<H>);
}

}  // namespace fx::classic
