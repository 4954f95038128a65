#pragma once
// The colour family's records: the saturator "saturator", the lo-fi colour box "retro", the
// tube EQ "tubeeq" and the bass enhancer "bassenh".
#include "engine/dsp/registry.h"

namespace dsp::color {

const BuiltinInfo& saturator_device();
const BuiltinInfo& retro_device();
const BuiltinInfo& tubeeq_device();
const BuiltinInfo& bassenh_device();

}  // namespace dsp::color
