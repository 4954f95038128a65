#include "engine/dsp/more/chorus.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/more/chorus_lines.h"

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
  float phase = phase_;
  float peak = 0.0f;
  ChorusRun run;
  run.line[0] = line_[0].data();
  run.line[1] = line_[1].data();
  run.n = n;
  run.w = pos_;
  run.longest = longest;
  run.sample_rate = sr;
  run.depth = depth_;
  run.feedback = feedback_;
  // Per chunk: the glides, the modulators' phases and sines first, then both lines over the
  // chunk, then the mix.
  constexpr uint32_t kChunk = 256;
  float base[kChunk], mix[kChunk], sine[2][kChunk], wet[2][kChunk];
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const uint32_t m = std::min(kChunk, frames - at);
    delay_.ticks(base, m);
    mix_.ticks(mix, m);
    if (increment >= 0.0f && increment < 1.0f) {
      // phase + increment lies in [0, 2): less its floor is one exact subtraction of 1 at most.
      for (uint32_t i = 0; i < m; ++i) {
        sine[0][i] = std::sin(kTwoPi * phase);
        sine[1][i] = std::sin(kTwoPi * (phase + 0.25f));
        phase += increment;
        phase = phase >= 1.0f ? phase - 1.0f : phase;
      }
    } else {
      for (uint32_t i = 0; i < m; ++i) {
        sine[0][i] = std::sin(kTwoPi * phase);
        sine[1][i] = std::sin(kTwoPi * (phase + 0.25f));
        phase += increment;
        phase -= std::floor(phase);
        if (phase >= 1.0f) phase = 0.0f;  // a tiny negative phase rounds to 1 above
      }
    }
    float* l = left + at;
    float* r = right + at;
    chorus_lines(run, base, sine[0], sine[1], l, r, wet[0], wet[1], m);
    for (uint32_t i = 0; i < m; ++i) {
      const float dry_gain = 1.0f - 0.5f * mix[i];
      l[i] = mix[i] * wet[0][i] + dry_gain * l[i];
      r[i] = mix[i] * wet[1][i] + dry_gain * r[i];
    }
    peak = std::max(peak, common::abs_max2(l, r, m));
  }
  pos_ = run.w;
  phase_ = phase;
  auto& t = *traces_.tap();
  t.store(chorus_meter::kPhase, phase);
  t.store(chorus_meter::kPeak, peak);
}

}  // namespace dsp::more
