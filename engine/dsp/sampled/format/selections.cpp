/*
 * Answers queries over a list of articulations: which ones can be selected, which match a typed
 * text, and which zones and sample files they hold. One kind test, sustain or oneshot, decides
 * selectability throughout. Results are fresh copies in the order of the input, so they stay valid
 * when the manifest changes.
 */
#include "engine/dsp/sampled/format/selections.h"

#include "engine/util/utf8.h"

namespace dsp::sampled::format {

// Lowercases first, then keeps only letters and digits, so "Palm-Mute 2" and "palm mute 2" both
// become "palmmute2".
std::string fold(std::string_view text) {
  std::string out;
  for (char32_t c : utf8::code_points(utf8::lower(text)))
    if (utf8::is_alnum(c)) utf8::append(out, c);
  return out;
}

bool is_selectable(const Articulation& a) { return a.kind == "sustain" || a.kind == "oneshot"; }

std::vector<Articulation> selectable_articulations(const std::vector<Articulation>& arts) {
  std::vector<Articulation> out;
  for (const Articulation& a : arts)
    if (is_selectable(a)) out.push_back(a);
  return out;
}

// `q` must already be folded, since it is compared with folded ids and names as it stands.
// Matching by id works both ways: "palm" finds "palm_mute", and "palmmutelow" finds it too; a name
// only matches when it contains `q`.
std::vector<Articulation> loose_matches(const std::vector<Articulation>& arts, std::string_view q) {
  std::vector<Articulation> out;
  if (q.empty()) return out;
  for (const Articulation& a : arts) {
    if (!is_selectable(a)) continue;
    const std::string id = fold(a.id);
    if (id.find(q) != std::string::npos || fold(a.name).find(q) != std::string::npos ||
        q.find(id) != std::string_view::npos)
      out.push_back(a);
  }
  return out;
}

std::vector<std::string> listed_articulations(const std::vector<Articulation>& arts) {
  std::vector<std::string> out;
  for (const Articulation& a : arts)
    if (is_selectable(a) && a.mode != "stack") out.push_back(a.id);
  return out;
}

std::vector<Zone> selectable_zones(const std::vector<Articulation>& arts) {
  std::vector<Zone> out;
  for (const Articulation& a : arts)
    if (is_selectable(a)) out.insert(out.end(), a.zones.begin(), a.zones.end());
  return out;
}

// Covers every kind, noises and releases included. A file used by several samples appears once per
// use, and the outputs of one sample come in key order.
std::vector<std::string> sample_files(const std::vector<Articulation>& arts) {
  std::vector<std::string> out;
  for (const Articulation& a : arts)
    for (const Zone& z : a.zones)
      for (const Layer& l : z.layers)
        for (const Sample& s : l.rr)
          for (const auto& [output, file] : s.files) out.push_back(file);
  return out;
}

std::vector<std::string> articulation_ids(const std::vector<Articulation>& arts) {
  std::vector<std::string> out;
  for (const Articulation& a : arts) out.push_back(a.id);
  return out;
}

}  // namespace dsp::sampled::format
