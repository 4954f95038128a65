/*
 * Holds the constant record that describes the bus compressor and creates its processor. Its tail
 * follows the settings: with auto_release at 0.5 or more, or absent from the map, the decay is
 * worked out from 1.2, otherwise from release_s.
 */
#include "engine/dsp/classic/family.h"

#include "engine/dsp/classic/bus_comp.h"

namespace dsp::classic {

namespace {

constexpr const char* const kFeatures[] = {"compressor", "mixing", "stereo"};

// Its ratio, attack and release rows carry the candidates their values snap to.
constexpr BuiltinInfo kBusComp{
    .id = "buscomp",
    .name = "Bus Compressor",
    .description =
        "VCA mix-bus glue compressor, stereo linked and feed-forward. Ratio 2/4/10, attack 0.1/0.3/1/3/10/30 ms, "
        "release 0.1/0.3/0.6/1.2 s or auto_release (fast after hits, slow under sustained compression). For 1-3 dB "
        "of glue on a mix or drum bus, or slammed in parallel (mix < 1). sc_hpf_hz keeps the low end from pumping "
        "it. Takes a sidechain key (fx_sidechain).",
    .params = kBusCompParams,
    .create = &make_processor<BusComp>,
    .plugin = PluginRow{"BusC", PluginKind::AudioEffect, kFeatures, "Fx|Dynamics", true},
    .tail = [](const ParamMap& m) -> double { return decay_80db(param_or(m, "auto_release", 1.0) >= 0.5 ? 1.2 : param_or(m, "release_s", 0.3)); },
};

}  // namespace

// The record has static storage, so the returned reference stays valid for the whole run.
const BuiltinInfo& buscomp_device() { return kBusComp; }

}  // namespace dsp::classic
