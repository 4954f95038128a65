/*
 * Describes three dynamics processors to the rest of the program as constant data: parameter rows,
 * a help text, plugin features, a factory and a tail length for each. The rows and texts feed one
 * BuiltinInfo per device, whose create entry points at make_processor for the matching class, so a
 * caller can build the processor without naming that class. All tables are constexpr with internal
 * linkage, and the accessors at the end are the way in from other files. Nothing here changes at
 * run time, so no call order is needed, even during static initialisation.
 */
#include "engine/dsp/classic/character_family.h"

#include "engine/dsp/classic/clipper.h"
#include "engine/dsp/classic/fet.h"
#include "engine/dsp/classic/opto.h"
#include "engine/dsp/classic/snap.h"  // the FET ratio candidates

namespace dsp::classic {

namespace {

// The three numbers in a row are lowest, highest and default, by position: gain_db spans -12 to 30
// dB and starts at 0. Swapping two of them still compiles.
constexpr ParamSpec kOpto[] = {
    {"peak_reduction", "", "how hard the light cell is driven; the only compression control (0 = none)", 0, 1, 0.4},
    {"gain_db", "dB", "make-up gain", -12, 30, 0},
    {"limit", "bool", "0 compress (gentle ratio, wide knee), 1 limit (higher ratio, firmer knee)", 0, 1, 0},
    {"warmth", "", "tube colour of the output stage, mostly even harmonics: 0 clean, 1 obvious", 0, 1, 0.3},
    {"mix", "", "dry/wet", 0, 1, 1},
};

// Attack is in microseconds but release in milliseconds, so the default attack of 200 is 0.2 ms.
// The ratio's limits and default are themselves selectable ratios, so snapping leaves them
// unchanged.
constexpr ParamSpec kFet[] = {
    {"input_db", "dB", "drive into the fixed threshold: more input means more compression and more colour", -12, 36,
     6},
    {"output_db", "dB", "output level after compression", -36, 12, 0},
    {"attack_us", "us", "attack in microseconds: 20 grabs the very front of a transient, 800 lets some snap through",
     20, 800, 200},
    {"release_ms", "ms", "release: 50 ms is the fast, breathing setting, 1100 ms the smooth one", 50, 1100, 250},
    {"ratio", ":1", "4, 8, 12 or 20 (snaps to the nearest)", 4, 20, 4, kFetRatios},
    {"all", "bool",
     "all ratios at once: harder than 20:1 with an odd knee that over-compresses loud hits, slower attack, faster "
     "release, more distortion and pumping (drum smash)",
     0, 1, 0},
    {"mix", "", "dry/wet; below 1 is parallel compression", 0, 1, 1},
};

// Clipper::set_params repeats these defaults as fallbacks for keys absent from its map, so change
// both together. It also caps ceiling_db at 0 and treats delta as on above 0.5.
constexpr ParamSpec kClipper[] = {
    {"input_db", "dB", "drive into the clipper", -12, 24, 0},
    {"ceiling_db", "dB", "nothing comes out above this (before the output trim)", -24, 0, -1},
    {"shape", "", "0 hard clip, up to 1 soft: the width of the knee below the ceiling", 0, 1, 0.3},
    {"output_db", "dB", "output trim after clipping", -24, 6, 0},
    {"delta", "bool", "hear only what is being clipped off (input minus output), to set the drive by ear", 0, 1, 0},
};

// The 5 s upper end of the slow release is also the constant this device's tail returns.
constexpr std::string_view kOptoText =
    "Slow, smooth, program-dependent leveller (light-dependent cell): about 10 ms attack, then a fast ~60 ms release "
    "of half the reduction and a slow 1-5 s tail that gets longer the longer and harder it was working. One control "
    "does the work: `peak_reduction`; `gain_db` makes it back up. `limit` 1 for a firmer ratio. Put it after a fast "
    "compressor to level a vocal or bass; `warmth` adds subtle tube colour.";

// The ranges quoted here are hand-written copies of the limits in kFet and must follow them.
constexpr std::string_view kFetText =
    "Fast, aggressive character compressor: the first compressor in a vocal chain to catch peaks, and the one that "
    "smashes drums. Turn `input_db` up to drive it into its fixed threshold (more input = more compression and more "
    "colour), bring `output_db` down to match. Attack in microseconds (20-800), release 50-1100 ms, ratio 4/8/12/20, "
    "and `all` for every ratio at once (over-compression, distortion and pumping; use it in parallel with mix "
    "0.3-0.5). Harmonic colour rises with gain reduction.";

// The 48 samples are 32 from the two 129-tap filters at four times the rate (64 + 64 = 128,
// divided by 4) plus 16 of look-ahead.
constexpr std::string_view kClipperText =
    "4x oversampled soft/hard clipper with a ceiling that is never exceeded. Shaves peaks off drums, 808s or a whole "
    "mix before the limiter so the limiter works less. `input_db` drives it, `shape` 0 hard to 1 soft, `delta` 1 "
    "plays only what is being clipped off. 48 samples of latency (1 ms at 48 kHz, compensated).";

// Shared by the opto and FET devices, so an edit changes both.
constexpr const char* const kCompressorFeatures[] = {"compressor", "stereo"};
constexpr const char* const kClipperFeatures[] = {"limiter", "distortion", "stereo"};

// The FET's ratio row carries its candidates; the switches are toggle rows.
constexpr BuiltinInfo kOptoDevice{
    .id = "opto",
    .name = "Opto Compressor",
    .description = kOptoText,
    .params = kOpto,
    .create = &make_processor<Opto>,
    .plugin = PluginRow{"Opto", PluginKind::AudioEffect, kCompressorFeatures, "Fx|Dynamics"},
    .tail = [](const ParamMap&) -> double { return 5.0; },
};

// The tail is worked out from the map, as release_ms can be anything from 50 to 1100; the other
// two devices return constants.
constexpr BuiltinInfo kFetDevice{
    .id = "fet",
    .name = "FET Compressor",
    .description = kFetText,
    .params = kFet,
    .create = &make_processor<Fet>,
    .plugin = PluginRow{"Fetc", PluginKind::AudioEffect, kCompressorFeatures, "Fx|Dynamics"},
    .tail = [](const ParamMap& m) -> double { return release_80db(m, 120.0); },
};

// The 0.005 s tail outlasts the 48-sample delay, about 1.1 ms at 44.1 kHz.
constexpr BuiltinInfo kClipperDevice{
    .id = "clipper",
    .name = "Clipper",
    .description = kClipperText,
    .params = kClipper,
    .create = &make_processor<Clipper>,
    .plugin = PluginRow{"Clip", PluginKind::AudioEffect, kClipperFeatures, "Fx|Dynamics"},
    .tail = [](const ParamMap&) -> double { return 0.005; },
};

}  // namespace

// The spans view static arrays, so they stay valid for the whole run and copy no rows.
std::span<const ParamSpec> opto_rows() { return kOpto; }
std::span<const ParamSpec> fet_rows() { return kFet; }
std::span<const ParamSpec> clipper_rows() { return kClipper; }

const BuiltinInfo& opto_device() { return kOptoDevice; }
const BuiltinInfo& fet_device() { return kFetDevice; }
const BuiltinInfo& clipper_device() { return kClipperDevice; }

}  // namespace dsp::classic
