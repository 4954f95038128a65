#pragma once
// The tube EQ's curve from its parameter map: the stepped frequencies and the four sections'
// gains and width, as the device designs them and its panel draws them.
#include <array>

#include "engine/dsp/biquad.h"
#include "engine/dsp/params.h"

namespace dsp::color::tubeeq {

struct Curve {
  float low_freq = 60.0f;        // Hz: 20, 30, 60 or 100
  float low_boost_db = 3.0f;     // low shelf boost at 1.6 x low_freq
  float low_cut_db = 2.0f;       // low cut shelf at 4 x low_freq, designed at -0.6 x this
  float high_freq = 10000.0f;    // Hz: 3k, 4k, 5k, 8k, 10k, 12k or 16k
  float high_boost_db = 2.0f;    // bell at high_freq
  float high_width = 0.6f;       // 0 sharp .. 1 broad
  float high_cut_freq = 20000.0f;  // Hz: 5k, 10k or 20k
  float high_cut_db = 0.0f;      // high shelf cut at high_cut_freq

  // A missing entry takes the row default; the three choices are rounded half away from zero
  // and limited to their steps, the width clamped to 0..1.
  static Curve from_params(const ParamMap& map);

  // The bell's Q for a width: 2.4 x 0.17^width (2.4 sharp, 0.408 broad).
  static float bell_q(float width);

  // One second-order section as it is designed at the sample rate.
  struct Section {
    FilterKind kind;
    float freq_hz, q, gain_db;
  };
  // The four sections in order: the low boost shelf, the low cut shelf, the high bell and the
  // high cut shelf.
  std::array<Section, 4> sections() const;
};

}  // namespace dsp::color::tubeeq
