/*
 * Turns a rig's network into two playable channels. A NAM capture is tried before a learned model,
 * and a capture that fails to build ends the attempt instead of falling back to the model. Both
 * channels are loaded from one network and one set of cabinet taps; the bridges come last because
 * a capture can change the network rate.
 */
#include "engine/kavori/rig/learned_rt.h"

#include <cmath>

#include "engine/kavori/cab/curve.h"
#include "engine/kavori/cab/min_phase.h"
#include "engine/kavori/neural/model.h"

namespace kavori::rig {

std::optional<LearnedRt> LearnedRt::build(const Rig& rig, float host_rate) {
  float net_rate = 48000.0f;
  std::optional<LearnedRt> out;
  if (rig.nam) {
    auto net = nam::Net::build(*rig.nam);
    if (!net) return std::nullopt;
    net_rate = net->rate;
    const std::vector<float> taps =
        cab::min_phase(rig.cab_db, cab::tap_count(net_rate, rig.instrument.bass()), net_rate);
    out.emplace(LearnedRt{Chan(net_rate), Chan(net_rate), std::nullopt});
    for (Chan* ch : {&out->left, &out->right}) {
      ch->fir.load(taps);
      ch->net = *net;
    }
  } else if (rig.learned) {
    auto model = neural::Model::unpack(*rig.learned);
    if (!model) return std::nullopt;
    out.emplace(LearnedRt{Chan(net_rate), Chan(net_rate), std::nullopt});
    for (Chan* ch : {&out->left, &out->right}) {
      ch->fir.load(model->cab());
      ch->learned.emplace(*model);
    }
  } else {
    return std::nullopt;
  }
  // Half a hertz of tolerance keeps rounding in a rate from adding a bridge; 44100 against 48000
  // gets one per channel.
  if (std::fabs(host_rate - net_rate) > 0.5f)
    out->bridges.emplace(neural::infer::Bridge(host_rate, net_rate), neural::infer::Bridge(host_rate, net_rate));
  return out;
}

}  // namespace kavori::rig
