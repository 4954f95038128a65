#include "engine/dsp/space/family.h"

#include <cmath>

#include "engine/dsp/space/reverb.h"

namespace dsp::space {

namespace {

using F = const char* const;
constexpr F kReverbFeatures[] = {"reverb", "stereo"};

// The pre-delay (a synced one read at 40 BPM) and the tail to 90 dB down: 1.5 decay times, the
// classic algorithm's from its combs (about 37 ms fed back at 0.7 + 0.28 size).
double reverb_tail(const ParamMap& m) {
  const double sync = param_or(m, "predelay_sync", 0.0);
  const double pre = sync > 0.0 ? sync * 1.5 : param_or(m, "predelay_ms", 20.0) / 1000.0;
  if (std::lround(param_or(m, "algo", 1.0)) == 0) return pre + repeats_80db(0.037, 0.7 + 0.28 * param_or(m, "size", 0.6)) * 1.125;
  return pre + 1.5 * param_or(m, "decay_s", 1.8);
}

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
    .tail = &reverb_tail,
};

}  // namespace

const BuiltinInfo& reverb_device() { return kReverb; }

}  // namespace dsp::space
