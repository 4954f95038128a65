#pragma once
// The Ondril family's record: the wavetable synth "ondril" with its 501 parameter rows, its processor and its plug-in row.
#include "engine/dsp/registry.h"

namespace dsp::ondril {

const BuiltinInfo& ondril_device();

}  // namespace dsp::ondril
