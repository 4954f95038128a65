/*
 * Publishes the constant record that describes the utility and creates its processor.
 */
#include "engine/dsp/utility/family.h"

#include "engine/dsp/utility/utility.h"

namespace dsp::utility {

namespace {

// The tail is the delay in seconds, since delayed sound outlasts the input by that much: 20 ms
// gives 0.02.
constexpr BuiltinInfo kUtility{
    .id = "utility",
    .name = "Utility",
    .description =
        "Polarity flip, a short delay for lining up two mics on one source, mono sum and level trim. Flip the polarity "
        "of a snare-bottom mic, a DI against its amp, or one of a pair that phase_check says is fighting its partner.",
    .params = kUtilityParams,
    .create = &make_processor<Utility>,
    .tail = [](const ParamMap& m) -> double { return param_or(m, "delay_ms", 0.0) / 1000.0; },
};

}  // namespace

const BuiltinInfo& utility_device() { return kUtility; }

}  // namespace dsp::utility
