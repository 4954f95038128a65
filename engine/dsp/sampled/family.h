#pragma once
// The multi-sample instrument's record: "sampled", shown as Pendra.
#include "engine/dsp/registry.h"

namespace dsp::sampled {

const BuiltinInfo& sampled_device();

}  // namespace dsp::sampled
