/*
 * Describes the drum kit to the device list as one constant record, including the function that
 * creates its processor.
 */
#include "engine/dsp/drums/family.h"

#include "engine/dsp/drums/drums.h"

namespace dsp::drums {

namespace {

using F = const char* const;
constexpr F kDrumFeatures[] = {"drum-machine", "drum", "stereo"};

constexpr BuiltinInfo kDrums{
    .id = "drums",
    .name = "Drum Kit",
    .description =
        "Twelve synthesized drum pads on the General MIDI notes: kick 36, rim 37, snare 38, clap 39, low tom 41, closed "
        "hat 42, mid tom 45, open hat 46, high tom 48, crash 49, ride 51, perc 56. kit 0 Studio, 1 Deep, 2 Electro, 3 "
        "Dusty. Program it with pattern_set.",
    .params = kDrumParams,
    .instrument = true,
    .create = &make_processor<Drums>,
    .plugin = PluginRow{"Drum", PluginKind::Instrument, kDrumFeatures, "Instrument|Drum"},
};

}  // namespace

// The record has static storage, so the pointer kept by devices() stays valid while the program
// runs.
const BuiltinInfo& drums_device() { return kDrums; }

}  // namespace dsp::drums
