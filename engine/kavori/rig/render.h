#pragma once
// Offline rendering of a rig over a mono signal: the same channel chain as the processor with
// fixed settings (no smoothing, fades, A/B or metering), as long as the input. Levelling a rig
// made from a NAM capture measures what this makes of the built-in phrase. Allocates freely;
// never on the audio thread.
//
//   std::vector<float> y = kavori::rig::render(rig, knobs, phrase, 48000.0f);
#include <array>
#include <span>
#include <vector>

#include "engine/kavori/rig.h"
#include "engine/kavori/rig/learned_rt.h"

namespace kavori::rig {

// `knobs` in the device's row order; `ab` is ignored.
std::vector<float> render(const Rig& rig, const std::array<float, 10>& knobs, std::span<const float> input,
                          float rate);
// The same with the rig's network already built at `rate` (`learned` from LearnedRt::build of
// the rig, or null when it has none), so that a caller that looked at the network first does
// not build it twice. The network's running state moves on.
std::vector<float> render(const Rig& rig, LearnedRt* learned, const std::array<float, 10>& knobs,
                          std::span<const float> input, float rate);

// The device's knobs at their neutral values: every one 0 but cab_blend, 1.
std::array<float, 10> neutral_knobs();

}  // namespace kavori::rig
