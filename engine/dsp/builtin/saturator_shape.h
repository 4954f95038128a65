#pragma once
// The nine waveshaping curves of saturation, in the saturator's order: 0 soft, 1 warm, 2 hard
// clip, 3 fuzz, 4 tube preamp, 5 console, 6 tape, 7 pentode, 8 transistor (and every mode above).
// A pure function, safe from any thread.
#include <cstdint>

namespace dsp::builtin {

float saturator_shape(uint8_t mode, float x);

}  // namespace dsp::builtin
