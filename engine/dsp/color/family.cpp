#include "engine/dsp/color/family.h"

#include "engine/dsp/color/saturator.h"

namespace dsp::color {

namespace {

using F = const char* const;
constexpr F kSaturatorFeatures[] = {"distortion", "stereo"};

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
};

}  // namespace

const BuiltinInfo& saturator_device() { return kSaturator; }

}  // namespace dsp::color
