#pragma once
// The amp's family: the one device "amp", created as `dsp::more::Amp`.
#include "engine/dsp/registry.h"

namespace dsp::more {

const Family& amp_family();

std::span<const ParamSpec> amp_rows();

}  // namespace dsp::more
