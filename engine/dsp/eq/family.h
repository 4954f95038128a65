#pragma once
// The EQ family: the one device "eq", created as `dsp::eq::Eq`, with its own parameter merge.
#include "engine/dsp/registry.h"

namespace dsp::eq {

const Family& family();

}  // namespace dsp::eq
