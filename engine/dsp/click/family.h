#pragma once
// The click family's record: the metronome instrument "click" (no plug-in row).
#include "engine/dsp/registry.h"

namespace dsp::click {

const BuiltinInfo& click_device();

}  // namespace dsp::click
