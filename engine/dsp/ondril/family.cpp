#include "engine/dsp/ondril/family.h"

#include "engine/dsp/ondril/mod.h"

namespace dsp::ondril {

namespace {

constexpr BuiltinInfo kOndril{
    .id = "ondril",
    .name = "Ondril",
    .description = "Wavetable synth: three unison wavetable oscillators with ten warps, sub and noise, two filters, "
                   "four envelopes, four LFOs, a 32-slot modulation matrix and a 17-unit effect rack.",
    .params = PARAMS,
    .instrument = true,
};

}  // namespace

const BuiltinInfo& ondril_device() { return kOndril; }

}  // namespace dsp::ondril
