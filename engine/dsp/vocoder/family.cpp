/*
 * Builds the constant record that ties the id "vocoder" to the `Vocoder` class: its parameter
 * table, factory, plugin row, editor size and tail, which the rest of the program reaches through
 * `vocoder_device`.
 */
#include "engine/dsp/vocoder/family.h"

#include "engine/dsp/vocoder/vocoder.h"

namespace dsp::vocoder {

namespace {

using F = const char* const;
constexpr F kVocoderFeatures[] = {"vocoder", "filter", "stereo"};

// The plugin row makes the carrier input permanent, but whether `process` reads it depends on the
// `carrier` parameter. The tail is a function of the parameter map instead of a fixed number, so a
// changed release can change it; 0.1 is added to whatever `release_80db` gives.
constexpr BuiltinInfo kVocoder{
    .id = "vocoder",
    .name = "Ostrel",
    .description =
        "Vocoder with its own synth: the track's voice shapes a carrier so the carrier speaks the words. Put it on the "
        "vocal track. notes: harmony (what the vocoder command sets up: chords from the project key that move only "
        "when the melody leaves them, steady on any voice), follow (the carrier takes every sung note onto the key and "
        "stacks a chord on it: for clean, tuned leads), chord (one held chord on root), midi (notes from another "
        "track: the vocoder command's midi_from, or played live). carrier sidechain uses another track (a pad, a "
        "guitar) as the carrier instead: route it with fx_sidechain. 8-32 bands, formant shift, clarity (carrier "
        "levelling), consonants (noise on S/T/K), freeze, gate, width. No latency, so it can be sung through live. The "
        "vocoder command sets all of this up in one step.",
    .params = kVocoderParams,
    .create = &make_processor<Vocoder>,
    // The second input is always the carrier: there is no "sc_external" switch.
    .plugin = PluginRow{.code = "Ostr",
                        .kind = PluginKind::AudioEffect,
                        .features = kVocoderFeatures,
                        .vst3_subcategory = "Fx|Modulation",
                        .sidechain = true,
                        .sidechain_always = true,
                        .sidechain_port = "Carrier"},
    .editor = {900.0f, 560.0f},
    .project_key = true,
    .tail = [](const ParamMap& m) -> double { return 0.1 + release_80db(m, 60.0); },
};

}  // namespace

// The record is a compile-time constant with static storage, so the reference stays valid for the
// whole run and does not depend on initialisation order.
const BuiltinInfo& vocoder_device() { return kVocoder; }

}  // namespace dsp::vocoder
