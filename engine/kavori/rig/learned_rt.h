#pragma once
// The pair of channels that play a rig's network at the network's own rate: a NAM capture
// (played at its capture rate, with a cabinet FIR designed from the rig's curve at that rate) or
// else a learned model (at 48 kHz, with the model's own cabinet taps), each channel with its own
// copy of the network, and a rate bridge per channel when the host runs at another rate.
//
//   auto pair = kavori::rig::LearnedRt::build(rig, 44100.0f);   // off the audio thread
//   if (!pair) { /* the rig plays its parametric amp */ }
#include <optional>
#include <utility>

#include "engine/kavori/neural/infer/bridge.h"
#include "engine/kavori/rig.h"
#include "engine/kavori/rig/chan.h"

namespace kavori::rig {

struct LearnedRt {
  Chan left;
  Chan right;
  std::optional<std::pair<neural::infer::Bridge, neural::infer::Bridge>> bridges;

  // Nothing when the capture does not build, the learned model does not unpack, or the rig has
  // neither.
  static std::optional<LearnedRt> build(const Rig& rig, float host_rate);
};

}  // namespace kavori::rig
