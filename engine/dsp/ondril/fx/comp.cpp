/*
 * Runs one of two compressors on a chunk, chosen by the mode on each call. Configuring passes on
 * the five one-band values only when they differ from the last set; running reads the remaining
 * rows directly. The one-band path works on copies, so the dry input is still there for the mix.
 */
#include "engine/dsp/ondril/fx/comp.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/ondril/fx/rack.h"

namespace dsp::ondril::fx {

// The inner mix stays at 1 because run blends dry and wet itself.
void Comp::fill(const float* v) {
  const std::pair<std::string_view, double> pairs[7] = {
      {"threshold_db", v[0]}, {"ratio", v[1]}, {"attack_ms", v[2]}, {"release_ms", v[3]},
      {"makeup_db", v[4]},    {"knee_db", 6.0}, {"mix", 1.0}};
  ParamBuf::fill(buf_, pairs);
}

void Comp::prepare(uint32_t max_block, float sample_rate) {
  comp_.prepare(max_block, sample_rate);
  ott_.set(sample_rate);
  // The compressor reads the rate when it is handed its values: it gets the last values again
  // (the defaults before any `configure`).
  fill(configured_.data());
  comp_.set_params(buf_.map);
  set_ = false;
}

void Comp::reset() {
  comp_.reset();
  ott_.reset();
}

void Comp::configure(std::span<const float> p) {
  if (p.size() < kParams) common::broken_invariant("the rack compressor got fewer than its 8 parameters");
  // Skips mode and amount; the five values from threshold to make-up follow.
  const float* five = p.data() + 2;
  if (set_ && std::equal(configured_.begin(), configured_.end(), five)) return;
  std::copy_n(five, 5, configured_.begin());
  set_ = true;
  fill(five);
  comp_.set_params(buf_.map);
  ++configurations_;
}

void Comp::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx& ctx) {
  if (p.size() < kParams) common::broken_invariant("the rack compressor got fewer than its 8 parameters");
  const float mix = p[7];
  if (p[0] >= 0.5f) {
    // Make-up goes from dB to a linear factor here: 6 dB becomes about 2.
    ott_.process(left, right, p[1], p[4], p[5], std::pow(10.0f, p[6] / 20.0f), mix);
    return;
  }
  const uint32_t n = uint32_t(std::min<size_t>(left.size(), kMaxChunk));
  if (right.size() < n) common::broken_invariant("the rack compressor's right channel is shorter than its left");
  float l[kMaxChunk], r[kMaxChunk];
  std::copy_n(left.data(), n, l);
  std::copy_n(right.data(), n, r);
  comp_.process(l, r, n, ctx.block);
  for (uint32_t i = 0; i < n; ++i) {
    left[i] += mix * (l[i] - left[i]);
    right[i] += mix * (r[i] - right[i]);
  }
}

}  // namespace dsp::ondril::fx
