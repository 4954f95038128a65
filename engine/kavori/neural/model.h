#pragma once
// A learned amp model checked and decoded for playing: `Model::unpack` accepts a record only
// when its sizes are within what the runtime plays, its weights decode to exactly the values
// its architecture needs plus its cabinet taps, and every value is finite. A model that does
// not unpack leaves the rig playing its parametric amp; no reason is given and the stored record
// is kept as it was. What the network costs to play is reported, not refused (rig/cost.h).
//
//   if (auto m = kavori::neural::Model::unpack(rig.learned)) {
//     std::span<const float> net = m->net(), cab = m->cab();
//   }
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/kavori/neural/learned.h"

namespace kavori::neural {

// Values of the network for an architecture: W x U + 1, with U = I + L x (W x K + 2) + 1 for a
// tcn and U = 3 x (I + W) + 5 for a gru.
uint64_t network_values(const net::Arch& arch);

struct Model {
  net::Arch arch;
  std::vector<float> in_gain;
  std::vector<float> values;  // network values, then the cabinet taps
  uint32_t cab_taps = 0;
  bool solo = false;

  static std::optional<Model> unpack(const Learned& learned);

  // The network's values, in the order the runtime reads them.
  std::span<const float> net() const;
  // The model's cabinet FIR taps, run at the model's rate of 48 kHz.
  std::span<const float> cab() const;
};

}  // namespace kavori::neural
