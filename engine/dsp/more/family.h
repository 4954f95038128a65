#pragma once
// The device records of this folder: the multiband compressor, transient shaper, stereo imager
// and chorus.
#include "engine/dsp/registry.h"

namespace dsp::more {

const BuiltinInfo& multiband_device();
const BuiltinInfo& transient_device();
const BuiltinInfo& imager_device();
const BuiltinInfo& chorus_device();

}  // namespace dsp::more
