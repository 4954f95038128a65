#include "engine/dsp/color/family.h"

#include "engine/dsp/color/factory.h"
#include "engine/dsp/color/tubeeq.h"

namespace dsp::color {

namespace {

using F = const char* const;
constexpr F kTubeEqFeatures[] = {"equalizer", "mixing", "stereo"};

// The records create through the colour factory, so that the factory and the device table
// always make the same processor for an id.
std::unique_ptr<Processor> make_tubeeq() { return create("tubeeq"); }

constexpr BuiltinInfo kTubeEq{
    .id = "tubeeq",
    .name = "Tube EQ",
    .description =
        "Passive-style program EQ with tube warmth, for weight and air that never sounds harsh. Low section: pick "
        "low_freq (0 = 20, 1 = 30, 2 = 60, 3 = 100 Hz), then low_boost_db raises a shelf there and low_atten_db cuts a "
        "shelf a little higher; use both together for the classic tight, deep low end (the bottom comes up, the mud "
        "just above goes down). High section: high_boost_db is a bell at high_freq (0 = 3k, 1 = 4k, 2 = 5k, 3 = 8k, "
        "4 = 10k, 5 = 12k, 6 = 16k) whose width is high_bw (0 sharp, 1 broad); high_atten_db is a gentle shelf cut at "
        "high_atten_freq (0 = 5k, 1 = 10k, 2 = 20k) to smooth the very top. drive adds subtle even harmonics. Kick, "
        "bass, vocals, the mix bus and the master.",
    .params = tubeeq::kTubeEqParams,
    .create = &make_tubeeq,
    .plugin = PluginRow{"TbEQ", PluginKind::AudioEffect, kTubeEqFeatures, "Fx|EQ"},
};

}  // namespace

const BuiltinInfo& tubeeq_device() { return kTubeEq; }

}  // namespace dsp::color
