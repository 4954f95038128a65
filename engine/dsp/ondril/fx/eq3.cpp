/*
 * Filters each channel in place through three biquads in series, redesigning them only when a
 * parameter differs from the last design's. `run` keeps those values in `design_`, and `prepare`
 * invalidates them because the coefficients also depend on the sample rate. Filter states carry
 * over between calls until `reset` clears them.
 */
#include "engine/dsp/ondril/fx/eq3.h"

#include <algorithm>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/flush.h"

namespace dsp::ondril::fx {

void Eq3::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  designed_ = false;
}

void Eq3::reset() {
  for (auto& ch : bands_)
    for (Biquad& b : ch) b.clear();
}

void Eq3::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (p.size() < kParams) common::broken_invariant("the rack EQ got fewer than its 7 parameters");
  const size_t n = left.size();
  if (right.size() < n) common::broken_invariant("the rack EQ's right channel is shorter than its left");
  if (!designed_ || !std::equal(design_.begin(), design_.end(), p.begin())) {
    std::copy_n(p.begin(), kParams, design_.begin());
    designed_ = true;
    ++designs_;
    for (auto& ch : bands_) {
      ch[0].set(FilterKind::LowShelf, sample_rate_, p[0], 0.707f, p[1]);
      ch[1].set(FilterKind::Peaking, sample_rate_, p[2], p[4], p[3]);
      ch[2].set(FilterKind::HighShelf, sample_rate_, p[5], 0.707f, p[6]);
    }
  }
  const std::span<float> chans[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    // The loop works on a local copy, so the sections must be stored back after it or the filters
    // would lose their memory between calls.
    std::array<Biquad, 3> b = bands_[c];
    float* x = chans[c].data();
    for (size_t i = 0; i < n; ++i) x[i] = b[2].tick(b[1].tick(b[0].tick(x[i])));
    for (Biquad& s : b) {
      s.s1 = common::flush(s.s1);
      s.s2 = common::flush(s.s2);
    }
    bands_[c] = b;
  }
}

}  // namespace dsp::ondril::fx
