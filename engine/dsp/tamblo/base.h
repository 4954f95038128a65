#pragma once
// The kit's values for one device state before the user's own settings: every pad's values from
// kit.json, the kit's mic mix, then the selected produced mix (its pad selectors, mics and kit
// bus values); and the relation between the device's kit-level parameters and that mix.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/params.h"
#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/dsp/tamblo/state/state.h"

namespace dsp::tamblo {

struct Base {
  std::optional<std::string> mix;        // the selected mix as the kit spells it
  std::map<uint8_t, PadValues> pads;     // one entry per pad of the kit
  std::map<std::string, MicValues> mics;  // mics named by the kit's mix or the selected mix
  std::map<std::string, double> bus;     // the selected mix's kit bus values, as given
  bool raw = false;

  // The note's values, else the default pad values.
  PadValues pad(uint8_t note) const;
  // The mic's values (exact name), else all zeros.
  MicValues mic(std::string_view name) const;
  // Kit row `index` given the device's parameter map: with a bus value b (not raw), the map's
  // value (else the default d) plus b - d, clamped; otherwise the map's value as it is.
  double param(const ParamMap& values, size_t index) const;
  // The parameter value that makes `param` give `value`, clamped to the row.
  double user_for(size_t index, double value) const;
};

// The mix the state selects: none in raw mode; the first mix whose name equals the state's
// (ASCII letter case ignored), else the kit's first; none when the kit has no mixes.
const kit::MixDef* selected_mix(const state::State& state, const kit::Manifest& kit);

Base base(const state::State& state, const kit::Manifest& kit);

}  // namespace dsp::tamblo
