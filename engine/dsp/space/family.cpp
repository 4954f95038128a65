#include "engine/dsp/space/family.h"

#include "engine/dsp/space/reverb.h"

namespace dsp::space {

namespace {

using F = const char* const;
constexpr F kReverbFeatures[] = {"reverb", "stereo"};

constexpr BuiltinInfo kReverb{
    .id = "reverb",
    .name = "Reverb",
    .description =
        "Algorithmic reverb: algo 1 plate (vocals, snares), 2 hall (big and smooth), 3 room (tight, drums), 4 chamber "
        "(dense and warm), 5 space (huge, slowly evolving tails up to 100 s, for pads and ambient washes), 0 classic "
        "(the original). decay_s is the time to fall 60 dB; size sets the room's dimensions; predelay_ms (or "
        "predelay_sync in beats) keeps the dry sound clear; damping darkens the tail over time, high_cut/low_cut shape "
        "it; mod_depth/mod_rate keep long tails moving; early balances reflections against the tail; duck lets it "
        "bloom in the gaps.",
    .params = kReverbParams,
    .create = &make_processor<Reverb>,
    .plugin = PluginRow{"Rvrb", PluginKind::AudioEffect, kReverbFeatures, "Fx|Reverb"},
};

}  // namespace

const BuiltinInfo& reverb_device() { return kReverb; }

}  // namespace dsp::space
