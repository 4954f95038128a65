/*
 * Turns a kit folder's JSON into a manifest, fills its gaps and puts pads and layers in order, so
 * that a manifest from `read` has at most one pad per note. Failures come back as text naming the
 * path.
 */
#include "engine/dsp/tamblo/kit/manifest.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/json/writer.h"
#include "engine/util/file_io.h"
#include "engine/util/paths.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::kit {

namespace {

constexpr size_t kMaxMics = 8;

}  // namespace

std::vector<std::string> main_mic() { return {"main"}; }
std::string replace() { return "replace"; }

util::Result<Manifest> Manifest::read(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "kit.json";
  const std::string shown = util::lossy_utf8(path);
  auto text = util::read_text_file(path, kMaxManifestBytes);
  if (!text) return util::err(fmt::format("cannot read {}: {}", shown, text.error()));
  json::Result<Manifest> parsed = json::read<Manifest>(*text);
  if (!parsed) return util::err(fmt::format("{} is not a valid kit: {}", shown, parsed.error().text()));
  Manifest m = std::move(parsed).value();
  // The id comes first, since an empty name falls back to it.
  if (m.id.empty()) m.id = util::last_normal_name(folder);
  if (m.name.empty()) m.name = m.id;
  if (m.mics.empty()) m.mics = main_mic();
  if (m.mics.size() > kMaxMics) m.mics.resize(kMaxMics);
  m.normalise();
  return m;
}

void Manifest::normalise() {
  std::erase_if(pads, [](const PadDef& p) { return p.note > 127; });
  std::stable_sort(pads.begin(), pads.end(), [](const PadDef& a, const PadDef& b) { return a.note < b.note; });
  // `unique` drops only neighbours, hence the sort; as that is stable, notes 38, 36, 38 leave 36
  // and the first 38 of the file.
  pads.erase(std::unique(pads.begin(), pads.end(), [](const PadDef& a, const PadDef& b) { return a.note == b.note; }),
             pads.end());
  for (PadDef& p : pads) {
    for (LayerDef& l : p.layers) {
      for (uint8_t& v : l.vel) v = std::clamp<uint8_t>(v, 1, 127);
      // Swapped after clamping: 100, 0 becomes 100, 1 and then 1, 100. The layer sort below relies
      // on the low bound being first.
      if (l.vel[1] < l.vel[0]) std::swap(l.vel[0], l.vel[1]);
    }
    // A pad that loses all its layers here stays in the list.
    std::erase_if(p.layers, [](const LayerDef& l) { return l.rr.empty(); });
    std::stable_sort(p.layers.begin(), p.layers.end(),
                     [](const LayerDef& a, const LayerDef& b) { return a.vel[0] < b.vel[0]; });
    if (p.name.empty()) p.name = fmt::format("Pad {}", p.note);
  }
}

// The pointer is into `pads`, so it holds only until that vector changes.
const PadDef* Manifest::pad(uint8_t note) const {
  for (const PadDef& p : pads)
    if (p.note == note) return &p;
  return nullptr;
}

std::string write_pretty(const Manifest& m) { return json::write_pretty(m); }

}  // namespace dsp::tamblo::kit
