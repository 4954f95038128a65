#pragma once
// The built-in starting curves of a rig's cabinet: a small model of six biquads per instrument,
// read on the 60-point grid.
//
//   std::vector<float> curve = kavori::cab::prior(false);   // guitar
#include <span>
#include <vector>

#include "engine/dsp/biquad.h"

namespace kavori::cab {

// One biquad of a cabinet model, designed at 96 kHz.
struct FilterRow {
  dsp::FilterKind kind = dsp::FilterKind::Peaking;
  float hz = 1000.0f;
  float q = 0.7f;
  float gain_db = 0.0f;
};

// The six rows of the guitar (or bass) cabinet model.
std::span<const FilterRow> model(bool bass);

// The summed magnitude response in dB of `rows` at `hz`; an empty list gives 0 dB.
float filters_db(std::span<const FilterRow> rows, float hz);

// The 60-point curve of the guitar (or bass) model, clamped to -60 .. +12 dB.
std::vector<float> prior(bool bass);

}  // namespace kavori::cab
