#pragma once
// The two playing profiles a player owns, in a fixed pair: 0 generic, 1 fretted.
#include <cstddef>

#include "engine/dsp/sampled/profile/fretted/fretted.h"
#include "engine/dsp/sampled/profile/generic.h"

namespace dsp::sampled::profile {

struct Profiles {
  Generic generic;
  Fretted fretted;  // cleared, as after reset

  Profile& at(size_t index) noexcept {
    if (index == 1) return fretted;
    return generic;
  }
  void reset() noexcept {
    generic.reset();
    fretted.reset();
  }
};

}  // namespace dsp::sampled::profile
