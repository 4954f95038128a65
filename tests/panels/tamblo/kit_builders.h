#pragma once
// Drum kits made in code for the drum panel's tests and benchmarks: a kit.json of generated pads
// and mics, and a loaded kit as the loader would hand it out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/tamblo/kit/kit.h"

namespace tamblo_bench {

namespace tk = dsp::tamblo::kit;
using Json = nlohmann::json;

// A pad of a generated kit: its note, name and layers of round robins.
struct PadSpec {
  uint8_t note;
  std::string name;
  size_t layers = 1, rrs = 1;
};

// A kit.json of the pads and mics, with produced mixes when `mixes` names some.
inline Json kit_json(const std::string& id, const std::string& name, const std::vector<PadSpec>& pads,
                     const std::vector<std::string>& mics = {"main"}, const std::vector<std::string>& mixes = {},
                     const std::string& category = "acoustic", const std::string& about = "A kit in a room.") {
  Json j{{"id", id}, {"name", name}, {"category", category}, {"about", about}, {"mics", mics}, {"pads", Json::array()}};
  for (const PadSpec& p : pads) {
    Json layers = Json::array();
    for (size_t l = 0; l < p.layers; ++l) {
      Json rr = Json::array();
      for (size_t r = 0; r < p.rrs; ++r) {
        Json files = Json::object();
        for (const std::string& m : mics) files[m] = "samples/" + p.name + ".wav";
        rr.push_back({{"files", files}});
      }
      const int lo = int(1 + l * 127 / p.layers), hi = int((l + 1) * 127 / p.layers);
      layers.push_back({{"vel", {lo, hi}}, {"rr", rr}});
    }
    j["pads"].push_back({{"note", p.note}, {"name", p.name}, {"layers", layers}});
  }
  if (!mixes.empty()) {
    j["mixes"] = Json::array();
    for (const std::string& m : mixes) j["mixes"].push_back({{"name", m}, {"about", m + " as produced."}});
  }
  return j;
}

// The four-pad kit of one mic the panel tests draw by default.
inline std::vector<PadSpec> four_pads() {
  return {{36, "Kick", 3, 4}, {38, "Snare", 4, 3}, {42, "Hat", 2, 2}, {46, "Open Hat", 1, 1}};
}

// A loaded kit of `pads` pads, each of `layers` layers of `rrs` round robins, `mics` mics and
// `bytes` bytes, as the loader would hand it out.
inline std::shared_ptr<const tk::Kit> loaded_kit(size_t pads, size_t layers, size_t rrs, size_t mics, size_t bytes) {
  auto k = std::make_shared<tk::Kit>();
  for (size_t p = 0; p < pads; ++p) {
    tk::Pad pad;
    pad.note = uint8_t(36 + p);
    pad.name = "Pad " + std::to_string(p);
    for (size_t l = 0; l < layers; ++l) {
      tk::Layer layer;
      layer.rrs.resize(rrs);
      pad.layers.push_back(std::move(layer));
    }
    k->pads.push_back(std::move(pad));
  }
  k->mic_ids.assign(mics, 1);
  k->bytes = bytes;
  return k;
}

}  // namespace tamblo_bench
