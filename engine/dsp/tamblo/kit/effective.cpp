/*
 * Applies the user's sample assignments to a copy of a kit's manifest. They run in list order,
 * each on the result of the one before, so a later one can add to a pad that an earlier one
 * created. Each finds or creates the pad of its note, then places its file there as the mode says;
 * normalise runs once, after the last.
 */
#include "engine/dsp/tamblo/kit/effective.h"

#include <algorithm>

#include "engine/util/utf8.h"

namespace dsp::tamblo::kit {

namespace {

// Velocities start at 1 because a MIDI note-on with velocity 0 means note-off.
LayerDef full_layer(const RrDef& rr) { return LayerDef{{1, 127}, {rr}}; }

uint8_t clamp_velocity(uint8_t v) { return std::clamp<uint8_t>(v, 1, 127); }

// "add_layer": the new range takes its velocities from every layer it overlaps, which keep only
// the parts outside it.
void add_layer(PadDef& pad, const Assign& a, const RrDef& rr) {
  uint8_t low = 100, high = 127;
  if (a.vel) {
    low = clamp_velocity((*a.vel)[0]);
    high = clamp_velocity((*a.vel)[1]);
    if (high < low) std::swap(low, high);
  }
  std::vector<LayerDef> kept;
  for (const LayerDef& l : pad.layers) {
    const uint8_t lo = l.vel[0], hi = l.vel[1];
    if (hi < low || high < lo) {
      kept.push_back(l);
      continue;
    }
    // A layer of 1..127 cut by a new 60..90 leaves 1..59 and 91..127, both with the old round
    // robins; a layer wholly inside the new range disappears.
    if (lo < low) kept.push_back(LayerDef{{lo, uint8_t(low - 1)}, l.rr});
    if (high < hi) kept.push_back(LayerDef{{uint8_t(high + 1), hi}, l.rr});
  }
  kept.push_back(LayerDef{{low, high}, {rr}});
  std::stable_sort(kept.begin(), kept.end(), [](const LayerDef& x, const LayerDef& y) { return x.vel[0] < y.vel[0]; });
  pad.layers = std::move(kept);
}

void apply(Manifest& kit, const Assign& a) {
  // The mic named byte for byte, else the kit's first (a kit without mics, which reading never
  // gives, takes "main").
  std::string mic = kit.mics.empty() ? main_mic().front() : kit.mics.front();
  if (a.mic && std::find(kit.mics.begin(), kit.mics.end(), *a.mic) != kit.mics.end()) mic = *a.mic;
  const RrDef rr{{{mic, a.file}}, 0.0f};
  const std::string stem = file_stem(a.file);

  auto find = [&] {
    return std::find_if(kit.pads.begin(), kit.pads.end(), [&](const PadDef& p) { return p.note == a.note; });
  };
  auto it = find();
  if (it == kit.pads.end()) {
    PadDef pad;
    pad.note = a.note;
    pad.name = a.name ? *a.name : stem;
    pad.group = "perc";
    kit.pads.push_back(std::move(pad));
    std::stable_sort(kit.pads.begin(), kit.pads.end(),
                     [](const PadDef& x, const PadDef& y) { return x.note < y.note; });
    // Looked up again because the insertion and the sort invalidate or move what the iterator
    // pointed to.
    it = find();
  }
  PadDef& pad = *it;
  if (a.name) pad.name = *a.name;
  const uint64_t count = pad.layers.size();
  // Without a layer index the last layer is meant: index 2 of 3.
  const uint64_t index = a.layer ? *a.layer : (count > 0 ? count - 1 : 0);

  if (a.mode == "rr" || a.mode == "layer") {
    if (index < count) {
      auto& list = pad.layers[size_t(index)].rr;
      // "layer" swaps the samples but keeps the velocity range; "rr" adds one more round robin.
      if (a.mode == "layer") list.clear();
      list.push_back(rr);
    } else {
      // Reached for an index past the end and for a new pad, which has no layers yet.
      pad.layers = {full_layer(rr)};
    }
  } else if (a.mode == "add_layer") {
    add_layer(pad, a, rr);
  } else {
    // Any other mode text replaces the whole pad too.
    pad.layers = {full_layer(rr)};
    if (!a.name) pad.name = stem;
  }
}

}  // namespace

std::string file_stem(std::string_view file) {
  // The last component that is not empty or ".".
  std::string_view name;
  size_t at = 0;
  while (at <= file.size()) {
    const size_t slash = file.find('/', at);
    const std::string_view part = file.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (!part.empty() && part != ".") name = part;
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  // A path that ends in ".." names no file; neither does one without any component.
  if (name.empty() || name == "..") return "Sample";
  const size_t dot = name.rfind('.');
  // "kicks/Deep.01.wav" gives "Deep.01"; a leading dot is kept, so ".wav" stays whole.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return utf8::lossy_utf8(name);
}

Manifest effective(const Manifest& kit, const std::vector<Assign>& assigns) {
  Manifest out = kit;
  for (const Assign& a : assigns) apply(out, a);
  out.normalise();
  return out;
}

}  // namespace dsp::tamblo::kit
