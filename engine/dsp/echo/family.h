#pragma once
// The echo family's record: the styled delay "delay".
#include "engine/dsp/registry.h"

namespace dsp::echo {

const BuiltinInfo& delay_device();

}  // namespace dsp::echo
