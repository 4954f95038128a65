// The preset browser, filling the area; the loaded preset is the one the device state names
// (--state), else "Init".
#include "engine/dsp/zorvik/patch/state.h"
#include "panels/zorvik/browser.h"
#include "tools/zorvik-views/views.h"

namespace zorvik_views {

namespace {

void browser(ViewCall& c) {
  const std::string loaded = dsp::zorvik::patch::State::parse(c.model.state).preset.value_or("Init");
  zorvik::zorvik_browser(c.host, c.ui, c.rect, c.track, c.state, loaded);
}

constexpr View kViews[] = {
    {"browser", "browser", &no_args, &browser},
};

}  // namespace

std::span<const View> browser_views() { return kViews; }

}  // namespace zorvik_views
