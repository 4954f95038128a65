#pragma once
// The magnitude response of the voice filter's settings at one frequency, for the panels' curves.
#include "engine/dsp/ondril/filter/settings.h"

namespace dsp::ondril::filter {

// dB at `freq_hz` (clamped to 1 .. 0.499 x the rate), in 64-bit arithmetic: the linear response
// of the mode (the drive and the ladder's saturation are left out) blended with the dry signal
// by `mix` as magnitudes, floored at 1e-9 (-180 dB). Pure; any thread.
float response_db(const Settings& s, float sample_rate, float freq_hz);

}  // namespace dsp::ondril::filter
