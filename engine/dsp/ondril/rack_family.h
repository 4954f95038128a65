#pragma once
// The records of the seven rack units that are devices of their own: "ott", "pump", "gater",
// "shimmer", "shifter", "autowah" and "distortion" (engine/dsp/ondril/fx/standalone.h).
#include "engine/dsp/registry.h"

namespace dsp::ondril {

const BuiltinInfo& ott_device();
const BuiltinInfo& pump_device();
const BuiltinInfo& gater_device();
const BuiltinInfo& shimmer_device();
const BuiltinInfo& shifter_device();
const BuiltinInfo& autowah_device();
const BuiltinInfo& distortion_device();

}  // namespace dsp::ondril
