#pragma once
// The gain-reduction column beside a dynamics graph: a "GR" caption, the meter and its readout.
#include "panels/ui/painter.h"

namespace fx::dynamics {

// `gr` is the reduction in dB (positive), `range` the meter's full scale in dB. The readout is
// "0.0" below 0.05 dB, else the reduction with a minus sign and one decimal, in the meter's red
// above 0.05 dB.
void gr_column(ui::Painter& p, ui::Rect r, float gr, float range);

}  // namespace fx::dynamics
