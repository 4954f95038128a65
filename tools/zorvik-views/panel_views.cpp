// The whole editor panel, filling the area: header and the body the area's size picks (browser,
// full view, medium or compact layout). The header meter's peak lives for the run, as the editor
// keeps it beside the panel state.
#include "panels/zorvik/panel.h"
#include "tools/zorvik-views/views.h"

namespace zorvik_views {

namespace {

float g_peak = 0.0f;

void panel(ViewCall& c) { zorvik::zorvik_panel(c.host, c.ui, c.rect, c.track, c.model, g_peak, c.state); }

constexpr View kViews[] = {
    {"panel", "panel", &no_args, &panel},
};

}  // namespace

std::span<const View> panel_views() { return kViews; }

}  // namespace zorvik_views
