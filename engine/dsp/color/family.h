#pragma once
// The colour family's records: the saturator "saturator" and the lo-fi colour box "retro".
#include "engine/dsp/registry.h"

namespace dsp::color {

const BuiltinInfo& saturator_device();
const BuiltinInfo& retro_device();

}  // namespace dsp::color
