#pragma once
// The analog synth's record: "zorvik", also found under its earlier id "quarrow".
#include "engine/dsp/registry.h"

namespace dsp::zorvik {

const BuiltinInfo& zorvik_device();

}  // namespace dsp::zorvik
