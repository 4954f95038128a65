/*
 * Builds fresh settings from its four rows on every run and hands them, with both channels, to the
 * voice filter, which is the only state kept between runs.
 */
#include "engine/dsp/ondril/fx/rack_filter.h"

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/ondril/fx/choice.h"

namespace dsp::ondril::fx {

uint32_t RackFilter::mode_of(float type) {
  // This order defines the type row's numbering: 2.7 truncates to 2 and picks the band-pass.
  static constexpr uint32_t kModes[4] = {filter::lp12, filter::hp12, filter::bp, filter::notch};
  return kModes[choice(type, 3)];
}

void RackFilter::prepare(uint32_t, float sample_rate) { filter_.prepare(sample_rate); }

void RackFilter::reset() { filter_.reset(); }

void RackFilter::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (p.size() < kParams) common::broken_invariant("the rack filter got fewer than its 4 parameters");
  filter::Settings s;
  s.mode = mode_of(p[0]);
  s.cutoff = p[1];
  s.res = p[2];
  s.drive = 0.0f;
  s.morph = 0.0f;
  s.mix = p[3];
  filter_.process(s, left, right);
}

}  // namespace dsp::ondril::fx
