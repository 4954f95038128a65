#pragma once
// The colour family's records: the tube EQ "tubeeq" and the bass enhancer "bassenh".
#include "engine/dsp/registry.h"

namespace dsp::color {

const BuiltinInfo& tubeeq_device();

}  // namespace dsp::color
