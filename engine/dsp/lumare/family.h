#pragma once
// The chord device family's record: the note effect "lumare" (engine/lumare).
#include "engine/dsp/registry.h"

namespace dsp::lumare_family {

const BuiltinInfo& lumare_device();

}  // namespace dsp::lumare_family
