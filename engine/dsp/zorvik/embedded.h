#pragma once
// The Zorvik factory preset text (engine/dsp/zorvik/presets.txt), compiled into the program as
// bytes; the view lives for the whole process.
#include <string_view>

namespace dsp::zorvik::presets {

std::string_view embedded_text();

}  // namespace dsp::zorvik::presets
