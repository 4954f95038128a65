#pragma once
// The space family's record: the algorithmic reverb "reverb".
#include "engine/dsp/registry.h"

namespace dsp::space {

const BuiltinInfo& reverb_device();

}  // namespace dsp::space
