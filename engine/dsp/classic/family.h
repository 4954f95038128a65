#pragma once
// The device record of the bus compressor, "buscomp".
#include "engine/dsp/registry.h"

namespace dsp::classic {

const BuiltinInfo& buscomp_device();

}  // namespace dsp::classic
