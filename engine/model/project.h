#pragma once
// The editor's shared project model as the panels read it. In the plug-in editor it holds the
// host's sample rate and tempo and no tempo changes.
#include <string>
#include <vector>

#include "engine/tempo/tempo_map.h"

namespace model {

struct Project {
  double sample_rate = 48000.0;
  double tempo = 120.0;  // BPM; the base tempo of the tempo map
  std::vector<tempo::TempoPoint> tempo_points;
  std::vector<tempo::SigMark> sig_marks;
  std::string key = "C";
  std::string scale = "major";

  tempo::TempoMap tempo_map() const { return tempo::TempoMap(tempo, tempo_points, sig_marks); }
};

}  // namespace model
