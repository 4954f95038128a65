/*
 * Runs a whole signal through one channel, with the knobs turned into channel parameters once at
 * the start. With a network, the pair's left channel does the work, called back through the bridge
 * if there is one. Without a network, a fresh channel runs at the caller's rate and the cabinet is
 * mixed in over the finished signal.
 */
#include "engine/kavori/rig/render.h"

#include "engine/kavori/cab/convolve.h"
#include "engine/kavori/cab/curve.h"
#include "engine/kavori/cab/min_phase.h"
#include "engine/kavori/rig/chan.h"
#include "engine/kavori/rig/derive.h"
#include "engine/kavori/rig/learned_rt.h"

namespace kavori::rig {

std::array<float, 10> neutral_knobs() {
  std::array<float, 10> k{};
  k[6] = 1.0f;
  return k;
}

std::vector<float> render(const Rig& rig, const std::array<float, 10>& knobs, std::span<const float> input,
                          float rate) {
  std::optional<LearnedRt> learned = LearnedRt::build(rig, rate);
  return render(rig, learned ? &*learned : nullptr, knobs, input, rate);
}

std::vector<float> render(const Rig& rig, LearnedRt* learned, const std::array<float, 10>& knobs,
                          std::span<const float> input, float rate) {
  const Voicing& v = rig.voicing_record();
  const ChanParams p = derive(rig, knobs);
  std::vector<float> out;
  out.reserve(input.size());
  if (learned) {
    // The network's channel with its own cabinet; the bridge's latency is fed as trailing zeros
    // and its first outputs dropped, so the output lines up with the input.
    Chan& ch = learned->left;
    neural::infer::Bridge* bridge = learned->bridges ? &learned->bridges->first : nullptr;
    const size_t delay = bridge ? bridge->latency : 0;
    ch.configure(p, v, rig.instrument);
    // With a latency of 3 and 100 input samples the loop runs 103 times: outputs 0 to 2 are
    // dropped and 100 are kept.
    for (size_t i = 0; i < input.size() + delay; ++i) {
      const float x = i < input.size() ? input[i] : 0.0f;
      const float y = bridge ? bridge->step(x, [&](float u) { return ch.tick(p, v, u); }) : ch.tick(p, v, x);
      if (i >= delay) out.push_back(y);
    }
    return out;
  }
  Chan ch(rate);
  ch.configure(p, v, rig.instrument);
  for (float x : input) out.push_back(ch.tick(p, v, x));
  // A blend of 0.0005 or less skips designing and running the filter.
  if (p.cab_blend > 5e-4f) {
    const std::vector<float> kernel = cab::min_phase(rig.cab_db, cab::tap_count(rate, rig.instrument.bass()), rate);
    const std::vector<float> wet = cab::convolve(out, kernel);
    // Stopping at the shorter length cuts any convolution tail past the input. A blend of 0.25
    // gives a quarter filtered and three quarters dry.
    for (size_t i = 0; i < out.size() && i < wet.size(); ++i)
      out[i] = p.cab_blend * wet[i] + (1.0f - p.cab_blend) * out[i];
  }
  return out;
}

}  // namespace kavori::rig
