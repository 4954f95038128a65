/*
 * Describes four dynamics processors as compile-time records, each tying an id and display text to
 * the parameter table, the factory and a tail estimate computed from a parameter map. The
 * accessors at the end return references to these constants, so callers own nothing and the
 * references never expire. Being constexpr, the records are ready before any dynamic
 * initialisation runs and may be read from other static initialisers.
 */
#include "engine/dsp/builtin/family.h"

#include "engine/dsp/builtin/compressor.h"
#include "engine/dsp/builtin/deesser.h"
#include "engine/dsp/builtin/gate.h"
#include "engine/dsp/builtin/limiter.h"

namespace dsp::builtin {

namespace {

using F = const char* const;
constexpr F kCompressorFeatures[] = {"compressor", "stereo"};
constexpr F kGateFeatures[] = {"gate", "stereo"};
constexpr F kDeEsserFeatures[] = {"de-esser", "stereo"};
constexpr F kLimiterFeatures[] = {"limiter", "mastering", "stereo"};

// The 120.0 given to the tail equals the release_ms default in kCompressorParams, so change the
// two together. The trailing true in the plugin row appears only here and on the gate, the two
// devices that take a sidechain key.
constexpr BuiltinInfo kCompressor{
    .id = "compressor",
    .name = "Compressor",
    .description =
        "Feed-forward stereo-linked compressor with soft knee and parallel mix. Takes a sidechain key from another "
        "track or bus (fx_sidechain, or duck for the usual kick-ducks-bass move); key_hpf_hz filters what the "
        "detector hears, range_db caps the gain reduction.",
    .params = kCompressorParams,
    .create = &make_processor<Compressor>,
    .plugin = PluginRow{"Comp", PluginKind::AudioEffect, kCompressorFeatures, "Fx|Dynamics", true},
    .tail = [](const ParamMap& m) -> double { return release_80db(m, 120.0); },
};

// The gate stays fully open for the hold and only then starts its release, so the two times add
// up. The default 60 ms hold contributes 0.06 s.
constexpr BuiltinInfo kGate{
    .id = "gate",
    .name = "Gate",
    .description = "Noise gate / expander. Takes a sidechain key from another track or bus (fx_sidechain), so one "
                   "track can open another.",
    .params = kGateParams,
    .create = &make_processor<Gate>,
    .plugin = PluginRow{"Gate", PluginKind::AudioEffect, kGateFeatures, "Fx|Dynamics", true},
    .tail = [](const ParamMap& m) -> double { return param_or(m, "hold_ms", 60.0) / 1000.0 + release_80db(m, 120.0); },
};

constexpr BuiltinInfo kDeEsser{
    .id = "deesser",
    .name = "De-esser",
    .description = "Split-band de-esser: compresses only the band above `freq` when sibilance crosses the threshold.",
    .params = kDeEsserParams,
    .create = &make_processor<DeEsser>,
    .plugin = PluginRow{"DeEs", PluginKind::AudioEffect, kDeEsserFeatures, "Fx|Dynamics"},
    .tail = [](const ParamMap& m) -> double { return release_80db(m, 60.0); },
};

// The 5 ms look-ahead is not part of this tail; Limiter::latency() reports it separately.
constexpr BuiltinInfo kLimiter{
    .id = "limiter",
    .name = "Limiter",
    .description = "Look-ahead brickwall limiter (5 ms). Push `gain_db` into `ceiling_db` for loudness.",
    .params = kLimiterParams,
    .create = &make_processor<Limiter>,
    .plugin = PluginRow{"Limt", PluginKind::AudioEffect, kLimiterFeatures, "Fx|Dynamics"},
    .tail = [](const ParamMap& m) -> double { return release_80db(m, 120.0); },
};

}  // namespace

const BuiltinInfo& compressor_device() { return kCompressor; }
const BuiltinInfo& gate_device() { return kGate; }
const BuiltinInfo& deesser_device() { return kDeEsser; }
const BuiltinInfo& limiter_device() { return kLimiter; }

}  // namespace dsp::builtin
