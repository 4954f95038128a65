#pragma once
// The slicer's records: "pelkin" and "halvo", one processor and one table of 30 rows for both.
#include "engine/dsp/registry.h"

namespace dsp::pelkin {

const BuiltinInfo& pelkin_device();
const BuiltinInfo& halvo_device();

}  // namespace dsp::pelkin
