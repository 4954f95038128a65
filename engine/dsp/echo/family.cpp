#include "engine/dsp/echo/family.h"

#include "engine/dsp/echo/echo.h"

namespace dsp::echo {

namespace {

using F = const char* const;
constexpr F kDelayFeatures[] = {"delay", "stereo"};

constexpr BuiltinInfo kDelay{
    .id = "delay",
    .name = "Delay",
    .description =
        "Styled stereo echo: style 0 digital (clean), 1 tape (saturation, wow and flutter, repeats that darken), 2 "
        "analog (dark, a little lo-fi), 3 space echo (three playback heads, pick them with heads), 4 ping-pong. sync > "
        "0 locks time to tempo in beats (0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = 1/4, 1.5 = dotted 1/4, 1/3 = "
        "1/8 triplet). feel swings the repeats, low_cut/high_cut and saturation sit inside the feedback loop, wobble "
        "adds wow and flutter, duck turns the repeats down while the dry signal plays (the classic vocal throw), width "
        "spreads them.",
    .params = kEchoParams,
    .create = &make_processor<Echo>,
    .plugin = PluginRow{"Dlay", PluginKind::AudioEffect, kDelayFeatures, "Fx|Delay"},
};

}  // namespace

const BuiltinInfo& delay_device() { return kDelay; }

}  // namespace dsp::echo
