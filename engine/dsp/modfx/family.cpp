/*
 * Holds the constant records of three modulation effects, each joining a parameter table and a
 * processor factory to its plugin row and tail function. The tails are computed from the parameter
 * map alone, so they can be asked for without a processor.
 */
#include "engine/dsp/modfx/family.h"

#include "engine/dsp/modfx/flanger.h"
#include "engine/dsp/modfx/phaser.h"
#include "engine/dsp/modfx/tremolo.h"

namespace dsp::modfx {

namespace {

using F = const char* const;
// These arrays have static storage, which the constexpr records below need in order to refer to
// them.
constexpr F kPhaserFeatures[] = {"phaser", "stereo"};
constexpr F kFlangerFeatures[] = {"flanger", "stereo"};
constexpr F kTremoloFeatures[] = {"tremolo", "stereo"};

// The tail counts feedback repeats at a fixed 0.02 spacing, whatever the sweep settings; a map
// without feedback counts as 0.3.
constexpr BuiltinInfo kPhaser{
    .id = "phaser",
    .name = "Phaser",
    .description =
        "Stereo phaser: 2-12 all-pass stages swept by an LFO, free (rate_hz) or locked to the song (sync in beats per "
        "cycle). feedback sharpens the notches, center_hz sets where they sweep, spread offsets the right side for "
        "width. Slow and subtle on keys and guitars, deep on pads and drums.",
    .params = kPhaserParams,
    .create = &make_processor<Phaser>,
    .plugin = PluginRow{"Phsr", PluginKind::AudioEffect, kPhaserFeatures, "Fx|Modulation"},
    .tail = [](const ParamMap& m) -> double { return repeats_80db(0.02, param_or(m, "feedback", 0.3)); },
};

// The tail turns delay_ms into seconds, so 2.5 ms becomes 0.0025. Its fallbacks, 2.5 and 0.5,
// equal those in Flanger::set_params and should change together with them.
constexpr BuiltinInfo kFlanger{
    .id = "flanger",
    .name = "Flanger",
    .description =
        "Flanger: a 0.1-10 ms delay swept by an LFO (free or synced), with positive or negative feedback. "
        "through_zero gives the deep tape-style cancellation (10 ms latency, compensated). The jet sweep on drums, "
        "guitars and risers.",
    .params = kFlangerParams,
    .create = &make_processor<Flanger>,
    .plugin = PluginRow{"Flng", PluginKind::AudioEffect, kFlangerFeatures, "Fx|Modulation"},
    .tail = [](const ParamMap& m) -> double { return repeats_80db(param_or(m, "delay_ms", 2.5) / 1000.0, param_or(m, "feedback", 0.5)); },
};

// The tail is 0 at every setting, since the record reports no sound after the input ends.
constexpr BuiltinInfo kTremolo{
    .id = "tremolo",
    .name = "Tremolo / Auto-pan",
    .description =
        "Level modulation: free (rate_hz) or locked to the song (sync in beats), sine/triangle/square/saw. phase "
        "offsets the right side; 180 makes it an auto-pan. Square at 1/16 chops a pad into a rhythm.",
    .params = kTremoloParams,
    .create = &make_processor<Tremolo>,
    .plugin = PluginRow{"Trem", PluginKind::AudioEffect, kTremoloFeatures, "Fx|Modulation"},
    .tail = [](const ParamMap&) -> double { return 0.0; },
};

}  // namespace

const BuiltinInfo& phaser_device() { return kPhaser; }
const BuiltinInfo& flanger_device() { return kFlanger; }
const BuiltinInfo& tremolo_device() { return kTremolo; }

}  // namespace dsp::modfx
