#include "engine/dsp/more/transient.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/common/param_read.h"

namespace dsp::more {

namespace {
// A fast envelope 9 dB or more above the slow one is a full hit; a sustain envelope 9 dB or more
// above the fast one a full tail.
constexpr float kFullShareDb = 9.0f;
}  // namespace

Transient::Transient() { traces_.set_signed(2); }

void Transient::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  traces_.prepare(sample_rate);
}

void Transient::set_params(const ParamMap& map) {
  attack_db_ = static_cast<float>(param_or(map, kTransientParams[0].name, 0.0));
  sustain_db_ = static_cast<float>(param_or(map, kTransientParams[1].name, 0.0));
}

void Transient::reset() {
  fast_.value = slow_.value = sustain_.value = 0.0f;
  gain_db_ = 0.0f;
}

void Transient::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  process(left, right, frames);
}

void Transient::process(float* left, float* right, uint32_t frames) {
  common::ScopedFlushDenormals no_denormals;
  const float sr = sample_rate_;
  const float fast_rise = common::lag_coef_s(0.0003f, sr);
  const float slow_rise = common::lag_coef_s(0.018f, sr);
  const float fall = common::lag_coef_s(0.06f, sr);
  const float sustain_fall = common::lag_coef_s(0.45f, sr);
  const float smooth = common::lag_coef_s(0.002f, sr);
  fast_.attack = fast_rise;
  fast_.release = fall;
  slow_.attack = slow_rise;
  slow_.release = fall;
  sustain_.attack = fast_rise;
  sustain_.release = sustain_fall;
  const float attack_db = attack_db_, sustain_db = sustain_db_;
  float gain_db = gain_db_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float x = std::max(std::fabs(left[i]), std::fabs(right[i]));
    const float lf = common::amp_to_db(fast_.run(x));
    const float ls = common::amp_to_db(slow_.run(x));
    const float lu = common::amp_to_db(sustain_.run(x));
    const float attack_share = std::clamp((lf - ls) / kFullShareDb, 0.0f, 1.0f);
    const float sustain_share = std::clamp((lu - lf) / kFullShareDb, 0.0f, 1.0f);
    const float target = attack_db * attack_share + sustain_db * sustain_share;
    gain_db = target + smooth * (gain_db - target);
    const float g = common::db_to_amp(gain_db);
    left[i] *= g;
    right[i] *= g;
    traces_.push(0, x);
    traces_.push(1, x * g);
    traces_.push(2, gain_db);
  }
  gain_db_ = gain_db;
  traces_.tap()->store(0, gain_db_);
}

}  // namespace dsp::more
