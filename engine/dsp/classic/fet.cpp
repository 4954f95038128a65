/*
 * Compresses stereo blocks in place, with one gain shared by both channels. In chunks of up to 64
 * samples the louder driven channel is turned into dB, a curve gives the wanted reduction, and a
 * follower smooths it; the result sets both the gain and the drive of the tanh stage. Smoothers,
 * follower and DC blockers carry their state from chunk to chunk and block to block, so chunks
 * must run in order. The first set_params after prepare jumps the smoothers to their targets;
 * later ones let them glide.
 */
#include "engine/dsp/classic/fet.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/classic/fet_ratio.h"
#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/vec_math.h"

namespace dsp::classic {

namespace {

using common::knee_reduction_db;
using common::lag_coef_ms;

}  // namespace

// Depends on both the times and the sample rate, so prepare and set_params each call it. The
// attack goes from microseconds to ms: 200 gives a = 0.2, and 2.5 * 0.2 + 0.15 = 0.65 ms in "all"
// mode.
void Fet::envelope_coefs() {
  const float a = attack_us_ * 0.001f;
  const float r = release_ms_;
  att_ = lag_coef_ms(a, sr_);
  rel_ = lag_coef_ms(r, sr_);
  all_att_ = lag_coef_ms(2.5f * a + 0.15f, sr_);
  all_rel_ = lag_coef_ms(0.55f * r, sr_);
}

void Fet::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  const float step = common::Smoother::step_for(0.02f, sr_);
  for (common::Smoother* g : {&in_gain_, &out_gain_, &mix_, &slope_, &knee_, &all_}) g->step = step;
  dc_coef_ = dc_block_coef(sr_);
  dc_[0].clear();
  dc_[1].clear();
  envelope_coefs();
  traces_.prepare(sr_);
  initialised_ = false;
}

void Fet::set_params(const ParamMap& map) {
  in_gain_.target = std::pow(10.0f, float(param_or(map, "input_db", 6.0)) / 20.0f);
  out_gain_.target = std::pow(10.0f, float(param_or(map, "output_db", 0.0)) / 20.0f);
  mix_.target = std::clamp(float(param_or(map, "mix", 1.0)), 0.0f, 1.0f);
  const FetRatio ratio = fet_ratio(float(param_or(map, "ratio", 4.0)));
  // Slope and knee glide separately to the new step, so a ratio change passes through values
  // between the steps.
  slope_.target = ratio.slope;
  knee_.target = ratio.knee_db;
  all_.target = float(param_or(map, "all", 0.0)) > 0.5f ? 1.0f : 0.0f;
  attack_us_ = std::clamp(float(param_or(map, "attack_us", 200.0)), 20.0f, 800.0f);
  release_ms_ = std::clamp(float(param_or(map, "release_ms", 250.0)), 50.0f, 1100.0f);
  envelope_coefs();
  if (!initialised_) {
    for (common::Smoother* g : {&in_gain_, &out_gain_, &mix_, &slope_, &knee_, &all_}) g->jump();
    initialised_ = true;
  }
}

void Fet::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  constexpr float kHeadroom = 1.2589254f;  // 10^(2/20): the colour curve runs 2 dB below the signal
  // Chunks run in passes: the controls, the curve (vectorised), the envelope (serial), the
  // colour stage (vectorised) and the DC blockers.
  constexpr uint32_t kChunk = 64;
  alignas(64) float gi[kChunk], go[kChunk], mix[kChunk], slope[kChunk], knee[kChunk], all[kChunk];
  alignas(64) float dl[kChunk], dr[kChunk], lvl[kChunk], gf[kChunk], bias[kChunk], tbias[kChunk];
  common::Smoother* const controls[6] = {&in_gain_, &out_gain_, &mix_, &slope_, &knee_, &all_};
  float* const control_out[6] = {gi, go, mix, slope, knee, all};
  float k = 0.0f;
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const uint32_t n = std::min(kChunk, frames - at);
    float* L = left + at;
    float* R = right + at;
    // Must be read before the ticks below: a glide that ends inside this chunk still leaves
    // differing values in all[].
    const bool all_fixed = all_.settled();
    for (int c = 0; c < 6; ++c) controls[c]->ticks(control_out[c], n);
    for (uint32_t j = 0; j < n; ++j) {
      dl[j] = gi[j] * L[j];
      dr[j] = gi[j] * R[j];
      lvl[j] = common::max_of(std::fabs(dl[j]), std::fabs(dr[j]));
    }
    traces_.push_span(fet_trace::kInput, lvl, n);

    // The fixed threshold sits at -10 dBFS; `input_db` moves the signal against it.
    float all_max = 0.0f;
    for (uint32_t j = 0; j < n; ++j) all_max = std::max(all_max, all[j]);
    common::amp_to_db_span(lvl, lvl, n);
    for (uint32_t j = 0; j < n; ++j) {
      const float over = lvl[j] + 10.0f;
      gf[j] = knee_reduction_db(over, slope[j], knee[j]);
    }
    if (all_max > 0.0f) {
      // Two stages past their knees add to a slope of 1.12: louder hits come out quieter.
      for (uint32_t j = 0; j < n; ++j) {
        const float a = all[j];
        if (a > 0.0f) {
          const float over = lvl[j] + 10.0f;
          const float g1 = knee_reduction_db(over + 3.0f, 0.75f, 10.0f);
          const float g2 = knee_reduction_db(over - 3.0f, 1.0f, 6.0f);
          // At a = 1 this replaces the ratio's curve entirely. For 20 dB over, g1 = 0.75 * 23 =
          // 17.25 and g2 = 17, giving 17.25 + 6.29 = 23.54 dB of reduction.
          gf[j] += a * (g1 + 0.37f * g2 - gf[j]);
        }
      }
    }
    // From here on lvl holds reduction in dB, no longer the input level.
    std::copy_n(gf, n, lvl);

    // The "all" amount blends the envelope times as it blends the curves.
    common::Follower env = env_;
    for (uint32_t j = 0; j < n; ++j) {
      const float a = all[j];
      env.attack = att_ + a * (all_att_ - att_);
      env.release = rel_ + a * (all_rel_ - rel_);
      // Reduction under 1e-6 dB is set to zero in the follower itself, so a release ends instead
      // of shrinking on.
      lvl[j] = env.run(lvl[j]) < 0.000001f ? (env.value = 0.0f) : env.value;
    }
    env_ = env;
    traces_.push_span(fet_trace::kEnvelope, lvl, n);

    // The colour's bias moves only with the "all" amount.
    if (all_fixed) {
      const float b = 0.12f + 0.08f * all[0];
      // b lies between 0.12 and 0.2, so the initial fixed_b_ of -1 forces the first computation;
      // after that tanh is recomputed only when b changes.
      if (b != fixed_b_) {
        fixed_b_ = b;
        fixed_tb_ = common::tanh_one(b);
      }
      std::fill_n(bias, n, b);
      std::fill_n(tbias, n, fixed_tb_);
    } else {
      for (uint32_t j = 0; j < n; ++j) bias[j] = 0.12f + 0.08f * all[j];
      common::tanh_span(bias, tbias, n);
    }
    for (uint32_t j = 0; j < n; ++j) gf[j] = -lvl[j];
    common::db_to_amp_span(gf, gf, n);
    for (uint32_t j = 0; j < n; ++j) {
      const float e = lvl[j];
      const float a = all[j];
      // Drive rises from 0.12 with no reduction to its cap of 0.9 at about 22.3 dB; "all" adds up
      // to 0.5.
      const float kj = std::min(0.035f * e + 0.12f, 0.9f) + 0.5f * a;
      const float drive = kj / kHeadroom;
      dl[j] = bias[j] + drive * (dl[j] * gf[j]);
      dr[j] = bias[j] + drive * (dr[j] * gf[j]);
    }
    // Only the chunk's last drive is kept, for the colour meter stored after the loop.
    k = std::min(0.035f * lvl[n - 1] + 0.12f, 0.9f) + 0.5f * all[n - 1];
    common::tanh_span(dl, dl, n);
    common::tanh_span(dr, dr, n);
    for (uint32_t j = 0; j < n; ++j) {
      const float kj = std::min(0.035f * lvl[j] + 0.12f, 0.9f) + 0.5f * all[j];
      const float tb = tbias[j];
      // The inverse of tanh's slope at the bias. Together with kHeadroom / kj it undoes the drive,
      // so small signals pass at unity gain; for a bias of 0.12 it is about 1.014.
      const float nn = 1.0f / (1.0f - tb * tb);
      const float scale = (kHeadroom / kj) * nn;
      dl[j] = (dl[j] - tb) * scale;
      dr[j] = (dr[j] - tb) * scale;
    }
    run_pair(dc_, dc_coef_, dl, dr, n);
    for (uint32_t j = 0; j < n; ++j) {
      // L and R still hold the untouched input here, so the dry part bypasses both input and
      // output gain.
      const float ol = L[j] + mix[j] * (go[j] * dl[j] - L[j]);
      const float orr = R[j] + mix[j] * (go[j] * dr[j] - R[j]);
      L[j] = ol;
      R[j] = orr;
      lvl[j] = common::max_of(std::fabs(ol), std::fabs(orr));
    }
    traces_.push_span(fet_trace::kOutput, lvl, n);
  }

  tap::FxTap& t = *traces_.tap();
  t.store(fet_meter::kReduction, env_.value);
  // The drive spans 0.12 to 0.9 + 0.5 = 1.4, a width of 1.28, which maps it onto 0..1.
  t.store(fet_meter::kColour, frames ? std::clamp((k - 0.12f) / 1.28f, 0.0f, 1.0f) : 0.0f);
  t.store(fet_meter::kAll, all_.value);
}

// Clears only the signal's memory; the smoothers keep their values and any glide in progress.
void Fet::reset() {
  env_.value = 0.0f;
  dc_[0].clear();
  dc_[1].clear();
}

}  // namespace dsp::classic
