#include "engine/dsp/ondril/fx/hall.h"

#include <algorithm>
#include <utility>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/ondril/fx/rack.h"

namespace dsp::ondril::fx {

void Hall::fill(const float* v) {
  const std::pair<std::string_view, double> pairs[6] = {{"size", v[0]},    {"damping", v[1]}, {"predelay_ms", v[2]},
                                                        {"low_cut", v[3]}, {"width", v[4]},   {"mix", 1.0}};
  ParamBuf::fill(buf_, pairs);
}

void Hall::prepare(uint32_t max_block, float sample_rate) {
  reverb_.prepare(max_block, sample_rate);
  // The reverb reads the rate when it is handed its values, and its own mix is 0.2 until it is
  // told otherwise: it gets the last values again (the defaults before any `configure`).
  fill(configured_.data());
  reverb_.set_params(buf_.map);
  set_ = false;
}

void Hall::reset() { reverb_.reset(); }

void Hall::configure(std::span<const float> p) {
  if (p.size() < kParams) common::broken_invariant("the hall reverb got fewer than its 6 parameters");
  if (set_ && std::equal(configured_.begin(), configured_.end(), p.begin())) return;
  std::copy_n(p.begin(), 5, configured_.begin());
  set_ = true;
  fill(p.data());
  reverb_.set_params(buf_.map);
  ++configurations_;
}

void Hall::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx& ctx) {
  if (p.size() < kParams) common::broken_invariant("the hall reverb got fewer than its 6 parameters");
  const float mix = p[5];
  const uint32_t n = uint32_t(std::min<size_t>(left.size(), kMaxChunk));
  if (right.size() < n) common::broken_invariant("the hall reverb's right channel is shorter than its left");
  float l[kMaxChunk], r[kMaxChunk];
  std::copy_n(left.data(), n, l);
  std::copy_n(right.data(), n, r);
  reverb_.process(l, r, n, ctx.block);
  // The reverb's 1e-20 offsets leave a residue near 1e-18 in a silent tail: written as 0.
  for (uint32_t i = 0; i < n; ++i) {
    left[i] = common::flush_output((1.0f - mix) * left[i] + mix * l[i]);
    right[i] = common::flush_output((1.0f - mix) * right[i] + mix * r[i]);
  }
}

}  // namespace dsp::ondril::fx
