#pragma once
// The vocal-rhythm family's records: the halftime and stutter effect "halftime", the resonance
// suppressor "resonance", the voice shifter "voice" and the vocal rider "rider".
#include "engine/dsp/registry.h"

namespace dsp::vocal_rhythm {

const BuiltinInfo& halftime_device();
const BuiltinInfo& resonance_device();
const BuiltinInfo& voice_device();
const BuiltinInfo& rider_device();

}  // namespace dsp::vocal_rhythm
