/*
 * Builds four constant device records and hands them out by reference. Each record ties an id and
 * its descriptive text to parameter rows, a creation function, a plug-in row and a tail function.
 * Three of them create their processor through `create`, which matches the id again, while the
 * saturator's is made directly. For those three the id therefore has to agree in the record, in
 * its small make function and in the factory.
 */
#include "engine/dsp/color/family.h"

#include "engine/dsp/color/bassenh.h"
#include "engine/dsp/color/factory.h"
#include "engine/dsp/color/retro.h"
#include "engine/dsp/color/saturator.h"
#include "engine/dsp/color/tubeeq.h"

namespace dsp::color {

namespace {

using F = const char* const;
constexpr F kSaturatorFeatures[] = {"distortion", "stereo"};

// `create` in the factory answers null for "saturator", so this record has to use `make_processor`
// instead of a wrapper like the ones below. The tail ignores the parameter map and is 0.05 at any
// setting.
constexpr BuiltinInfo kSaturator{
    .id = "saturator",
    .name = "Saturator",
    .description =
        "Saturation and distortion with nine characters (mode): 0 soft (smooth, the original tape curve), 1 warm "
        "(asymmetric, the original tube curve), 2 hard clip, 3 fuzz, 4 tube preamp (even harmonics, rounds the top), 5 "
        "console (transformer weight, the lows saturate first), 6 tape (soft top, head bump, glues), 7 pentode "
        "(aggressive, bites), 8 transistor (hard, buzzy fuzz). drive_db pushes into the curve; punish adds 18 dB more "
        "for destruction. After the curve: tilt_db (dark to bright), low_cut_hz and tone_hz (high cut). mix below 1 "
        "for parallel saturation. auto_gain keeps the loudness about the same as drive changes, so judge the colour, "
        "not the volume. Oversampled 2x (oversample 0) or 4x (oversample 1).",
    .params = saturator::kParams,
    .create = &make_processor<saturator::Saturator>,
    .plugin = PluginRow{"Satu", PluginKind::AudioEffect, kSaturatorFeatures, "Fx|Distortion"},
    .tail = [](const ParamMap&) -> double { return 0.05; },
};

constexpr F kRetroFeatures[] = {"distortion", "lo-fi", "stereo"};

// The record's create pointer takes no id, so this wrapper fixes it. A misspelt literal would
// still compile, but `create` would return null and the device would have no processor.
std::unique_ptr<Processor> make_retro() { return create("retro"); }

constexpr BuiltinInfo kRetro{
    .id = "retro",
    .name = "Retro",
    .description =
        "Lo-fi colour box for vintage texture on anything: samples, keys, drums, vocals, the whole beat. Six modules, "
        "each off at 0: noise (noise_type 0 vinyl crackle, 1 tape hiss, 2 hum 50 Hz, 3 hum 60 Hz; generated, plays "
        "only while the transport runs), wobble (wow and flutter, wobble_rate_hz sets the slow drift; free-running, "
        "not tempo-synced), distort (soft drive), digital (bit depth `bits` and sample-rate reduction `rate_hz`), "
        "space (a short dark room) and magnetic (tape saturation, head bump, top-end loss and random dropouts). tone "
        "darkens (negative) or thins (positive) the result; magnitude scales every module at once; mix blends with "
        "the dry signal. 6 ms latency, compensated.",
    .params = retro::kParams,
    .create = &make_retro,
    .plugin = PluginRow{"Retr", PluginKind::AudioEffect, kRetroFeatures, "Fx|Distortion"},
    .tail = [](const ParamMap&) -> double { return 1.0; },
};

constexpr F kTubeEqFeatures[] = {"equalizer", "mixing", "stereo"};

// The records create through the colour factory, so that the factory and the device table
// always make the same processor for an id.
std::unique_ptr<Processor> make_tubeeq() { return create("tubeeq"); }

// The choice numbers spelled out in the text, such as 2 for 60 Hz in low_freq, are a second copy
// of what the parameter takes, so a change to the choices has to be made here too.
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
    .tail = [](const ParamMap&) -> double { return 0.2; },
};

constexpr F kBassEnhFeatures[] = {"mixing", "stereo"};

std::unique_ptr<Processor> make_bassenh() { return create("bassenh"); }

// The promise of no added sub energy rests on `BassEnh` high-passing what it generates at the
// crossover and low-passing it at six times that: with freq at 100 the harmonics are held between
// about 100 and 600 Hz.
constexpr BuiltinInfo kBassEnh{
    .id = "bassenh",
    .name = "Bass Enhancer",
    .description =
        "Psychoacoustic bass: makes kick and bass audible on phones, laptops and small speakers without adding sub "
        "energy. freq is the crossover: the band below it is used to generate harmonics (2x, 3x, 4x the note) that the "
        "ear hears as the missing low note. harmonics sets how much of them; bass_db sets the level of the original "
        "low band (turn it down to save headroom while keeping the perceived bass). Use on a kick, 808 or bass track, "
        "or gently on the mix bus.",
    .params = bassenh::kBassEnhParams,
    .create = &make_bassenh,
    .plugin = PluginRow{"BsEn", PluginKind::AudioEffect, kBassEnhFeatures, "Fx|Restoration"},
    .tail = [](const ParamMap&) -> double { return 0.2; },
};

}  // namespace

// These accessors are the way out of the unnamed namespace: the records have internal linkage, and
// the references stay valid because the records have static storage.
const BuiltinInfo& saturator_device() { return kSaturator; }
const BuiltinInfo& retro_device() { return kRetro; }
const BuiltinInfo& tubeeq_device() { return kTubeEq; }
const BuiltinInfo& bassenh_device() { return kBassEnh; }

}  // namespace dsp::color
