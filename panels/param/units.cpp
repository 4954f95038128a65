/*
 * Leaves rounding kind and value text to the engine's text module, adapting only types.
 */
#include "panels/param/units.h"

#include "engine/dsp/row_text.h"

namespace param {

kit::Fmt quant_kind(const dsp::ParamSpec& row) { return kit::Fmt::Kind(dsp::drag_kind(row)); }

std::string unit_text(const dsp::ParamSpec& row, double value) { return dsp::knob_text(row, value); }

}  // namespace param
