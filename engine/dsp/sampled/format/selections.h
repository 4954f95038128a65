#pragma once
// The lists other parts of the engine take over an instrument's articulations: fresh copies in
// file order. Selectable articulations are those of kind "sustain" or "oneshot".
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/sampled/format/manifest.h"

namespace dsp::sampled::format {

// Lower-cased (Unicode, root locale) with only letters and digits kept: "Sus-Long 2" -> "suslong2".
std::string fold(std::string_view text);

bool is_selectable(const Articulation& a);

// The articulations of kind "sustain" or "oneshot".
std::vector<Articulation> selectable_articulations(const std::vector<Articulation>& arts);

// The selectable articulations loosely matching a folded query (the lookup by name when no id
// matches exactly): the query is not empty and lies in the folded id or the folded name, or the
// folded id lies in the query.
std::vector<Articulation> loose_matches(const std::vector<Articulation>& arts, std::string_view folded_query);

// The ids of the selectable articulations whose mode is not "stack" (the library listing).
std::vector<std::string> listed_articulations(const std::vector<Articulation>& arts);

// Every zone of the selectable articulations, articulation by articulation.
std::vector<Zone> selectable_zones(const std::vector<Articulation>& arts);

// Every file path of every sample: articulation, zone, layer and round robin in order, and the
// files of one sample in output-name order.
std::vector<std::string> sample_files(const std::vector<Articulation>& arts);

// The id of every articulation.
std::vector<std::string> articulation_ids(const std::vector<Articulation>& arts);

}  // namespace dsp::sampled::format
