#pragma once
// The character dynamics devices: "opto", "fet" and "clipper". Their switches and the FET's
// ratio are stepped values, snapped wherever a value enters.
#include "engine/dsp/registry.h"

namespace dsp::classic {

const BuiltinInfo& opto_device();
const BuiltinInfo& fet_device();
const BuiltinInfo& clipper_device();

std::span<const ParamSpec> opto_rows();
std::span<const ParamSpec> fet_rows();
std::span<const ParamSpec> clipper_rows();

}  // namespace dsp::classic
