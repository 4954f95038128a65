#pragma once
// The Ondril family's record: the wavetable synth "ondril" with its 501 parameter rows.
//
// The record is listed in engine/dsp/devices.cpp together with its processor; until then it
// answers for the rows only.
#include "engine/dsp/registry.h"

namespace dsp::ondril {

const BuiltinInfo& ondril_device();

}  // namespace dsp::ondril
