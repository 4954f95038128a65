#pragma once
// The tune family's record: the pitch corrector "tune".
#include "engine/dsp/registry.h"

namespace dsp::tune {

const BuiltinInfo& tune_device();

}  // namespace dsp::tune
