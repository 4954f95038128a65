#include "engine/dsp/vocal_rhythm/family.h"

#include "engine/dsp/vocal_rhythm/factory.h"
#include "engine/dsp/vocal_rhythm/halftime.h"
#include "engine/dsp/vocal_rhythm/resonance.h"

namespace dsp::vocal_rhythm {

namespace {

using F = const char* const;

// The records create through the family's factory, so that the factory and the device table
// always make the same processor for an id.
std::unique_ptr<Processor> make_halftime() { return create("halftime"); }
std::unique_ptr<Processor> make_resonance() { return create("resonance"); }

constexpr F kHalftimeFeatures[] = {"glitch", "stereo"};

constexpr BuiltinInfo kHalftime{
    .id = "halftime",
    .name = "Halftime / Stutter",
    .description =
        "Tempo-synced rhythm effect on whatever plays through it: halftime (the window plays at half speed, an octave "
        "down: the half-time drop), stutter (the first slice repeats, 1/4 to 1/32), reverse (slices played backwards) "
        "and tape stop (slows to a halt). length_beats is the synced window (4 = a bar), slice_beats the "
        "stutter/reverse slice. pattern picks which of every eight windows are hit, or automate active per bar: "
        "\"halftime the last bar\" is length 4 with pattern \".......x\" (or active automated on for that bar only). "
        "No latency. On a bus or the master it does the whole mix.",
    .params = halftime::kParams,
    .create = &make_halftime,
    .plugin = PluginRow{"HTim", PluginKind::AudioEffect, kHalftimeFeatures, "Fx|Modulation"},
};

constexpr F kResonanceFeatures[] = {"equalizer", "mixing", "stereo"};

constexpr BuiltinInfo kResonance{
    .id = "resonance",
    .name = "Resonance Suppressor",
    .description =
        "Dynamic resonance suppressor: finds the frequencies that ring or stick out of the sound moment to moment "
        "(harsh 2-5 kHz on a vocal, boxy room modes, cymbal fizz, whistling guitar) and pulls only those down, leaving "
        "the rest of the tone alone. depth_db is the most it cuts, sharpness how narrow, selectivity how much a peak "
        "must stick out, low_hz/high_hz the range it works in, delta plays what it removes. Use it where a static EQ "
        "cut would dull the sound: \"it's harsh at 3k\" is depth 5-8 with focus 2-6 kHz. Latency: one frame (about "
        "21 ms at 48 kHz), compensated.",
    .params = resonance::kParams,
    .create = &make_resonance,
    .plugin = PluginRow{"Rsnc", PluginKind::AudioEffect, kResonanceFeatures, "Fx|EQ"},
};

}  // namespace

const BuiltinInfo& halftime_device() { return kHalftime; }
const BuiltinInfo& resonance_device() { return kResonance; }

}  // namespace dsp::vocal_rhythm
