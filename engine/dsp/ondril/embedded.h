#pragma once
// Texts the build compiles into the program as bytes (generated sources); each view lives for
// the whole process.
#include <string_view>

namespace dsp::ondril::presets {

// The factory preset text (engine/dsp/ondril/presets.txt).
std::string_view embedded_text();

// The baked-table JSON object, written at build time by tools/ondril/baked_tables.
std::string_view baked_text();

}  // namespace dsp::ondril::presets
