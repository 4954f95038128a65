/*
 * Splits a stereo block into three bands, derives one gain per band and frame from the louder
 * channel, and writes the weighted sum back over the input. set_params turns the parameters into
 * crossover coefficients, time coefficients and gain targets using the stored sample rate, so it
 * has to follow prepare for a new rate to take effect there. process chooses the detector source,
 * the bands themselves or the sidechain key, and run does the work chunk by chunk. Filter,
 * follower and glide states live in members and carry over between chunks and blocks.
 */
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
// Indexes kMultibandParams through R, so the order here has to match the order of that table; a
// row inserted in only one of them would shift the parameters after it.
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
  // Keeps the mid band from collapsing when the crossovers come close: low 600 and high 800 give
  // an upper crossover of 900 Hz.
  const float high = std::max(read(map, kHighFreq), 1.5f * low);
  for (int c = 0; c < 2; ++c) {
    low_[c].set(sr, low);
    key_low_[c].set(sr, low);
    high_[c].set(sr, high);
    key_high_[c].set(sr, high);
    // New coefficients, kept states, as for the crossovers.
    Biquad ap = high_[c].allpass_section();
    ap.s1 = low_allpass_[c].s1;
    ap.s2 = low_allpass_[c].s2;
    low_allpass_[c] = ap;
  }
  const Row thr[kBands] = {kLowThr, kMidThr, kHighThr};
  const Row ratio[kBands] = {kLowRatio, kMidRatio, kHighRatio};
  const Row gain[kBands] = {kLowGain, kMidGain, kHighGain};
  const float attack = common::lag_coef_ms(read(map, kAttack), sr);
  const float release = common::lag_coef_ms(read(map, kRelease), sr);
  for (int b = 0; b < kBands; ++b) {
    threshold_[b] = read(map, thr[b]);
    // A ratio below 1 would make the slope in run negative, and 0 would divide by zero.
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
  for (Xover* set : {low_, high_, key_low_, key_high_})
    for (int c = 0; c < 2; ++c) set[c].clear();
  for (Biquad& ap : low_allpass_) ap.clear();
  for (auto& g : out_gain_) g.jump();
}

template <bool kKey>
void Multiband::run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r,
                    float (&peaks)[kBands]) {
  constexpr uint32_t kChunk = 64;
  auto& rings = traces_.tap()->rings;
  tap::TapRing& in_scope = *rings[multiband_trace::kInputScope];
  tap::TapRing& out_scope = *rings[multiband_trace::kOutputScope];
  float slope[kBands];
  // Share of the overshoot that is taken away: ratio 1 gives 0, ratio 2 gives 0.5, ratio 4 gives
  // 0.75.
  for (int b = 0; b < kBands; ++b) slope[b] = 1.0f - 1.0f / ratio_[b];
  // band[b][c][j]: band b of channel c; level[b][j] the detector level, then the gain.
  alignas(64) float band[kBands][2][kChunk];
  alignas(64) float level[kBands][kChunk];
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const uint32_t n = std::min(kChunk, frames - at);
    float* L = left + at;
    // Hides the file's parameter table R inside this loop.
    float* R = right + at;
    for (uint32_t j = 0; j < n; ++j) in_scope.push((L[j] + R[j]) * 0.5f);

    float* x[2] = {L, R};
    for (int c = 0; c < 2; ++c) {
      // The filters run on local copies, whose states are written back below so that the next
      // chunk continues without a break.
      Xover lo = low_[c], hi = high_[c];
      Biquad ap = low_allpass_[c];
      for (uint32_t j = 0; j < n; ++j) {
        float low, rest;
        lo.split(x[c][j], low, rest);
        // The second split works on what lies above the first, which yields mid and high.
        hi.split(rest, band[1][c][j], band[2][c][j]);
        band[0][c][j] = ap.tick(low);
      }
      low_[c] = lo;
      high_[c] = hi;
      low_allpass_[c] = ap;
    }

    if (kKey) {
      float kb[2][kBands];
      for (uint32_t j = 0; j < n; ++j) {
        const float kx[2] = {key_l[at + j], key_r[at + j]};
        for (int c = 0; c < 2; ++c) {
          float rest;
          key_low_[c].split(kx[c], kb[c][0], rest);
          key_high_[c].split(rest, kb[c][1], kb[c][2]);
        }
        for (int b = 0; b < kBands; ++b) level[b][j] = std::max(std::fabs(kb[0][b]), std::fabs(kb[1][b]));
      }
    } else {
      for (int b = 0; b < kBands; ++b)
        for (uint32_t j = 0; j < n; ++j)
          level[b][j] = common::max_of(std::fabs(band[b][0][j]), std::fabs(band[b][1][j]));
    }

    for (int b = 0; b < kBands; ++b) {
      float* lv = level[b];
      float pk = peaks[b];
      for (uint32_t j = 0; j < n; ++j) {
        // Peak and trace take the linear level here, before the same buffer is overwritten with
        // reductions and then with gains.
        pk = std::max(pk, lv[j]);
        traces_.push(multiband_trace::kLevel + size_t(b), lv[j]);
      }
      peaks[b] = pk;
      // Overshoot in dB times the slope: the target of the reduction follower.
      const float thr = threshold_[b], sl = slope[b];
      // With threshold -20 dB and ratio 2, a level of 0.5 is about -6 dB, so 14 dB over, and the
      // target is 7 dB of reduction.
      for (uint32_t j = 0; j < n; ++j) lv[j] = common::max_of(common::amp_to_db(lv[j]) - thr, 0.0f) * sl;
      common::Follower f = gr_[b];
      for (uint32_t j = 0; j < n; ++j) {
        lv[j] = f.run(lv[j]);
        traces_.push(multiband_trace::kReduction + size_t(b), lv[j]);
      }
      gr_[b] = f;
      // Reduction is held as positive dB, hence the sign: 7 dB becomes a factor of about 0.45.
      for (uint32_t j = 0; j < n; ++j) lv[j] = common::db_to_amp(-lv[j]);
      common::Smoother& og = out_gain_[b];
      // A settled glide holds one value for the whole chunk, so that loop needs no tick per frame.
      if (og.settled()) {
        const float g = og.value;
        for (uint32_t j = 0; j < n; ++j) lv[j] = g * lv[j];
      } else {
        for (uint32_t j = 0; j < n; ++j) lv[j] = og.tick() * lv[j];
      }
    }

    for (uint32_t j = 0; j < n; ++j) {
      float out_l = 0.0f, out_r = 0.0f;
      for (int b = 0; b < kBands; ++b) {
        out_l += band[b][0][j] * level[b][j];
        out_r += band[b][1][j] * level[b][j];
      }
      L[j] = out_l;
      R[j] = out_r;
    }
    for (uint32_t j = 0; j < n; ++j) out_scope.push((L[j] + R[j]) * 0.5f);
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
