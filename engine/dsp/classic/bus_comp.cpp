#include "engine/dsp/classic/bus_comp.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/classic/snap.h"
#include "engine/dsp/common/flags.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/param_read.h"
#include "engine/dsp/common/peak.h"
#include "engine/dsp/common/select.h"
#include "engine/dsp/common/sidechain.h"

namespace dsp::classic {

namespace {
enum Row { kThreshold, kRatio, kAttack, kRelease, kAuto, kMakeup, kMix, kHpf };
const auto& R = kBusCompParams;
constexpr float kKneeDb = 3.0f;
// Envelopes below a millionth of a dB count as no reduction.
constexpr float kEnvelopeFloor = 0.000001f;

inline void place(common::Smoother& s, float value) {
  s.value = s.target = value;
  s.step = 0.001f;
}
}  // namespace

BusComp::BusComp() {
  place(threshold_, -10.0f);
  place(slope_, 0.75f);
  place(makeup_, 1.0f);
  place(mix_, 1.0f);
}

void BusComp::prepare(uint32_t, float sample_rate) {
  const float sr = sample_rate;
  sample_rate_ = sr;
  const float step = common::Smoother::step_for(0.02f, sr);
  threshold_.step = slope_.step = makeup_.step = mix_.step = step;
  fast_release_ = common::lag_coef_s(0.1f, sr);
  slow_release_ = common::lag_coef_s(1.2f, sr);
  slow_attack_ = common::lag_coef_s(0.4f, sr);
  hpf_hz_ = 0.0f;  // the next set_params designs the high-pass for this rate
  traces_.prepare(sr);
  placed_ = false;
}

void BusComp::set_params(const ParamMap& map) {
  const float sr = sample_rate_;
  threshold_.target = common::read_param(map, R[kThreshold]);
  // The stepped values are quantised here too, so an unsnapped map behaves as a snapped one.
  const float ratio = kBusRatios[nearest(kBusRatios, common::read_param(map, R[kRatio]))];
  slope_.target = 1.0f - 1.0f / ratio;
  makeup_.target = common::db_to_amp(common::read_param(map, R[kMakeup]));
  mix_.target = std::clamp(common::read_param(map, R[kMix]), 0.0f, 1.0f);
  const float attack_ms = kBusAttacksMs[nearest(kBusAttacksMs, common::read_param(map, R[kAttack]))];
  attack_ = common::lag_coef_ms(attack_ms, sr);
  const float release_s = kBusReleasesS[nearest(kBusReleasesS, common::read_param(map, R[kRelease]))];
  release_ = common::lag_coef_ms(1000.0f * release_s, sr);
  const bool auto_release = common::read_switch(map, R[kAuto]);
  // Leaving automatic release: the fast envelope takes over the held reduction without a jump.
  if (auto_release_ && !auto_release) fast_.value = std::max(fast_.value, slow_.value);
  auto_release_ = auto_release;
  const float hpf = common::read_param(map, R[kHpf]);
  if (std::fabs(hpf - hpf_hz_) > 0.001f) {
    hpf_hz_ = hpf;
    hpf_on_ = hpf > 20.5f;
    hpf_[0].set(FilterKind::HighPass, sr, hpf, 0.707f, 0.0f);
    hpf_[1].set(FilterKind::HighPass, sr, hpf, 0.707f, 0.0f);
  }
  if (!placed_) {
    threshold_.jump();
    slope_.jump();
    makeup_.jump();
    mix_.jump();
    placed_ = true;
  }
}

void BusComp::reset() {
  fast_.value = 0.0f;
  slow_.value = 0.0f;
  hpf_[0].clear();
  hpf_[1].clear();
}

float BusComp::reduction_db() const { return auto_release_ ? std::max(fast_.value, slow_.value) : fast_.value; }

// Stretches of at most kChunk frames within one trace period: the smoothers, the detector
// filters and the envelopes are serial chains; the level, the curve and the gain vectorise.
template <bool kKey, bool kFilter, bool kAuto>
void BusComp::run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r) {
  constexpr uint32_t kChunk = 64;
  fast_.attack = attack_;
  fast_.release = kAuto ? fast_release_ : release_;
  slow_.attack = slow_attack_;
  slow_.release = slow_release_;
  float thr[kChunk], slope[kChunk], makeup[kChunk], mix[kChunk];
  float det_l[kChunk], det_r[kChunk], g[kChunk], red[kChunk];
  for (uint32_t at = 0; at < frames;) {
    const uint32_t n = std::min({kChunk, frames - at, traces_.left_in_period(bus_trace::kInput)});
    float* xl = left + at;
    float* xr = right + at;
    for (uint32_t i = 0; i < n; ++i) {
      thr[i] = threshold_.tick();
      slope[i] = slope_.tick();
      makeup[i] = makeup_.tick();
      mix[i] = mix_.tick();
    }
    traces_.push_run(bus_trace::kInput, common::peak_abs(xl, xr, n), n);
    const float* kl = kKey ? key_l + at : xl;
    const float* kr = kKey ? key_r + at : xr;
    // The sections run on every sample so their state is warm when the filter is switched on.
    for (uint32_t i = 0; i < n; ++i) {
      det_l[i] = hpf_[0].tick(kl[i]);
      det_r[i] = hpf_[1].tick(kr[i]);
    }
    if (kFilter) {
      kl = det_l;
      kr = det_r;
    }
    traces_.push_run(bus_trace::kKey, kKey ? common::peak_abs(kl, kr, n) : 0.0f, n);
    for (uint32_t i = 0; i < n; ++i) {
      const float d = common::max_of(std::fabs(kl[i]), std::fabs(kr[i]));
      g[i] = common::knee_reduction_db(common::amp_to_db(d) - thr[i], slope[i], kKneeDb);
    }
    common::Follower fast = fast_, slow = slow_;
    for (uint32_t i = 0; i < n; ++i) {
      if (kAuto) {
        // A single hit lets go with the fast 0.1 s release; under sustained compression the slow
        // envelope builds up and holds the reduction with its 1.2 s release.
        if (fast.run(g[i]) < kEnvelopeFloor) fast.value = 0.0f;
        if (slow.run(g[i]) < kEnvelopeFloor) slow.value = 0.0f;
        red[i] = std::max(fast.value, slow.value);
      } else {
        if (fast.run(g[i]) < kEnvelopeFloor) fast.value = 0.0f;
        red[i] = fast.value;
        // Kept at or below the fast one, so switching automatic release on starts consistently.
        slow.value = std::min(slow.value, fast.value);
      }
    }
    fast_.value = fast.value;
    slow_.value = slow.value;
    for (uint32_t i = 0; i < n; ++i) {
      const float gain = common::db_to_amp(-red[i]) * makeup[i];
      const float a = xl[i], b = xr[i];  // both read first: callers may pass one buffer twice
      xl[i] = a + mix[i] * (a * gain - a);
      xr[i] = b + mix[i] * (b * gain - b);
    }
    traces_.push_run(bus_trace::kOutput, common::peak_abs(xl, xr, n), n);
    traces_.push_run(bus_trace::kReduction, common::peak_of(red, n), n);
    at += n;
  }
}

void BusComp::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  const Sidechain* key = common::usable_key(ctx, frames);
  const float* kl = key ? key->left.data() : nullptr;
  const float* kr = key ? key->right.data() : nullptr;
  common::with_flags(key != nullptr, hpf_on_, auto_release_, [&](auto A, auto B, auto C) {
    run<decltype(A)::value, decltype(B)::value, decltype(C)::value>(left, right, frames, kl, kr);
  });
  auto& tp = *traces_.tap();
  tp.store(bus_meter::kReduction, reduction_db());
  tp.store(bus_meter::kKeyed, key ? 1.0f : 0.0f);
  tp.store(bus_meter::kAutoRelease, auto_release_ ? slow_.value : 0.0f);
}

}  // namespace dsp::classic
