#pragma once
// The modulation family's records: the phaser "phaser".
#include "engine/dsp/registry.h"

namespace dsp::modfx {

const BuiltinInfo& phaser_device();

}  // namespace dsp::modfx
