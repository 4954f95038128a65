/*
 * Holds the constant records of four vocal devices and hands them out by reference. A record pairs
 * the text, parameter table and plug-in row with a `create` pointer; that pointer leads through a
 * small wrapper to the family's factory, which picks the processor by id. Nothing here runs audio.
 */
#include "engine/dsp/vocal_rhythm/family.h"

#include "engine/dsp/vocal_rhythm/factory.h"
#include "engine/dsp/vocal_rhythm/halftime.h"
#include "engine/dsp/vocal_rhythm/resonance.h"
#include "engine/dsp/vocal_rhythm/rider.h"
#include "engine/dsp/vocal_rhythm/voice.h"

namespace dsp::vocal_rhythm {

namespace {

using F = const char* const;

// The records create through the family's factory, so that the factory and the device table
// always make the same processor for an id.
std::unique_ptr<Processor> make_halftime() { return create("halftime"); }
// A record's `create` takes no id, so each wrapper fixes one. The string must match the factory's
// spelling, or the wrapper returns null.
std::unique_ptr<Processor> make_resonance() { return create("resonance"); }
std::unique_ptr<Processor> make_voice() { return create("voice"); }
std::unique_ptr<Processor> make_rider() { return create("rider"); }

constexpr F kHalftimeFeatures[] = {"glitch", "stereo"};

// The tail ignores the map: 8 seconds whatever the window length, which is as long as four beats
// at 30 BPM. Fields are named in their declaration order, as C++ requires, so an added one has to
// go in its place.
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
    .tail = [](const ParamMap&) -> double { return 8.0; },
};

constexpr F kResonanceFeatures[] = {"equalizer", "mixing", "stereo"};

// The description is one string built from adjacent literals, so each piece but the last needs its
// closing space. The 0.1 s tail spans more than four of the 21 ms frames.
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
    .tail = [](const ParamMap&) -> double { return 0.1; },
};

constexpr F kVoiceFeatures[] = {"pitch-shifter", "stereo"};

// The one record of the four that sets `project_key`; the others keep the field's default. The
// tail is a fixed 0.1 s, whatever pitch or mix is set.
constexpr BuiltinInfo kVoice{
    .id = "voice",
    .name = "Voice Shifter",
    .description =
        "Real-time pitch and formant shifting for vocal character: deeper or higher voices, chipmunk, gender flips, "
        "an octave-down double, a monotone robot. pitch moves the voice in semitones, formant changes the size of the "
        "throat independently (deeper/darker or smaller/brighter without changing the note), quantize keeps the "
        "shifted voice on the key, robot flattens every note onto robot_note, drive adds grit, mix blends with the "
        "original (0.5 for a double). Zero latency in live mode. Put it early in the chain, after any tuning.",
    .params = voice::kParams,
    .create = &make_voice,
    .plugin = PluginRow{"Voic", PluginKind::AudioEffect, kVoiceFeatures, "Fx|Pitch Shift"},
    .project_key = true,
    .tail = [](const ParamMap&) -> double { return 0.1; },
};

constexpr F kRiderFeatures[] = {"mixing", "utility", "stereo"};

// The id here is the same string that `make_rider` passes on; renaming one without the other would
// separate the device table from the factory.
constexpr BuiltinInfo kRider{
    .id = "rider",
    .name = "Vocal Rider",
    .description =
        "Rides the vocal's gain toward a target level in real time, before compression, like an engineer riding the "
        "fader: quiet words come up, loud ones come down, at most range_db either way, at speed_ms. Breaths and "
        "silence (below gate_db) are never boosted. No latency. Put it before the compressor. rider_write renders "
        "the rides into the track's volume automation (and bypasses the device) so they can be seen and edited.",
    .params = rider::kParams,
    .create = &make_rider,
    .plugin = PluginRow{"Ridr", PluginKind::AudioEffect, kRiderFeatures, "Fx|Dynamics"},
    .tail = [](const ParamMap&) -> double { return 0.1; },
};

}  // namespace

// The records are initialised at compile time, so these references hold from program start to end,
// even when another file's static initialiser asks for them, and each call gives the same address.
const BuiltinInfo& halftime_device() { return kHalftime; }
const BuiltinInfo& resonance_device() { return kResonance; }
const BuiltinInfo& voice_device() { return kVoice; }
const BuiltinInfo& rider_device() { return kRider; }

}  // namespace dsp::vocal_rhythm
