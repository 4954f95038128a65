/*
 * Builds four constant device records, each joining a parameter table, a factory for the processor
 * and a function that gives the length of the tail. No audio is processed here: a caller takes a
 * record through one of the accessors at the end. Two of the tail functions read the parameter map
 * they are given, the other two ignore it.
 */
#include "engine/dsp/more/family.h"

#include "engine/dsp/more/chorus.h"
#include "engine/dsp/more/imager.h"
#include "engine/dsp/more/multiband.h"
#include "engine/dsp/more/transient.h"

namespace dsp::more {

namespace {

using F = const char* const;
constexpr F kMultibandFeatures[] = {"compressor", "mastering", "stereo"};
constexpr F kTransientFeatures[] = {"transient-shaper", "stereo"};
constexpr F kImagerFeatures[] = {"utility", "mixing", "stereo"};
constexpr F kChorusFeatures[] = {"chorus", "stereo"};

constexpr BuiltinInfo kMultiband{
    .id = "multiband",
    .name = "Multiband Compressor",
    .description =
        "Three-band compressor (crossovers at low_freq and high_freq). For controlling low end on a bass or the mix "
        "bus, taming harsh upper mids only when they jump out, or gluing a master. Takes a sidechain key "
        "(fx_sidechain): each band then follows the same band of the key.",
    .params = kMultibandParams,
    .create = &make_processor<Multiband>,
    .plugin = PluginRow{"MBnd", PluginKind::AudioEffect, kMultibandFeatures, "Fx|Dynamics", true},
    .tail = [](const ParamMap& m) -> double { return 0.05 + release_80db(m, 150.0); },
};

constexpr BuiltinInfo kTransient{
    .id = "transient",
    .name = "Transient Shaper",
    .description =
        "Level-independent attack and sustain control. More attack for punch on drums, less sustain to dry up room or "
        "ring.",
    .params = kTransientParams,
    .create = &make_processor<Transient>,
    .plugin = PluginRow{"Trns", PluginKind::AudioEffect, kTransientFeatures, "Fx|Dynamics"},
    .tail = [](const ParamMap&) -> double { return decay_80db(0.45); },
};

constexpr BuiltinInfo kImager{
    .id = "imager",
    .name = "Stereo Imager",
    .description =
        "Stereo width (mid/side) and bass mono. width 0 = mono, 1 = unchanged, 2 = double the sides. mono_below keeps "
        "the low end centred.",
    .params = kImagerParams,
    .create = &make_processor<Imager>,
    .plugin = PluginRow{"Imgr", PluginKind::AudioEffect, kImagerFeatures, "Fx|Tools"},
    .tail = [](const ParamMap&) -> double { return 0.05; },
};

// The tail takes one trip round the delay line as the base delay plus 10 ms, the top of the
// depth_ms range, whatever depth the map holds: at the defaults (12 + 10) / 1000 = 0.022 s, with
// feedback 0. Both fallbacks equal the defaults in kChorusParams. The keys are spelled out here,
// while Chorus::set_params takes its names from the table, so renaming a row means changing this
// lambda too.
constexpr BuiltinInfo kChorus{
    .id = "chorus",
    .name = "Chorus",
    .description =
        "Stereo chorus / doubler. Short delay_ms with feedback gets flanger-like; rate near 0.3 with depth 5 thickens "
        "pads and backing vocals.",
    .params = kChorusParams,
    .create = &make_processor<Chorus>,
    .plugin = PluginRow{"Chrs", PluginKind::AudioEffect, kChorusFeatures, "Fx|Modulation"},
    .tail = [](const ParamMap& m) -> double { return repeats_80db((param_or(m, "delay_ms", 12.0) + 10.0) / 1000.0, param_or(m, "feedback", 0.0)); },
};

}  // namespace

// The records are static constants, so these references stay valid for the whole run.
const BuiltinInfo& multiband_device() { return kMultiband; }
const BuiltinInfo& transient_device() { return kTransient; }
const BuiltinInfo& imager_device() { return kImager; }
const BuiltinInfo& chorus_device() { return kChorus; }

}  // namespace dsp::more
