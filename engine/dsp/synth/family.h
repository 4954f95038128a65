#pragma once
// The synth family's record: the basic subtractive synth "synth".
#include "engine/dsp/registry.h"

namespace dsp::synth {

const BuiltinInfo& synth_device();

}  // namespace dsp::synth
