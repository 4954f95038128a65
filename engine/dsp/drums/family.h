#pragma once
// The drums family's record: the synthesised drum kit "drums".
#include "engine/dsp/registry.h"

namespace dsp::drums {

const BuiltinInfo& drums_device();

}  // namespace dsp::drums
