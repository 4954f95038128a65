#include "engine/dsp/modfx/family.h"

#include "engine/dsp/modfx/phaser.h"

namespace dsp::modfx {

namespace {

using F = const char* const;
constexpr F kPhaserFeatures[] = {"phaser", "stereo"};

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
};

}  // namespace

const BuiltinInfo& phaser_device() { return kPhaser; }

}  // namespace dsp::modfx
