#pragma once
// Instruments made in code for the sample instrument panel's tests and benchmarks: manifests of a
// piano and a fretted guitar, a loaded instrument as the loader would build it from a manifest
// and its articulations, and the device state naming an instrument folder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/load/load_request.h"

namespace sampled_bench {

namespace fs = std::filesystem;
namespace load = dsp::sampled::load;
using Json = nlohmann::json;
using dsp::sampled::format::Manifest;

struct ArtDef {
  std::string id, name;
  load::ArtKind kind = load::ArtKind::Sustain;
  std::optional<uint8_t> keyswitch;
};

// A loaded instrument as the loader would build it from `m` and the articulations.
inline load::InstPtr make_inst(const fs::path& dir, const Manifest& m, const std::vector<ArtDef>& arts, double rate,
                               uint8_t outputs = 1) {
  auto in = std::make_shared<load::Inst>();
  in->dir = dir;
  in->manifest = m;
  in->keyswitch.fill(-1);
  for (size_t i = 0; i < arts.size(); ++i) {
    load::Art a;
    a.id = arts[i].id;
    a.name = arts[i].name;
    a.kind = arts[i].kind;
    a.keyswitch = arts[i].keyswitch;
    in->arts.push_back(a);
    if (a.kind == load::ArtKind::Sustain || a.kind == load::ArtKind::Oneshot) in->mains.push_back(i);
    if (a.keyswitch) in->keyswitch[*a.keyswitch] = int16_t(i);
  }
  if (m.fretted) {
    in->strings = uint8_t(std::min<size_t>(m.fretted->strings.size(), 8));
    in->frets = m.fretted->frets;
    for (size_t i = 0; i < in->strings; ++i) in->opens[i] = m.fretted->strings[i].open;
  }
  in->outputs = outputs;
  in->rate = float(rate);
  in->key = load::LoadSpec::key({dir, rate});
  return in;
}

inline Manifest piano() {
  Manifest m;
  m.id = "felt-piano";
  m.name = "Felt Piano";
  m.family = "Piano";
  m.about = "A felted upright recorded close, three velocity layers.";
  m.range = {21, 108};
  return m;
}

inline Manifest guitar() {
  Manifest m;
  m.id = "nylon-guitar";
  m.name = "Nylon Guitar";
  m.family = "Guitar";
  m.profile = "fretted";
  m.range = {40, 88};
  dsp::sampled::format::Fretted f;
  const std::pair<const char*, uint8_t> strings[] = {{"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}};
  for (auto [n, open] : strings) f.strings.push_back({n, open});
  f.frets = 22;
  m.fretted = f;
  return m;
}

inline std::vector<ArtDef> guitar_arts() {
  return {{"sustain", "Sustain"}, {"fret-noise", "Fret noise", load::ArtKind::Noise},
          {"release", "Release", load::ArtKind::Release}};
}

inline std::string state_of(const fs::path& dir, std::optional<std::string> articulation = std::nullopt) {
  Json j{{"instrument", dir.string()}};
  if (articulation) j["articulation"] = *articulation;
  return j.dump();
}

}  // namespace sampled_bench
