#pragma once
// The conversion's view of one usable SFZ region, and the key zones, velocity layers and round
// robins a list of them gives. Internal to the SFZ conversion (convert.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/sampled/format/manifest.h"

namespace dsp::sampled::sfz {

enum class Trigger : uint8_t { attack = 0, release = 1, legato = 2 };

// One converted region.
struct R {
  std::optional<std::pair<uint64_t, uint64_t>> loop_frames;  // start, end (exclusive)
  std::optional<uint64_t> offset;                            // first frame played
  std::optional<uint64_t> end;                               // end frame, exclusive
  std::filesystem::path path;                                // the resolved sample file
  std::string label;                                         // articulation label, trimmed
  std::optional<float> release;                              // ampeg_release, seconds
  double center = 60.0;                                      // key centre, MIDI note
  double tune = 0.0;                                         // cents
  double keytrack = 100.0;                                   // cents per key
  int32_t seq = 1;
  int32_t rand = 0;  // lorand in thousandths
  float gain_db = 0.0f;
  std::optional<uint8_t> switch_;  // the sw_last keyswitch note
  bool one_shot = false;
  Trigger trigger = Trigger::attack;
  uint8_t lokey = 0, hikey = 127;  // inclusive
  uint8_t lovel = 1, hivel = 127;  // inclusive
};

// The zones of the hits of one articulation, in ascending key order: per key the velocity runs
// of the hits sorted by (seq, rand, place in `hits`), gaps between runs closed, neighbouring
// keys with the same runs (and the same key tracking) joined into one zone, whose root is the
// sample root most of its hits give at its lowest key. Hits that sound together (equal seq and
// rand in one run) become round robins: their surplus times the zone's key count is added to
// `note_counts["stacked"]`. `file_text` gives the sample file text of a hit.
std::vector<format::Zone> build_zones(const std::vector<std::reference_wrapper<const R>>& hits,
                                      const std::function<std::string(const R&)>& file_text,
                                      std::map<std::string, uint64_t>& note_counts);

}  // namespace dsp::sampled::sfz
