#pragma once
// The parameter rows of the multi-sample device, and the values an instrument asks for.
#include "engine/dsp/params.h"
#include "engine/dsp/sampled/format/manifest.h"

namespace dsp::sampled {

// The string lock's steps as hosts show them: automatic, then the string counted from the highest.
inline constexpr RowLabels kStringLockLabels{{"Auto", "1", "2", "3", "4", "5", "6", "7", "8"}, 9};

inline constexpr ParamSpec kSampledParams[] = {
    {"level_db", "dB", "output level", -36.0, 12.0, 0.0},
    {"tone", "", "tilt EQ around 700 Hz: -1 dark (lows up, highs down 6 dB), 0 as recorded, 1 bright", -1.0, 1.0, 0.0},
    {"release_ms", "ms", "how long a note takes to die away after it is let go (60 dB)", 5.0, 2000.0, 120.0},
    {"legato", "bool",
     "overlapping notes on one string play as hammer-ons / pull-offs / slides (fretted); 0 = every note is plucked",
     0.0, 1.0, 1.0},
    {"slide_ms", "ms",
     "legato without a recorded transition: 0 = the new note starts without its pluck; above 0 the ringing note "
     "slides there over this time",
     0.0, 400.0, 0.0},
    {"release_noise", "", "level of the recorded release sounds at note-off (string release, finger off the string)",
     0.0, 1.0, 0.5},
    {"fret_noise", "", "level of fret and slide noises when the hand moves along the neck", 0.0, 1.0, 0.4},
    {"humanize", "", "random timing (up to 6 ms late), velocity and a few cents of pitch per note; 0 = exact", 0.0,
     1.0, 0.0},
    {"vel_curve", "",
     "velocity response: -1 soft (needs harder playing for the loud layers), 0 linear, 1 hard (loud layers come "
     "early)",
     -1.0, 1.0, 0.0},
    {.name = "string_lock",
     .unit = "enum",
     .help = "fretted: 0 = the player picks strings; 1..N = every note on that string (1 = highest string)",
     .min = 0.0,
     .max = 8.0,
     .def = 0.0,
     .labels = kStringLockLabels},
    {"chan_strings", "bool",
     "fretted: MIDI channels 1..N play strings 1..N (1 = highest string), for string-per-channel controllers", 0.0,
     1.0, 0.0},
    {"blend", "",
     "instruments recorded with two outputs (DI and amp, close and room): 0 the first only, 1 the second only, "
     "between = a mix",
     0.0, 1.0, 0.0},
};

// Every parameter of the device for the instrument of `m`: the row defaults, each overridden by
// the entry of the manifest's "play" map of that name clamped to the row's range. Names that are
// no parameter of the device are ignored.
ParamMap params_for(const format::Manifest& m);

}  // namespace dsp::sampled
