#pragma once
// The amp-capture family's record: the device "kavori" (engine/kavori).
#include "engine/dsp/registry.h"

namespace dsp::kavori_family {

const BuiltinInfo& kavori_device();

}  // namespace dsp::kavori_family
