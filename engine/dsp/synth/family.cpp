/*
 * Defines the synth's registry record as a compile-time constant and hands it out by reference.
 */
#include "engine/dsp/synth/family.h"

#include "engine/dsp/synth/synth.h"

namespace dsp::synth {

namespace {

using F = const char* const;
constexpr F kSynthFeatures[] = {"synthesizer", "stereo"};

// The wave numbers in the description must match the switch in Synth::render.
constexpr BuiltinInfo kSynth{
    .id = "synth",
    .name = "Basic Synth",
    .description = "16-voice subtractive synth. wave 0 saw, 1 square, 2 sine, 3 triangle.",
    .params = kSynthParams,
    .instrument = true,
    .create = &make_processor<Synth>,
    .plugin = PluginRow{"Bsyn", PluginKind::Instrument, kSynthFeatures, "Instrument|Synth"},
};

}  // namespace

// Static storage keeps this reference valid.
const BuiltinInfo& synth_device() { return kSynth; }

}  // namespace dsp::synth
