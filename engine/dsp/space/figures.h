#pragma once
// The reverb's figures from its parameter map, for the reverb panel to draw exactly what the
// device does: build-up time, early reflection taps, pre-delay and decay time at a frequency.
// "No map" is an empty map; an absent key takes the default the device falls back to (an absent
// `algo` is classic).
#include <utility>
#include <vector>

#include "engine/dsp/params.h"

namespace dsp::space {

// `algo` as the reverb takes it: rounded half away from zero, negative (or not a number) to 0,
// at most 5.
int algo_of(double value);

// Seconds the diffusion needs to build up.
float build_secs(const ParamMap& map = {});
// The early reflections as (time in seconds, level in dB), in table order.
std::vector<std::pair<float, float>> early_taps(const ParamMap& map = {});
// The pre-delay in seconds at `bpm` (a tempo below 1 or not a number counts as 1 BPM).
double predelay_secs(const ParamMap& map, double bpm);
// Seconds for the tail to fall 60 dB at `freq_hz`.
float rt60(const ParamMap& map, float sample_rate, float freq_hz);
// The pole p of y = (1 - p) x + p y[n-1] whose gain at min(0.45 x rate, 8000) Hz is `gain`.
float damping_pole(float gain, float sample_rate);

// The classic decay time for a size and damping (both clamped to 0..1) at `freq_hz`.
float classic_rt60(float size, float damping, float sample_rate, float freq_hz);

}  // namespace dsp::space
