#pragma once
// The summed magnitude response of a few filter sections along a logarithmic frequency axis,
// for the filter curves the dynamics panels draw (sidechain filters, splits, tone stages).
#include <span>
#include <vector>

#include "engine/dsp/biquad.h"
#include "panels/kitx/freq_axis.h"

namespace fx::dynamics {

struct FilterRow {
  dsp::FilterKind kind = dsp::FilterKind::Peaking;
  float freq_hz = 1000.0f;
  float q = 0.707f;
  float gain_db = 0.0f;
};

// One value per x position: the sum in dB of the sections designed from the rows at `sample_rate`,
// at the frequency the axis puts at that x (evaluated at no more than 0.49 × the sample rate).
// No rows: 0 dB everywhere.
std::vector<float> filters_db(std::span<const FilterRow> rows, std::span<const float> xs, const kitx::FreqAxis& axis,
                              float sample_rate);

// The level in dB of one section at `freq_hz` (taken at no more than 0.49 × the sample rate):
// 10 log10 of the squared magnitude, the denominator and the ratio each floored at 1e-20.
double section_db(const dsp::Biquad& b, double freq_hz, double sample_rate);

}  // namespace fx::dynamics
