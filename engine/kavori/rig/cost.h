#pragma once
// What a rig's network costs to play on this machine. A copy of one channel's network (the
// rig's own running state is untouched) is timed by the thread's CPU clock over a short burst of
// a test signal, and the time one sample takes is scaled to both channels at the network's
// rate: the share of one core that playing the rig in real time takes here. Main thread or a
// worker only: it allocates the copy and runs for a few milliseconds.
//
//   if (auto rt = kavori::rig::LearnedRt::build(rig, 48000.0f))
//     if (auto w = kavori::rig::cost_warning(kavori::rig::network_share(*rt))) answer["warning"] = *w;
#include <optional>
#include <string>

#include "engine/kavori/rig/learned_rt.h"

namespace kavori::rig {

// The share of one core a rig's networks can count on while playing live: the host's audio
// thread carries the other tracks and devices too, and a block that finishes late drops out.
// A network measured above it plays in offline renders only; live, the device passes its input
// dry rather than stall the host's audio thread.
inline constexpr double kRealTimeBudget = 0.5;

// Share of one core (1 = all of it) that the pair's two networks take at their rate.
double network_share(const LearnedRt& rt);

// The text that says a network's share passes the real-time budget and what the device does
// about it; none within it.
std::optional<std::string> cost_warning(double share);

}  // namespace kavori::rig
