#pragma once
// The EQ's record: the one device "eq", created as `dsp::eq::Eq`, with its own parameter merge
// and the command "eq_band_add".
#include "engine/dsp/registry.h"

namespace dsp::eq {

const BuiltinInfo& eq_device();

}  // namespace dsp::eq
