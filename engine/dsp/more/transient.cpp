#include "engine/dsp/more/transient.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/common/param_read.h"
#include "engine/dsp/common/peak.h"
#include "engine/dsp/common/select.h"

namespace dsp::more {

namespace {
// A fast envelope 9 dB or more above the slow one is a full hit; a sustain envelope 9 dB or more
// above the fast one a full tail.
constexpr float kFullShareDb = 9.0f;
}  // namespace

Transient::Transient() { traces_.set_signed(transient_trace::kGain); }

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
  // Stretches of at most kChunk frames within one trace period: the three followers and the gain
  // smoothing are serial chains, the dB conversions and shares in between vectorise.
  constexpr uint32_t kChunk = 64;
  float x[kChunk], ef[kChunk], es[kChunk], eu[kChunk], gdb[kChunk], xg[kChunk];
  for (uint32_t at = 0; at < frames;) {
    const uint32_t n = std::min({kChunk, frames - at, traces_.left_in_period(transient_trace::kInput)});
    float* l = left + at;
    float* r = right + at;
    for (uint32_t i = 0; i < n; ++i) x[i] = common::max_of(std::fabs(l[i]), std::fabs(r[i]));
    {
      common::Follower f = fast_, s = slow_, u = sustain_;
      for (uint32_t i = 0; i < n; ++i) {
        ef[i] = f.run(x[i]);
        es[i] = s.run(x[i]);
        eu[i] = u.run(x[i]);
      }
      fast_.value = f.value;
      slow_.value = s.value;
      sustain_.value = u.value;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const float lf = common::amp_to_db(ef[i]);
      const float ls = common::amp_to_db(es[i]);
      const float lu = common::amp_to_db(eu[i]);
      const float attack_share = common::min_of(common::max_of((lf - ls) / kFullShareDb, 0.0f), 1.0f);
      const float sustain_share = common::min_of(common::max_of((lu - lf) / kFullShareDb, 0.0f), 1.0f);
      gdb[i] = attack_db * attack_share + sustain_db * sustain_share;  // the target, for now
    }
    float g = gain_db_;
    for (uint32_t i = 0; i < n; ++i) gdb[i] = g = gdb[i] + smooth * (g - gdb[i]);
    gain_db_ = g;
    for (uint32_t i = 0; i < n; ++i) {
      const float k = common::db_to_amp(gdb[i]);
      const float a = l[i], b = r[i];  // both read first: callers may pass one buffer twice
      l[i] = a * k;
      r[i] = b * k;
      xg[i] = x[i] * k;
    }
    traces_.push_run(transient_trace::kInput, common::peak_of(x, n), n);
    traces_.push_run(transient_trace::kShaped, common::peak_of(xg, n), n);
    traces_.push_run(transient_trace::kGain, gdb[n - 1], n);  // signed: the last value of the period counts
    at += n;
  }
  traces_.tap()->store(transient_meter::kGain, gain_db_);
}

}  // namespace dsp::more
