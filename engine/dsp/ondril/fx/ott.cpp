/*
 * Splits both channels into three bands, follows each band's level in dB and recombines the bands
 * with a gain taken from that level. `OttUnit` converts the parameter row and calls
 * `Ott::process`, which runs the splits, the envelopes and `gain_db` for every frame. `set` must
 * run before processing, since it designs the filters. Section states and envelopes persist
 * between calls until `reset`.
 */
#include "engine/dsp/ondril/fx/ott.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/flush.h"

namespace dsp::ondril::fx {

namespace {

constexpr float kBandScale[3] = {3.0f, 1.0f, 0.4f};  // low slower, high faster

// Gives the share of the old envelope kept per frame. The 0.01 ms floor keeps the divisor above
// zero when a time of 0 is passed; 10 ms scaled by 3 at 48000 Hz is 1440 frames.
float coefficient(float ms, float k, float sample_rate) {
  return std::exp(-1.0f / (std::max(ms * k, 0.01f) * 0.001f * sample_rate));
}

}  // namespace

float Ott::gain_db(float level, float amount) {
  // At -50 dB the lift is 16 * 0.6 = 9.6 dB. At -70 dB it would be 21.6, is capped at 18 and
  // halved by the fade to 9 dB.
  const float lift = std::min(std::max(-34.0f - level, 0.0f) * 0.6f, 18.0f) *
                     std::min(std::max((level + 80.0f) / 20.0f, 0.0f), 1.0f);
  // A level of -4 dB is 12 dB over the threshold and is pushed down by 9 dB.
  const float push = std::max(level + 16.0f, 0.0f) * -0.75f;
  return amount * (lift + push);
}

void Ott::set(float sample_rate) {
  sample_rate_ = sample_rate;
  for (auto& ch : split_) {
    for (int j = 0; j < 2; ++j) {
      // Each filter is a pair of identical Butterworth sections in series, which together form one
      // fourth-order Linkwitz-Riley slope.
      ch[j].set(FilterKind::LowPass, sample_rate, 120.0f, 0.707f, 0.0f);
      ch[2 + j].set(FilterKind::HighPass, sample_rate, 120.0f, 0.707f, 0.0f);
      ch[4 + j].set(FilterKind::LowPass, sample_rate, 2500.0f, 0.707f, 0.0f);
      ch[6 + j].set(FilterKind::HighPass, sample_rate, 2500.0f, 0.707f, 0.0f);
    }
  }
}

void Ott::reset() {
  for (auto& ch : split_)
    for (Biquad& b : ch) b.clear();
  // At the floor level the lift has faded to zero, so the bands start from a gain of 0 dB after a
  // reset.
  env_.fill(kFloorDb);
}

void Ott::process(std::span<float> left, std::span<float> right, float amount, float attack_ms, float release_ms,
                  float makeup, float mix) {
  const size_t n = left.size();
  if (right.size() < n) common::broken_invariant("the squash's right channel is shorter than its left");
  float att[3], rel[3];
  for (int b = 0; b < 3; ++b) {
    att[b] = coefficient(attack_ms, kBandScale[b], sample_rate_);
    rel[b] = coefficient(release_ms, kBandScale[b], sample_rate_);
  }
  std::array<Biquad, 8> l = split_[0], r = split_[1];
  std::array<float, 3> env = env_;
  for (size_t i = 0; i < n; ++i) {
    const float xl = left[i], xr = right[i];
    float band[2][3];
    {
      const float low = l[1].tick(l[0].tick(xl)), rest = l[3].tick(l[2].tick(xl));
      band[0][0] = low;
      band[0][1] = l[5].tick(l[4].tick(rest));
      band[0][2] = l[7].tick(l[6].tick(rest));
    }
    {
      const float low = r[1].tick(r[0].tick(xr)), rest = r[3].tick(r[2].tick(xr));
      band[1][0] = low;
      band[1][1] = r[5].tick(r[4].tick(rest));
      band[1][2] = r[7].tick(r[6].tick(rest));
    }
    float g[3];
    for (int b = 0; b < 3; ++b) {
      // The louder channel sets the level for both, so one gain serves the pair and the stereo
      // balance holds. The 1e-9 floor (-180 dB) keeps the logarithm finite on silence.
      const float level = 20.0f * std::log10(std::max(std::max(std::fabs(band[0][b]), std::fabs(band[1][b])), 1e-9f));
      env[b] = level + (env[b] - level) * (level > env[b] ? att[b] : rel[b]);
      g[b] = std::pow(10.0f, gain_db(env[b], amount) / 20.0f);
    }
    const float yl = makeup * (g[0] * band[0][0] + g[1] * band[0][1] + g[2] * band[0][2]);
    const float yr = makeup * (g[0] * band[1][0] + g[1] * band[1][1] + g[2] * band[1][2]);
    left[i] = xl + mix * (yl - xl);
    right[i] = xr + mix * (yr - xr);
  }
  for (auto* ch : {&l, &r})
    for (Biquad& b : *ch) {
      b.s1 = common::flush(b.s1);
      b.s2 = common::flush(b.s2);
    }
  for (float& e : env) e = common::flush(e);
  split_[0] = l;
  split_[1] = r;
  env_ = env;
}

void OttUnit::prepare(uint32_t, float sample_rate) { ott_.set(sample_rate); }

void OttUnit::reset() { ott_.reset(); }

void OttUnit::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (p.size() < kParams) common::broken_invariant("the squash unit got fewer than its 5 parameters");
  // Kept for `meters`, which evaluates the curve again outside the audio loop.
  amount_ = p[0];
  ott_.process(left, right, p[0], p[1], p[2], std::pow(10.0f, p[3] / 20.0f), p[4]);
}

void OttUnit::meters(std::array<float, 8>& out) const {
  const auto& e = ott_.envelopes();
  for (int b = 0; b < 3; ++b) {
    out[size_t(b)] = e[size_t(b)];
    out[size_t(3 + b)] = Ott::gain_db(e[size_t(b)], amount_);
  }
}

}  // namespace dsp::ondril::fx
