#pragma once
// The drum machine's record: "tamblo", an instrument whose host parameters are the 16 kit rows.
#include "engine/dsp/registry.h"

namespace dsp::tamblo {

const BuiltinInfo& tamblo_device();

}  // namespace dsp::tamblo
