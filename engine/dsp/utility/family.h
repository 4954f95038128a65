#pragma once
// The utility's record: the one device "utility", which has no plug-in row.
#include "engine/dsp/registry.h"

namespace dsp::utility {

const BuiltinInfo& utility_device();

}  // namespace dsp::utility
