#pragma once
// The vocoder family's record: "vocoder" (Ostrel).
#include "engine/dsp/registry.h"

namespace dsp::vocoder {

const BuiltinInfo& vocoder_device();

}  // namespace dsp::vocoder
