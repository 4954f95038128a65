/*
 * Defines seven constant device records and hands out a reference to each through an accessor
 * function. A record ties an id to its display text, its parameter rows, a factory and a tail
 * function. The factory is one instantiation of make per id, which passes that id to
 * standalone::create, so the record and the created processor share one string. The tail functions
 * read a parameter map and return seconds: some derive the time from parameters, the others return
 * a constant.
 */
#include "engine/dsp/ondril/rack_family.h"

#include "engine/dsp/ondril/fx/standalone.h"
#include "engine/dsp/ondril/fx/standalone_rows.h"

namespace dsp::ondril {

namespace {

using F = const char* const;
// Each list is a named array with static storage because the constexpr records below refer to it
// for the whole life of the program.
constexpr F kCompressorFeatures[] = {"compressor", "stereo"};
constexpr F kGateFeatures[] = {"gate", "glitch", "stereo"};
constexpr F kReverbFeatures[] = {"reverb", "stereo"};
constexpr F kShifterFeatures[] = {"frequency-shifter", "stereo"};
constexpr F kFilterFeatures[] = {"filter", "stereo"};
constexpr F kDistortionFeatures[] = {"distortion", "stereo"};

// The id is a template argument so that each record can store a plain function pointer that takes
// no arguments and still knows which processor to build.
template <const char* Id>
std::unique_ptr<Processor> make() {
  return standalone::create(Id);
}

// The ids have to be named arrays: a string literal can't be a template argument, while a
// constexpr array at namespace scope can.
constexpr char kOtt[] = "ott", kPump[] = "pump", kGater[] = "gater", kShimmer[] = "shimmer", kShifter[] = "shifter",
               kAutowah[] = "autowah", kDistortion[] = "distortion";

// The tail follows the map through release_80db and adds a constant 0.05 s on top.
constexpr BuiltinInfo kOttInfo{
    .id = kOtt,
    .name = "Multiband Squash",
    .description =
        "Three-band upward and downward compression: squeezes the loud parts and lifts quiet detail, the hyped, "
        "aggressive sound used on basses, leads and drum buses. One amount knob.",
    .params = fx::kOttRows,
    .create = &make<kOtt>,
    .plugin = PluginRow{"Ott1", PluginKind::AudioEffect, kCompressorFeatures, "Fx|Dynamics"},
    .tail = [](const ParamMap& m) -> double { return 0.05 + release_80db(m, 150.0); },
};

// The one record whose plugin row carries a fifth value, true. Its tail is zero whatever the
// parameters are.
constexpr BuiltinInfo kPumpInfo{
    .id = kPump,
    .name = "Pump",
    .description =
        "Tempo-synced volume shaper: sidechain-style ducking on every beat without a sidechain, plus swell, reverse, "
        "offbeat, chop and tremolo shapes. With a sidechain source and trigger 1 it ducks from the real key instead.",
    .params = fx::kPumpRows,
    .create = &make<kPump>,
    .plugin = PluginRow{"Pump", PluginKind::AudioEffect, kCompressorFeatures, "Fx|Dynamics", true},
    .tail = [](const ParamMap&) -> double { return 0.0; },
};

// The tail is a constant 0.05 s and the map is ignored.
constexpr BuiltinInfo kGaterInfo{
    .id = kGater,
    .name = "Gater",
    .description =
        "Tempo-synced gate with eight 16-step patterns: turns a held chord or pad into a rhythm. Follows the song "
        "position.",
    .params = fx::kGaterRows,
    .create = &make<kGater>,
    .plugin = PluginRow{"Gatr", PluginKind::AudioEffect, kGateFeatures, "Fx|Modulation"},
    .tail = [](const ParamMap&) -> double { return 0.05; },
};

// Freeze is tested first, because a frozen tail has no end and decay no longer matters. Otherwise
// the tail is the predelay in seconds plus one and a half decay times: 20 ms and 6 s give 0.02 + 9
// = 9.02 s.
constexpr BuiltinInfo kShimmerInfo{
    .id = kShimmer,
    .name = "Shimmer Reverb",
    .description =
        "Long, lush reverb (up to 40 s) with a pitch-shifted halo fed back into the tail, and freeze. For huge pads, "
        "vocals throws and cinematic space.",
    .params = fx::kShimmerRows,
    .create = &make<kShimmer>,
    .plugin = PluginRow{"Shim", PluginKind::AudioEffect, kReverbFeatures, "Fx|Reverb"},
    .tail = [](const ParamMap& m) -> double { return param_or(m, "freeze", 0.0) >= 0.5 ? kEndlessTail : param_or(m, "predelay_ms", 20.0) / 1000.0 + 1.5 * param_or(m, "decay_s", 6.0); },
};

// Feedback is the one parameter that changes this tail.
constexpr BuiltinInfo kShifterInfo{
    .id = kShifter,
    .name = "Frequency Shifter",
    .description =
        "Frequency shifter / ring modulator. A few Hz gives endless barber-pole phasing; hundreds make metallic, "
        "inharmonic tones.",
    .params = fx::kShifterRows,
    .create = &make<kShifter>,
    .plugin = PluginRow{"FShf", PluginKind::AudioEffect, kShifterFeatures, "Fx|Modulation"},
    .tail = [](const ParamMap& m) -> double { return repeats_80db(0.01, param_or(m, "feedback", 0.0)); },
};

// A constant tail of 0.2 s, longer than the gater's and the distortion's 0.05 s.
constexpr BuiltinInfo kAutowahInfo{
    .id = kAutowah,
    .name = "Auto-Wah",
    .description =
        "Envelope-following wah: the harder you play, the further the filter opens (or closes). For guitar, clav, "
        "bass and keys.",
    .params = fx::kAutowahRows,
    .create = &make<kAutowah>,
    .plugin = PluginRow{"AWah", PluginKind::AudioEffect, kFilterFeatures, "Fx|Modulation"},
    .tail = [](const ParamMap&) -> double { return 0.2; },
};

// The tail is constant, so switching curves or modes doesn't change it.
constexpr BuiltinInfo kDistortionInfo{
    .id = kDistortion,
    .name = "Distortion",
    .description =
        "Ten distortion curves (tape, tube, clip, fuzz, fold, bitcrush, diode, sine fold, downsample, asymmetric) "
        "with a high-pass before and a low-pass after, and a mode that keeps the dynamics.",
    .params = fx::kDistortionRows,
    .create = &make<kDistortion>,
    .plugin = PluginRow{"Dist", PluginKind::AudioEffect, kDistortionFeatures, "Fx|Distortion"},
    .tail = [](const ParamMap&) -> double { return 0.05; },
};

}  // namespace

// The records are local to this source file, so these accessors are the way in from outside. They
// return the same object on each call and the caller owns nothing. The records are
// constant-initialized, so the accessors also work during another file's static initialization.
const BuiltinInfo& ott_device() { return kOttInfo; }
const BuiltinInfo& pump_device() { return kPumpInfo; }
const BuiltinInfo& gater_device() { return kGaterInfo; }
const BuiltinInfo& shimmer_device() { return kShimmerInfo; }
const BuiltinInfo& shifter_device() { return kShifterInfo; }
const BuiltinInfo& autowah_device() { return kAutowahInfo; }
const BuiltinInfo& distortion_device() { return kDistortionInfo; }

}  // namespace dsp::ondril
