// The views of the pattern card, each filling the area: "pattern" opens on the Arp tab and
// "pattern-seq" on the Sequencer tab; a click on the tab choice switches it as in the panel.
#include "panels/zorvik/pattern.h"
#include "tools/zorvik-views/views.h"

namespace zorvik_views {

namespace {

void draw(ViewCall& c, bool seq) {
  if (c.host.now() == 0) c.state.pattern_tab = seq;  // the first frame opens the tab
  zorvik::qw_pattern(c.host, c.ui, c.rect, c.model, c.state, c.tap.get());
}
void arp(ViewCall& c) { draw(c, false); }
void seq(ViewCall& c) { draw(c, true); }

constexpr View kViews[] = {
    {"pattern", "pattern", &no_args, &arp},
    {"pattern-seq", "pattern-seq", &no_args, &seq},
};

}  // namespace

std::span<const View> pattern_views() { return kViews; }

}  // namespace zorvik_views
