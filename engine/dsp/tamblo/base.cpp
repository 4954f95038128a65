/*
 * Stacks a kit's values for one device state, from general to specific: the pads' own settings and
 * the mic mix first, then the selected mix over them. Each layer writes just the settings it
 * names, so the rest show through from below. The finished Base answers lookups and shifts
 * kit-level parameters by the mix's bus values, in both directions; raw mode leaves out the mix
 * and the shift.
 */
#include "engine/dsp/tamblo/base.h"

#include <string>
#include <vector>

#include "engine/dsp/tamblo/pad_keys.h"
#include "engine/dsp/tamblo/state/field.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo {

namespace {

// Stores the settings that name a pad row, each clamped to its row.
void apply_settings(PadValues& values, const kit::Settings& settings) {
  for (const auto& [key, v] : settings)
    if (std::optional<size_t> row = state::field(key)) values[*row] = clamp_to(PAD_PARAMS[*row], v);
}

// Copies a mic's "level_db", "pan" and "mute" as they are.
void apply_mic(MicValues& values, const kit::Settings& settings) {
  for (size_t i = 0; i < kMicRows; ++i)
    if (auto it = settings.find(std::string(MIC_PARAMS[i].name)); it != settings.end()) values[i] = it->second;
}

void apply_to(Base& b, uint8_t note, const kit::Settings& settings) {
  auto it = b.pads.try_emplace(note).first;  // a note without an entry starts from the defaults
  apply_settings(it->second, settings);
}

}  // namespace

PadValues Base::pad(uint8_t note) const {
  auto it = pads.find(note);
  return it == pads.end() ? PadValues{} : it->second;
}

MicValues Base::mic(std::string_view name) const {
  auto it = mics.find(std::string(name));
  return it == mics.end() ? MicValues{} : it->second;
}

double Base::param(const ParamMap& values, size_t index) const {
  const ParamSpec& r = kit_row(index);
  const double v = param_or(values, r.name, r.def);
  auto b = bus.find(std::string(r.name));
  // The user's offset from the default is added to the bus value: default 0, bus 3 and user -2
  // give 1, and a parameter left at its default gives the bus value itself, within the row's
  // range.
  if (b != bus.end() && !raw) return clamp_to(r, v + b->second - r.def);
  return v;
}

double Base::user_for(size_t index, double value) const {
  const ParamSpec& r = kit_row(index);
  auto b = bus.find(std::string(r.name));
  // Undoes the shift in param: with the same numbers, 1 goes back to -2. Where the clamp cuts in,
  // param may not reach the wanted value.
  if (b != bus.end() && !raw) return clamp_to(r, value - b->second + r.def);
  return clamp_to(r, value);
}

const kit::MixDef* selected_mix(const state::State& state, const kit::Manifest& kit) {
  if (state.raw || kit.mixes.empty()) return nullptr;
  if (state.mix)
    for (const kit::MixDef& m : kit.mixes)
      if (util::eq_ignore_ascii_case(m.name, *state.mix)) return &m;
  return &kit.mixes.front();
}

Base base(const state::State& state, const kit::Manifest& kit) {
  Base b;
  for (const kit::PadDef& p : kit.pads) {
    PadValues values;
    apply_settings(values, p.settings);
    b.pads[p.note] = values;
  }
  for (const auto& [mic, settings] : kit.mix) apply_mic(b.mics[mic], settings);

  if (const kit::MixDef* mix = selected_mix(state, kit)) {
    b.mix = mix->name;
    auto key_of = [](const std::string& k) { return utf8::lower(utf8::trim(k)); };
    // Three passes, so that a single pad beats its group and a group beats "all", whatever order
    // the mix lists them in.
    for (const auto& [key, settings] : mix->pads)
      if (key_of(key) == "all")
        for (const kit::PadDef& p : kit.pads) apply_to(b, p.note, settings);
    for (const auto& [key, settings] : mix->pads) {
      const std::string k = key_of(key);
      if (k.rfind("group:", 0) != 0) continue;
      // A view into k, so k has to outlive the loop below.
      const std::string_view group = std::string_view(k).substr(6);
      for (const kit::PadDef& p : kit.pads)
        if (util::eq_ignore_ascii_case(p.group, group)) apply_to(b, p.note, settings);
    }
    for (const auto& [key, settings] : mix->pads) {
      const std::string k = key_of(key);
      if (k == "all" || k.rfind("group:", 0) == 0) continue;
      // A selector that pad_note cannot resolve is passed over.
      if (std::optional<uint8_t> note = pad_note(kit, k)) apply_to(b, *note, settings);
    }
    for (const auto& [mic, settings] : mix->mics) apply_mic(b.mics[mic], settings);
    b.bus = mix->bus;
  }
  b.raw = state.raw;
  return b;
}

}  // namespace dsp::tamblo
