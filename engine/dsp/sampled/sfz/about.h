#pragma once
// The about text of an imported instrument, made from its conversion report:
// "Sampled piano: 3 velocity layers, 2 round robins, release samples. Imported from Grand.sfz
// (120 regions)."
#include <string>
#include <string_view>

#include "engine/dsp/sampled/sfz/convert.h"

namespace dsp::sampled::sfz {

// "{head}: {parts}. Imported from {file} ({n} regions{tail})." The parts count the playable
// (sustain and oneshot) articulations: the most velocity layers (always), the most round robins
// (when more than one), "release samples" when any articulation is a release, and the
// keyswitched articulations (when any). The head names the family; the tail counts the opcode
// classes the import left out.
std::string about(const Report& report, std::string_view family, std::string_view file_name);

}  // namespace dsp::sampled::sfz
