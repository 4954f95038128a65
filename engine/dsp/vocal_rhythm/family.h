#pragma once
// The vocal-rhythm family's records: the halftime and stutter effect "halftime" and the
// resonance suppressor "resonance".
#include "engine/dsp/registry.h"

namespace dsp::vocal_rhythm {

const BuiltinInfo& halftime_device();
const BuiltinInfo& resonance_device();

}  // namespace dsp::vocal_rhythm
