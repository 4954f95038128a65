#pragma once
// The amp's record: the one device "amp", created as `dsp::more::Amp`.
#include "engine/dsp/registry.h"

namespace dsp::more {

const BuiltinInfo& amp_device();

std::span<const ParamSpec> amp_rows();

}  // namespace dsp::more
