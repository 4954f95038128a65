// The opto's and the FET's chunk-wise evaluation against straightforward per-sample references
// of the same algorithms, with the library tanh: the outputs and the meters agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/dsp/classic/dc_block.h"
#include "engine/dsp/classic/fet_ratio.h"
#include "engine/dsp/classic/opto.h"
#include "engine/dsp/common/envelope.h"
#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/one_pole.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::classic::DcBlock;
using dsp::common::Follower;
using dsp::common::lag_coef_ms;
using dsp::common::lag_coef_s;
using dsp::common::Smoother;

float get(const dsp::ParamMap& m, const char* name, double def) { return float(dsp::param_or(m, name, def)); }

// Evaluates the opto one sample at a time: linked peak, level envelope, knee in dB, a fast and a
// slow follower on the reduction, then gain, biased tanh, DC block and dry/wet mix. Everything but
// the slow release is updated per sample; that one is fixed at the start of each `block` call, so
// the reference must receive the same block sizes as the device to agree with it.
struct OptoRef {
  float sr = 48000;
  // These starting values match the fallbacks in `set`; the threshold, for example, is 6 - 52 x
  // 0.4 = -14.8 dB.
  Smoother thr{-14.8f, -14.8f}, gain{1, 1}, mix{1, 1}, warmth{0.3f, 0.3f}, limit{0, 0};
  Follower env, fast, slow;
  float memory = 0, dc_coef = 0;
  DcBlock dc[2];

  OptoRef() {
    const float step = Smoother::step_for(0.025f, sr);
    for (Smoother* g : {&thr, &gain, &mix, &warmth, &limit}) g->step = step;
    env.attack = lag_coef_s(0.0005f, sr);
    env.release = lag_coef_s(0.015f, sr);
    fast.attack = lag_coef_s(0.010f, sr);
    fast.release = lag_coef_s(0.060f, sr);
    // Only the attack is set here, because the slow follower's release depends on `memory` and is
    // computed in `block`.
    slow.attack = lag_coef_s(0.8f, sr);
    dc_coef = dsp::classic::dc_block_coef(sr);
  }
  void set(const dsp::ParamMap& m, bool first) {
    // The control runs from +6 dB at 0 down to -46 dB at 1; a setting of 0.8 gives 6 - 41.6 =
    // -35.6 dB.
    thr.target = 6.0f - 52.0f * std::clamp(get(m, "peak_reduction", 0.4), 0.0f, 1.0f);
    gain.target = std::pow(10.0f, get(m, "gain_db", 0) / 20.0f);
    mix.target = std::clamp(get(m, "mix", 1), 0.0f, 1.0f);
    warmth.target = std::clamp(get(m, "warmth", 0.3), 0.0f, 1.0f);
    limit.target = get(m, "limit", 0) > 0.5f ? 1.0f : 0.0f;
    // The first call lands on the settings at once; later calls leave the smoothers to glide from
    // wherever they are.
    if (first)
      for (Smoother* g : {&thr, &gain, &mix, &warmth, &limit}) g->jump();
  }
  void block(float* left, float* right, size_t frames) {
    slow.release = lag_coef_ms(1000.0f * dsp::classic::Opto::slow_release_s(memory), sr);
    const float bias = std::tanh(0.3f);
    for (size_t i = 0; i < frames; ++i) {
      const float t = thr.tick(), mk = gain.tick(), mx = mix.tick(), w = warmth.tick();
      const float lim = std::clamp(limit.tick(), 0.0f, 1.0f);
      // The louder channel drives one shared gain, and both samples are read here before the
      // channel loop overwrites them.
      const float p = std::max(std::fabs(left[i]), std::fabs(right[i]));
      if (env.run(p) < 0.000000001f) env.value = 0.0f;
      // The limit control glides the slope from 0.667 to 0.917 and narrows the knee from 12 to 5
      // dB, so halfway through a switch the curve lies between the two.
      const float g = dsp::common::knee_reduction_db(dsp::common::amp_to_db(env.value) - t, 0.667f + 0.25f * lim,
                                                     12.0f - 7.0f * lim);
      if (fast.run(g) < 0.000001f) fast.value = 0.0f;
      if (slow.run(g) < 0.000001f) slow.value = 0.0f;
      // Above 1 dB of reduction the memory can only rise, towards g / 12 capped at 1: 6 dB aims at
      // 0.5, and a memory already higher is held. At 1 dB or less it decays with the 8 s
      // coefficient.
      if (g > 1.0f) {
        const float m = std::min(g / 12.0f, 1.0f);
        if (m > memory) memory = m + (memory - m) * lag_coef_s(3.0f, sr);
      } else {
        memory *= lag_coef_s(8.0f, sr);
        if (memory < 0.000001f) memory = 0.0f;
      }
      // The fast follower rules until it falls below half of the slow one. If both stand at 10 dB
      // when the signal stops, the slow tail takes over from about 5 dB.
      const float r = std::max(fast.value, 0.5f * slow.value);
      const float gf = dsp::common::db_to_amp(-r) * mk;
      // The 0.05 offset keeps k above zero when warmth is 0, since the next line divides by it.
      const float k = 0.9f * w + 0.05f;
      // This undoes the small-signal gain of the tanh stage: the drive 2k cancels against 0.5 / k,
      // and 1.0927327 is 1 / (1 - tanh(0.3)^2), the inverse of the curve's slope at the bias.
      // Changing the bias means changing this constant too.
      const float scale = (0.5f / k) * 1.0927327f;
      float* io[2] = {left + i, right + i};
      for (int c = 0; c < 2; ++c) {
        const float x = *io[c];
        // Subtracting tanh(0.3) makes silence map to zero; the asymmetric curve still produces DC
        // under signal, which the per-channel blocker removes.
        const float o = dc[c].run(scale * (std::tanh(k * 2.0f * x * gf + 0.3f) - bias), dc_coef);
        *io[c] = x + mx * (o - x);
      }
    }
  }
};

// Evaluates the FET compressor per sample. Unlike the opto it has no level envelope: the knee
// works on the instantaneous peak after input gain, and a single follower smooths the resulting
// reduction in dB.
struct FetRef {
  float sr = 48000;
  Smoother in_gain{2, 2}, out_gain{1, 1}, mix{1, 1}, slope{0.75f, 0.75f}, knee{6, 6}, all{0, 0};
  float att = 0, rel = 0, all_att = 0, all_rel = 0, dc_coef = 0;
  Follower env;
  DcBlock dc[2];

  FetRef() {
    const float step = Smoother::step_for(0.02f, sr);
    for (Smoother* g : {&in_gain, &out_gain, &mix, &slope, &knee, &all}) g->step = step;
    dc_coef = dsp::classic::dc_block_coef(sr);
  }
  void set(const dsp::ParamMap& m, bool first) {
    in_gain.target = std::pow(10.0f, get(m, "input_db", 6) / 20.0f);
    out_gain.target = std::pow(10.0f, get(m, "output_db", 0) / 20.0f);
    mix.target = std::clamp(get(m, "mix", 1), 0.0f, 1.0f);
    const auto ratio = dsp::classic::fet_ratio(get(m, "ratio", 4));
    slope.target = ratio.slope;
    knee.target = ratio.knee_db;
    all.target = get(m, "all", 0) > 0.5f ? 1.0f : 0.0f;
    // Microseconds become milliseconds here, so the default 200 turns into 0.2 ms; with `all` on,
    // the attack is then 2.5 x 0.2 + 0.15 = 0.65 ms and the 250 ms release shortens to 137.5 ms.
    const float a = std::clamp(get(m, "attack_us", 200), 20.0f, 800.0f) * 0.001f;
    const float r = std::clamp(get(m, "release_ms", 250), 50.0f, 1100.0f);
    att = lag_coef_ms(a, sr);
    rel = lag_coef_ms(r, sr);
    all_att = lag_coef_ms(2.5f * a + 0.15f, sr);
    all_rel = lag_coef_ms(0.55f * r, sr);
    if (first)
      for (Smoother* g : {&in_gain, &out_gain, &mix, &slope, &knee, &all}) g->jump();
  }
  void block(float* left, float* right, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      const float gi = in_gain.tick(), go = out_gain.tick(), mx = mix.tick(), s = slope.tick(), w = knee.tick();
      const float a = all.tick();
      const float p = std::max(std::fabs(gi * left[i]), std::fabs(gi * right[i]));
      // Adding 10 dB puts the threshold at -10 dB; `all` moves its two curves 3 dB to either side
      // of that.
      const float over = dsp::common::amp_to_db(p) + 10.0f;
      float g = dsp::common::knee_reduction_db(over, s, w);
      if (a > 0.0f) {
        const float g1 = dsp::common::knee_reduction_db(over + 3.0f, 0.75f, 10.0f);
        const float g2 = dsp::common::knee_reduction_db(over - 3.0f, 1.0f, 6.0f);
        g += a * (g1 + 0.37f * g2 - g);
      }
      // The coefficients, not the times, are interpolated, and this happens every sample because
      // `a` may be gliding.
      env.attack = att + a * (all_att - att);
      env.release = rel + a * (all_rel - rel);
      // Writing the zero back into the follower matters: it ends the decaying tail in the state
      // itself, not just in this sample's result.
      const float e = env.run(g) < 0.000001f ? (env.value = 0.0f) : env.value;
      const float gf = dsp::common::db_to_amp(-e);
      // Saturation deepens with compression, from 0.12 at rest to a cap of 0.9 at about 22.3 dB of
      // reduction, before `all` adds up to 0.5.
      const float k = std::min(0.035f * e + 0.12f, 0.9f) + 0.5f * a;
      const float b = 0.12f + 0.08f * a;
      const float tb = std::tanh(b);
      // Together with `drive` this gives the curve unity gain for small signals, as the slope at
      // the bias point is 1 - tb * tb.
      const float scale = (1.2589254f / k) * (1.0f / (1.0f - tb * tb));
      const float drive = k / 1.2589254f;
      float* io[2] = {left + i, right + i};
      for (int c = 0; c < 2; ++c) {
        const float x = *io[c];
        const float o = dc[c].run((std::tanh(b + drive * ((gi * x) * gf)) - tb) * scale, dc_coef);
        *io[c] = x + mx * (go * o - x);
      }
    }
  }
};

double worst_db(const std::vector<float>& a, const std::vector<float>& b) {
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(double(a[i]) - double(b[i])));
  // The floor keeps the logarithm finite when the two buffers are identical.
  return testing_support::to_db(std::max(worst, 1e-30));
}

// Runs the device and the reference over the same programme in uneven blocks, switching between
// two settings every few blocks so that every control glides, and answers the worst difference
// of either channel in dBFS.
template <class Ref>
double null_db(const char* id, const dsp::ParamMap& a, const dsp::ParamMap& b) {
  const size_t n = 48000;
  auto xl = testing_support::noise(n, 21, 0.4), xr = testing_support::noise(n, 22, 0.4);
  for (size_t i = 0; i < n; ++i) {
    // The swell moves between 0.05 and 0.95 three times a second while the right channel moves the
    // opposite way, so either channel gets to lead the shared detector.
    const float swell = float(0.5 + 0.45 * std::sin(2 * M_PI * 3.0 * double(i) / 48000.0));
    xl[i] *= swell;
    xr[i] *= 1.0f - 0.8f * swell;
  }
  testing_support::Rig rig(id, a);
  Ref ref;
  dsp::ParamMap full = rig.params;
  ref.set(full, true);
  auto rl = xl, rr = xr;
  const size_t sizes[] = {512, 77, 1024, 300, 1};
  size_t at = 0;
  for (int blk = 0; at < n; ++blk) {
    // Settings repeat every six blocks and sizes every five, so over 30 blocks each size meets
    // each half of the cycle.
    const dsp::ParamMap& p = blk % 6 < 3 ? a : b;
    for (const auto& [k, v] : p) full[k] = v;
    rig.dev->set_params(full);
    ref.set(full, false);
    const size_t m = std::min(sizes[blk % 5], n - at);
    rig.dev->process(xl.data() + at, xr.data() + at, uint32_t(m), rig.ctx);
    ref.block(rl.data() + at, rr.data() + at, m);
    at += m;
  }
  return std::max(worst_db(xl, rl), worst_db(xr, rr));
}

TEST(CharacterNull, OptoMatchesItsPerSampleReference) {
  // The tanh of the tube stage is the vectorised one (within 4 float steps of the library's);
  // at the default warmth that stays far below -120 dBFS.
  const dsp::ParamMap a = {{"peak_reduction", 0.8}, {"gain_db", 3.0}};
  const dsp::ParamMap b = {{"peak_reduction", 0.5}, {"gain_db", 0.0}, {"limit", 1.0}, {"mix", 0.7}};
  EXPECT_LT(null_db<OptoRef>("opto", a, b), -120.0);
}

TEST(CharacterNull, FetMatchesItsPerSampleReference) {
  const dsp::ParamMap a = {{"input_db", 24.0}};
  const dsp::ParamMap b = {{"input_db", 18.0}, {"all", 1.0}, {"ratio", 12.0}, {"mix", 0.6}, {"output_db", -3.0}};
  EXPECT_LT(null_db<FetRef>("fet", a, b), -120.0);
}

}  // namespace
