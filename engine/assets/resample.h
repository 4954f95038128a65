#pragma once
// Band-limited sample-rate conversion (libsamplerate's best sinc converter).
#include <vector>

#include "engine/assets/decoded.h"

namespace assets {

// The channels converted from `from_rate` to `to_rate`, each output channel round(n * to / from)
// samples long. Rates closer than 0.5 Hz, and rates that are not positive finite numbers, give the
// input back unchanged. Never fails; thread-safe.
std::vector<std::vector<float>> resample(const std::vector<std::vector<float>>& channels, double from_rate,
                                         double to_rate);

// The decoded audio's channels at `to_rate`.
std::vector<std::vector<float>> resample(const Decoded& decoded, double to_rate);

}  // namespace assets
