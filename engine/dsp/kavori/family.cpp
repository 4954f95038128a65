/*
 * Builds one constant record that ties the id "kavori" to its parameter table, processor factory,
 * plugin row, editor size and command handler, and hands it out by reference. Nothing here runs
 * audio; the engine reaches the processor through the record's create pointer.
 */
#include "engine/dsp/kavori/family.h"

#include "engine/commands/kavori.h"
#include "engine/kavori/params.h"
#include "engine/kavori/rig/kavori.h"

namespace dsp::kavori_family {

namespace {

using F = const char* const;
// Kept at namespace scope so that the array lives as long as the constexpr record built from it.
constexpr F kFeatures[] = {"distortion", "stereo"};

// Designated initialisers must keep the order in which BuiltinInfo declares its fields. The tail
// ignores the parameter map, so it is 0.3 at any setting.
constexpr BuiltinInfo kKavori{
    .id = "kavori",
    .name = "Kavori",
    .description =
        "Kavori: an amp and cabinet matched to a recording. kavori_capture points it at a section of a song where a "
        "guitar or bass plays (kavori_scan finds the sections in a whole song) and captures the rig so a DI through "
        "it lands near that tone: a quick match first (fitted gain stages, tight/boost input, sag, a short cabinet "
        "response), then a learned amp (a small network read from the section by a pretrained model, or trained "
        "from the DI of the same take when there is one); never delay, reverb or modulation. It is a blind match, "
        "not a clone: kavori_describe gives the match score and what limited it. After capture the controls are "
        "offsets on the captured tone: gain, bass/mid/treble/presence, tight, cab_blend, level_db, input_db; ab 1 "
        "plays the target section at matched loudness. Without a capture it is a plain amp (kavori_load picks a "
        "starting rig: clean, edge, crunch, high gain, fuzz; bass clean, grit, driven). Put it first on a DI guitar "
        "or bass.",
    .params = ::kavori::kParams,
    .create = &make_processor<::kavori::rig::Kavori>,
    .plugin = PluginRow{"Kavr", PluginKind::AudioEffect, kFeatures, "Fx|Distortion"},
    .editor = {1160.0f, 718.0f},
    .command = &commands::kavori::plugin_command,
    .tail = [](const ParamMap&) -> double { return 0.3; },
};

}  // namespace

// The record has static storage, so callers may keep the reference.
const BuiltinInfo& kavori_device() { return kKavori; }

}  // namespace dsp::kavori_family
