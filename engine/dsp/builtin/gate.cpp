#include "engine/dsp/builtin/gate.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/common/param_read.h"
#include "engine/dsp/common/sidechain.h"

namespace dsp::builtin {

namespace {
enum Row { kThreshold, kRange, kAttack, kHold, kRelease };
const auto& R = kGateParams;
}  // namespace

Gate::Gate() { gain_.value = 1.0f; }

void Gate::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  traces_.prepare(sample_rate);
}

void Gate::set_params(const ParamMap& map) {
  const float sr = sample_rate_;
  threshold_ = common::db_to_amp(common::read_param(map, R[kThreshold]));
  floor_ = common::db_to_amp(common::read_param(map, R[kRange]));
  gain_.attack = common::lag_coef_ms(common::read_param(map, R[kAttack]), sr);
  gain_.release = common::lag_coef_ms(common::read_param(map, R[kRelease]), sr);
  const float hold = common::read_param(map, R[kHold]) * 0.001f * sr;
  // Truncated toward zero; a negative or NaN product holds for no samples, and an absurdly long
  // one (from a map outside the row) is capped where the conversion stays defined.
  hold_len_ = hold > 0.0f ? static_cast<uint64_t>(std::min(hold, 1e18f)) : 0;
}

void Gate::reset() {
  gain_.value = 1.0f;
  hold_ = 0;
}

template <bool kKey>
void Gate::run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r) {
  const float threshold = threshold_, floor = floor_;
  const uint64_t hold_len = hold_len_;
  uint64_t hold = hold_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float p = std::max(std::fabs(left[i]), std::fabs(right[i]));
    const float d = kKey ? std::max(std::fabs(key_l[i]), std::fabs(key_r[i])) : p;
    traces_.push(gate_trace::kKey, kKey ? d : 0.0f);
    // The detector is the instantaneous peak; the hold bridges the zero crossings of a tone.
    float target;
    if (d >= threshold) {
      hold = hold_len;
      target = 1.0f;
    } else if (hold > 0) {
      --hold;
      target = 1.0f;
    } else {
      target = floor;
    }
    const float g = gain_.run(target);
    const float a = left[i], b = right[i];  // both read first: callers may pass one buffer twice
    left[i] = a * g;
    right[i] = b * g;
    traces_.push(gate_trace::kInput, p);
    traces_.push(gate_trace::kOutput, p * g);
  }
  hold_ = hold;
}

void Gate::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  const Sidechain* key = common::usable_key(ctx, frames);
  if (key) run<true>(left, right, frames, key->left.data(), key->right.data());
  else run<false>(left, right, frames, nullptr, nullptr);
  auto& t = *traces_.tap();
  t.store(gate_meter::kReduction, 0.0f - common::amp_to_db(gain_.value));  // +0 when fully open
  t.store(gate_meter::kKeyed, key ? 1.0f : 0.0f);
}

}  // namespace dsp::builtin
