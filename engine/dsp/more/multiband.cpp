#include "engine/dsp/more/multiband.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/common/sidechain.h"

namespace dsp::more {

namespace {
constexpr float kGlideSeconds = 0.02f;
enum Row {
  kLowFreq, kHighFreq,
  kLowThr, kLowRatio, kLowGain,
  kMidThr, kMidRatio, kMidGain,
  kHighThr, kHighRatio, kHighGain,
  kAttack, kRelease
};
const auto& R = kMultibandParams;
float read(const ParamMap& map, Row row) { return float(param_or(map, R[row].name, R[row].def)); }
}  // namespace

Multiband::Multiband() {
  for (auto& g : out_gain_) {
    g.value = g.target = 1.0f;
    g.step = common::Smoother::step_for(kGlideSeconds, sample_rate_);
  }
}

void Multiband::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  traces_.prepare(sample_rate);
  for (auto& g : out_gain_) g.step = common::Smoother::step_for(kGlideSeconds, sample_rate);
  gains_placed_ = false;
}

void Multiband::set_params(const ParamMap& map) {
  const float sr = sample_rate_;
  const float low = read(map, kLowFreq);
  const float high = std::max(read(map, kHighFreq), 1.5f * low);
  for (int c = 0; c < 2; ++c) {
    low_[c].set(sr, low);
    key_low_[c].set(sr, low);
    high_[c].set(sr, high);
    low_allpass_[c].set(sr, high);
    key_high_[c].set(sr, high);
  }
  const Row thr[kBands] = {kLowThr, kMidThr, kHighThr};
  const Row ratio[kBands] = {kLowRatio, kMidRatio, kHighRatio};
  const Row gain[kBands] = {kLowGain, kMidGain, kHighGain};
  const float attack = common::lag_coef_ms(read(map, kAttack), sr);
  const float release = common::lag_coef_ms(read(map, kRelease), sr);
  for (int b = 0; b < kBands; ++b) {
    threshold_[b] = read(map, thr[b]);
    ratio_[b] = std::max(read(map, ratio[b]), 1.0f);
    out_gain_[b].target = std::pow(10.0f, read(map, gain[b]) / 20.0f);
    gr_[b].attack = attack;
    gr_[b].release = release;
  }
  if (!gains_placed_) {
    for (auto& g : out_gain_) g.jump();
    gains_placed_ = true;
  }
}

void Multiband::reset() {
  for (auto& g : gr_) g.value = 0.0f;
  for (Xover* set : {low_, high_, low_allpass_, key_low_, key_high_})
    for (int c = 0; c < 2; ++c) set[c].clear();
  for (auto& g : out_gain_) g.jump();
}

template <bool kKey>
void Multiband::run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r,
                    float (&peaks)[kBands]) {
  auto& rings = traces_.tap()->rings;
  tap::TapRing& in_scope = *rings[6];
  tap::TapRing& out_scope = *rings[7];
  float slope[kBands];
  for (int b = 0; b < kBands; ++b) slope[b] = 1.0f - 1.0f / ratio_[b];
  for (uint32_t i = 0; i < frames; ++i) {
    float key_level[kBands] = {0.0f, 0.0f, 0.0f};
    if (kKey) {
      float kb[2][kBands];
      const float kx[2] = {key_l[i], key_r[i]};
      for (int c = 0; c < 2; ++c) {
        float rest;
        key_low_[c].split(kx[c], kb[c][0], rest);
        key_high_[c].split(rest, kb[c][1], kb[c][2]);
      }
      for (int b = 0; b < kBands; ++b) key_level[b] = std::max(std::fabs(kb[0][b]), std::fabs(kb[1][b]));
    }
    const float xl = left[i], xr = right[i];
    in_scope.push((xl + xr) * 0.5f);

    float band[2][kBands];
    const float x[2] = {xl, xr};
    for (int c = 0; c < 2; ++c) {
      float low, rest;
      low_[c].split(x[c], low, rest);
      high_[c].split(rest, band[c][1], band[c][2]);
      band[c][0] = low_allpass_[c].allpass(low);
    }

    float out_l = 0.0f, out_r = 0.0f;
    for (int b = 0; b < kBands; ++b) {
      const float bl = band[0][b], br = band[1][b];
      const float level = kKey ? key_level[b] : std::max(std::fabs(bl), std::fabs(br));
      peaks[b] = std::max(peaks[b], level);
      traces_.push(3 + b, level);
      const float over = std::max(common::amp_to_db(level) - threshold_[b], 0.0f);
      const float reduction = gr_[b].run(over * slope[b]);
      traces_.push(b, reduction);
      const float g = out_gain_[b].tick() * common::db_to_amp(-reduction);
      out_l += bl * g;
      out_r += br * g;
    }
    left[i] = out_l;
    right[i] = out_r;
    out_scope.push((out_l + out_r) * 0.5f);
  }
}

void Multiband::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  const Sidechain* key = common::usable_key(ctx, frames);
  float peaks[kBands] = {0.0f, 0.0f, 0.0f};
  if (key) run<true>(left, right, frames, key->left.data(), key->right.data(), peaks);
  else run<false>(left, right, frames, nullptr, nullptr, peaks);
  auto& t = *traces_.tap();
  for (int b = 0; b < kBands; ++b) {
    t.store(b, gr_[b].value);
    t.store(3 + b, frames == 0 ? -180.0f : common::amp_to_db(peaks[b]));
  }
}

}  // namespace dsp::more
