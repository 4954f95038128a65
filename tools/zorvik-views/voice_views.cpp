// The views of the voice's cards: the oscillator section and the modulation card, each filling
// the area.
#include "panels/zorvik/modulation.h"
#include "panels/zorvik/oscillators.h"
#include "tools/zorvik-views/views.h"

namespace zorvik_views {

namespace {

void oscillators(ViewCall& c) { zorvik::qw_oscillators(c.host, c.ui, c.rect, c.model, c.tap.get(), c.live); }
void modulation(ViewCall& c) { zorvik::qw_modulation(c.host, c.ui, c.rect, c.model, c.tap.get()); }

constexpr View kViews[] = {
    {"oscillators", "oscillators", &no_args, &oscillators},
    {"modulation", "modulation", &no_args, &modulation},
};

}  // namespace

std::span<const View> voice_views() { return kViews; }

}  // namespace zorvik_views
