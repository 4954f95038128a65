#pragma once
// The modulation family's records: the phaser "phaser", the flanger "flanger" and the tremolo /
// auto-pan "tremolo".
#include "engine/dsp/registry.h"

namespace dsp::modfx {

const BuiltinInfo& phaser_device();
const BuiltinInfo& flanger_device();
const BuiltinInfo& tremolo_device();

}  // namespace dsp::modfx
