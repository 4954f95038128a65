#pragma once
// The device family of this folder: its rows in the device table and creation by id.
#include "engine/dsp/registry.h"

namespace dsp::more {

const Family& family();

}  // namespace dsp::more
