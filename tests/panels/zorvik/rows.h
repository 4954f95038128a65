#pragma once
// The synth's rows for a fake panel host.
#include <vector>

#include "engine/dsp/zorvik/params.h"

namespace zorvik_test {

inline std::vector<dsp::ParamSpec> rows() { return {dsp::zorvik::PARAMS.begin(), dsp::zorvik::PARAMS.end()}; }

}  // namespace zorvik_test
