// The views of the voice's cards: the oscillator section, the modulation card, the envelopes and
// the filter in its compact and full layouts, and the full view of all of them, each filling the
// area.
#include "panels/zorvik/envelopes.h"
#include "panels/zorvik/filter.h"
#include "panels/zorvik/full.h"
#include "panels/zorvik/modulation.h"
#include "panels/zorvik/oscillators.h"
#include "tools/zorvik-views/views.h"

namespace zorvik_views {

namespace {

void oscillators(ViewCall& c) { zorvik::qw_oscillators(c.host, c.ui, c.rect, c.model, c.tap.get(), c.live); }
void modulation(ViewCall& c) { zorvik::qw_modulation(c.host, c.ui, c.rect, c.model, c.tap.get()); }
void envelopes(ViewCall& c) { zorvik::qw_envelopes(c.host, c.ui, c.rect, c.model, c.tap.get()); }
void filter(ViewCall& c) { zorvik::qw_filter(c.host, c.ui, c.rect, c.model, c.state, c.tap.get(), c.live, false); }
void filter_full(ViewCall& c) { zorvik::qw_filter(c.host, c.ui, c.rect, c.model, c.state, c.tap.get(), c.live, true); }
void full(ViewCall& c) { zorvik::zorvik_full(c.host, c.ui, c.rect, c.model, c.state, c.tap.get(), c.live); }

constexpr View kViews[] = {
    {"oscillators", "oscillators", &no_args, &oscillators},
    {"modulation", "modulation", &no_args, &modulation},
    {"envelopes", "envelopes", &no_args, &envelopes},
    {"filter", "filter", &no_args, &filter},
    {"filter-full", "filter-full", &no_args, &filter_full},
    {"full", "full", &no_args, &full},
};

}  // namespace

std::span<const View> voice_views() { return kViews; }

}  // namespace zorvik_views
