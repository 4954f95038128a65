#pragma once
// The kit that plays: a kit manifest with the user's sample assignments applied in order. Each
// assignment puts one file on one pad (creating the pad when the kit has none on its note):
// replacing the pad's sound ("replace", and any mode not known), one layer's round robins
// ("layer"), adding a round robin to a layer ("rr") or adding a velocity layer that cuts the
// layers it overlaps ("add_layer"). Later assignments see what earlier ones left. Never fails;
// the inputs are not changed.
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tamblo/kit/assign.h"
#include "engine/dsp/tamblo/kit/manifest.h"

namespace dsp::tamblo::kit {

Manifest effective(const Manifest& kit, const std::vector<Assign>& assigns);

// The name a file gives a pad: its last path component without its last extension (a name whose
// only dot is its first character keeps it), invalid UTF-8 as U+FFFD; "Sample" when the path
// has no final file name.
std::string file_stem(std::string_view file);

}  // namespace dsp::tamblo::kit
