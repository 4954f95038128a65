#include "engine/dsp/more/chorus.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/one_pole.h"

namespace dsp::more {

namespace {
constexpr float kGlideSeconds = 0.02f;
constexpr float kTwoPi = 6.2831855f;
}  // namespace

Chorus::Chorus() {
  delay_.value = delay_.target = 12.0f;
  mix_.value = mix_.target = 0.4f;
  delay_.step = mix_.step = common::Smoother::step_for(kGlideSeconds, sample_rate_);
}

void Chorus::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  const float n = sample_rate * 0.1f;
  const uint32_t size = n >= 1.0f ? uint32_t(n) : 0u;
  for (auto& line : line_) line.assign(size, 0.0f);
  pos_ = 0;
  delay_.step = mix_.step = common::Smoother::step_for(kGlideSeconds, sample_rate);
  glides_placed_ = false;
  traces_.prepare(sample_rate);
}

void Chorus::set_params(const ParamMap& map) {
  const auto& R = kChorusParams;
  rate_ = float(param_or(map, R[0].name, 0.8));
  depth_ = float(param_or(map, R[1].name, 3.0));
  delay_.target = float(param_or(map, R[2].name, 12.0));
  feedback_ = float(param_or(map, R[3].name, 0.0));
  mix_.target = float(param_or(map, R[4].name, 0.4));
  if (!glides_placed_) {
    delay_.jump();
    mix_.jump();
    glides_placed_ = true;
  }
}

void Chorus::reset() {
  for (auto& line : line_) std::fill(line.begin(), line.end(), 0.0f);
  delay_.jump();
  mix_.jump();
}

void Chorus::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  const uint32_t n = uint32_t(line_[0].size());
  if (n == 0) return;
  common::ScopedFlushDenormals no_denormals;
  const float sr = sample_rate_;
  const float increment = rate_ / sr;
  // Lines of fewer than two samples (rates below 20 Hz) cannot hold any delay; N - 2 would wrap
  // around as an unsigned number, so the longest delay is 0 there.
  const float longest = n >= 2 ? float(n - 2) : 0.0f;
  const float fn = float(n);
  const float depth = depth_, feedback = feedback_;
  float* line[2] = {line_[0].data(), line_[1].data()};
  float phase = phase_;
  float peak = 0.0f;
  uint32_t w = pos_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float base = delay_.tick();
    const float mix = mix_.tick();
    const float dry_gain = 1.0f - 0.5f * mix;
    const float ms[2] = {base + depth * std::sin(kTwoPi * phase), base + depth * std::sin(kTwoPi * (phase + 0.25f))};
    float wet[2];
    for (int c = 0; c < 2; ++c) {
      const float d = std::min(std::max(ms[c], 0.5f) * 0.001f * sr, longest);
      // fn + w - d lies in (0, 2 fn), so fmod by fn is one exact subtraction (of two values
      // within a factor of two) where it reaches fn.
      const float x = fn + float(w) - d;
      const float p = x >= fn ? x - fn : x;
      // p lies in [0, n); the guard only matters if rounding ever gave n itself.
      uint32_t idx = uint32_t(p);
      if (idx >= n) idx = n - 1;
      const float f = p - float(idx);
      const uint32_t next = idx + 1 == n ? 0 : idx + 1;
      wet[c] = (1.0f - f) * line[c][idx] + f * line[c][next];
    }
    const float xl = left[i], xr = right[i];
    line[0][w] = xl + feedback * wet[0];
    line[1][w] = xr + feedback * wet[1];
    const float ol = mix * wet[0] + dry_gain * xl;
    const float orr = mix * wet[1] + dry_gain * xr;
    left[i] = ol;
    right[i] = orr;
    w = w + 1 == n ? 0 : w + 1;
    phase += increment;
    phase -= std::floor(phase);
    if (phase >= 1.0f) phase = 0.0f;  // a tiny negative phase rounds to 1 above
    peak = std::max({peak, std::fabs(ol), std::fabs(orr)});
  }
  pos_ = w;
  phase_ = phase;
  auto& t = *traces_.tap();
  t.store(chorus_meter::kPhase, phase);
  t.store(chorus_meter::kPeak, peak);
}

}  // namespace dsp::more
