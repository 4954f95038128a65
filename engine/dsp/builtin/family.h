#pragma once
// The device records of this folder: the compressor, gate, de-esser and limiter.
#include "engine/dsp/registry.h"

namespace dsp::builtin {

const BuiltinInfo& compressor_device();
const BuiltinInfo& gate_device();
const BuiltinInfo& deesser_device();
const BuiltinInfo& limiter_device();

}  // namespace dsp::builtin
