/*
 * Rebuilds the panel's cached view of the device state and picks the pad to show. `tb_derive`
 * returns early unless `stale` finds a change; otherwise it parses the state, finds the kit, then
 * derives load key, base values and solo flag in that order.
 */
#include "panels/tamblo/state.h"

#include <cmath>

#include "engine/dsp/tamblo/kit/effective.h"
#include "engine/dsp/tamblo/resolve.h"

namespace panels::tamblo {

namespace {

bool stale(const Derived& d, const model::Plugin& model, double rate, double now, uint64_t generation) {
  return model.state != d.text || std::fabs(d.rate - rate) >= 0.5 || now - d.at >= 3.0 || generation != d.generation;
}

}  // namespace

dsp::tamblo::PadValues pad_base(const Derived& d, uint8_t note) { return d.base.pad(note); }

dsp::tamblo::PadValues pad_effective(const Derived& d, uint8_t note) {
  return d.state.pad_over(note, pad_base(d, note));
}

void tb_derive(TambloUi& s, const model::Plugin& model, double rate, double now) {
  // Read before the rebuild, so an install that finishes during it still differs at the next call.
  const uint64_t generation = s.generation_of();
  Derived& d = s.derived;
  if (!stale(d, model, rate, now, generation)) return;
  d.state = dsp::tamblo::state::State::parse(model.state);
  // Cleared first, since a failed lookup or read below would otherwise leave the previous kit's
  // manifest.
  d.manifest.reset();
  // A kit.json that does not read leaves no manifest; the header and body say the kit is
  // missing, so the read error is not shown here.
  const std::optional<std::filesystem::path> dir = dsp::tamblo::resolve_dir(d.state);
  d.found = dir.has_value();
  if (dir)
    if (util::Result<tk::Manifest> m = tk::Manifest::read(*dir)) d.manifest = tk::effective(*m, d.state.samples);
  const std::optional<tk::LoadSpec> spec = dsp::tamblo::spec_for(d.state, rate);
  d.key = spec ? spec->key() : 0;
  d.any_solo = false;
  if (d.manifest) {
    // Set before the solo scan, because `pad_effective` reads `d.base`.
    d.base = dsp::tamblo::base(d.state, *d.manifest);
    for (const tk::PadDef& pad : d.manifest->pads)
      if (pad_effective(d, pad.note)[dsp::tamblo::pad_row::solo] > 0.5) {
        d.any_solo = true;
        break;
      }
  } else {
    d.base = dsp::tamblo::Base{};
  }
  // Recorded even when no kit was found, so an unchanged state retries after 3 seconds, not at
  // each call.
  d.text = model.state;
  d.rate = rate;
  d.at = now;
  d.generation = generation;
}

uint8_t select_pad(const std::vector<tk::PadDef>& pads, std::optional<uint8_t> selected) {
  bool has36 = false;
  for (const tk::PadDef& p : pads) {
    if (selected && p.note == *selected) return *selected;
    has36 = has36 || p.note == 36;
  }
  // The empty list returns here, which keeps `front()` below valid.
  if (pads.empty() || has36) return 36;
  return pads.front().note;
}

}  // namespace panels::tamblo
