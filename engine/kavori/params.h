#pragma once
// The ten knobs of the amp-capture device "kavori". They live in the device model's parameter
// map on top of the rig and are never part of the rig document.
#include "engine/dsp/params.h"

namespace kavori {

inline constexpr dsp::ParamSpec kParams[] = {
    {"gain", "dB", "more or less gain than the captured rig (0 = as captured)", -24, 24, 0},
    {"bass", "dB", "tone stack bass, on top of the captured tone", -12, 12, 0},
    {"mid", "dB", "tone stack mid", -12, 12, 0},
    {"treble", "dB", "tone stack treble", -12, 12, 0},
    {"presence", "dB", "presence (upper-mid bite)", -12, 12, 0},
    {"tight", "", "low-end tightness ahead of the gain: + tighter (less flub), - looser and fuller", -1, 1, 0},
    {"cab_blend", "", "captured cabinet response: 1 = all of it, 0 = bypassed (the bare amp)", 0, 1, 1},
    {"level_db", "dB", "output level", -24, 12, 0},
    {"input_db", "dB", "input trim: a quiet DI drives the rig less than it was captured for; raise this to compensate",
     -24, 24, 0},
    {"ab", "bool",
     "A/B: 0 = your instrument through the rig, 1 = the target section it was captured from, at matched loudness", 0,
     1, 0},
};

}  // namespace kavori
