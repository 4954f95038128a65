#pragma once
// The sample player's benchmarks play instruments of one "sustain" articulation whose one zone
// (root 60, every key) holds the layers they give.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/dsp/sampled/load/inst.h"

namespace bench_sampled {

inline std::shared_ptr<dsp::sampled::load::Inst> one_zone(std::vector<dsp::sampled::load::Layer> layers,
                                                          uint8_t outputs) {
  namespace load = dsp::sampled::load;
  auto inst = std::make_shared<load::Inst>();
  inst->arts.resize(1);
  inst->arts[0].id = inst->arts[0].name = "sustain";
  load::Zone z;
  z.root = 60;
  z.lo = 0;
  z.hi = 127;
  z.layers = std::move(layers);
  inst->arts[0].zones.push_back(std::move(z));
  inst->mains = {0};
  inst->legato.assign(1, {});
  inst->releases.assign(1, {});
  inst->noises.assign(1, {});
  inst->keyswitch.fill(-1);
  inst->outputs = outputs;
  inst->set_art_hashes();
  inst->key = 1;
  return inst;
}

}  // namespace bench_sampled
