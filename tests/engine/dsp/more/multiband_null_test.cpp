// The multiband's block-wise evaluation against a straightforward per-sample reference of the same
// algorithm: every band filtered, detected, followed and summed one frame at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/envelope.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/more/multiband.h"
#include "engine/dsp/more/xover.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::more::Multiband;
using dsp::more::Xover;

// One frame at a time; the low band's compensation is either the crossover's one all-pass
// section or the full four-section split summed back.
struct Reference {
  Xover low[2], high[2], ap_split[2], key_low[2], key_high[2];
  dsp::Biquad ap[2];
  float thr[3], slope[3];
  dsp::common::Smoother gain[3];
  dsp::common::Follower gr[3];
  bool four_sections = false;

  void set(float sr, const dsp::ParamMap& m, bool first) {
    auto get = [&](const char* name, double def) { return float(dsp::param_or(m, name, def)); };
    const float lo = get("low_freq", 150), hi = std::max(get("high_freq", 3000), 1.5f * lo);
    for (int c = 0; c < 2; ++c) {
      low[c].set(sr, lo);
      key_low[c].set(sr, lo);
      high[c].set(sr, hi);
      key_high[c].set(sr, hi);
      ap_split[c].set(sr, hi);
      dsp::Biquad a = high[c].allpass_section();
      a.s1 = ap[c].s1;
      a.s2 = ap[c].s2;
      ap[c] = a;
    }
    const char* names[3] = {"low", "mid", "high"};
    for (int b = 0; b < 3; ++b) {
      const std::string n = names[b];
      thr[b] = get((n + "_threshold_db").c_str(), -20);
      slope[b] = 1.0f - 1.0f / std::max(get((n + "_ratio").c_str(), 2), 1.0f);
      gain[b].step = dsp::common::Smoother::step_for(0.02f, sr);
      gain[b].target = std::pow(10.0f, get((n + "_gain_db").c_str(), 0) / 20.0f);
      if (first) gain[b].jump();
      gr[b].attack = dsp::common::lag_coef_ms(get("attack_ms", 15), sr);
      gr[b].release = dsp::common::lag_coef_ms(get("release_ms", 150), sr);
    }
  }

  void frame(float& l, float& r, const float* key) {
    float band[2][3], kb[2][3];
    const float x[2] = {l, r};
    for (int c = 0; c < 2; ++c) {
      float lo, rest;
      low[c].split(x[c], lo, rest);
      high[c].split(rest, band[c][1], band[c][2]);
      band[c][0] = four_sections ? ap_split[c].allpass(lo) : ap[c].tick(lo);
      if (key) {
        key_low[c].split(key[c], kb[c][0], rest);
        key_high[c].split(rest, kb[c][1], kb[c][2]);
      }
    }
    float ol = 0, orr = 0;
    for (int b = 0; b < 3; ++b) {
      const float level = key ? std::max(std::fabs(kb[0][b]), std::fabs(kb[1][b]))
                              : std::max(std::fabs(band[0][b]), std::fabs(band[1][b]));
      const float over = std::max(dsp::common::amp_to_db(level) - thr[b], 0.0f);
      const float red = gr[b].run(over * slope[b]);
      const float g = gain[b].tick() * dsp::common::db_to_amp(-red);
      ol += band[0][b] * g;
      orr += band[1][b] * g;
    }
    l = ol;
    r = orr;
  }
};

double worst_db(const std::vector<float>& a, const std::vector<float>& b) {
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(double(a[i]) - double(b[i])));
  return testing_support::to_db(std::max(worst, 1e-30));
}

struct Case {
  const char* name;
  bool key;
  bool four_sections;
};

TEST(MultibandNull, BlockWiseEvaluationMatchesTheFrameByFrameReference) {
  // The one-section compensation against the same algorithm frame by frame, with controls and
  // crossovers moving; then against the four-section split summed back, which it replaced. That
  // one is compared at fixed crossovers: a moving crossover retunes the two structures' states
  // differently, and their outputs part for a moment while the new coefficients settle in.
  const Case cases[] = {{"plain", false, false}, {"keyed", true, false}, {"four-section compensation", false, true}};
  const dsp::ParamMap a = {{"low_threshold_db", -30.0}, {"mid_threshold_db", -36.0}, {"high_threshold_db", -24.0},
                           {"low_ratio", 4.0},          {"high_ratio", 3.0},        {"attack_ms", 2.0},
                           {"mid_gain_db", 3.0}};
  dsp::ParamMap b = a;
  b["mid_gain_db"] = -6.0;
  b["low_freq"] = 220.0;
  b["high_freq"] = 2500.0;
  for (const Case& c : cases) {
    const size_t n = 24000;
    auto xl = testing_support::noise(n, 11, 0.5), xr = testing_support::noise(n, 12, 0.3);
    for (size_t i = 0; i < n; ++i) xl[i] += float(0.4 * std::sin(0.01 * double(i)));
    const auto kl = testing_support::sine(80.0, 48000, n, 0.9), kr = testing_support::noise(n, 13, 0.2);
    Multiband mb;
    mb.prepare(512, 48000);
    Reference ref;
    ref.four_sections = c.four_sections;
    auto rl = xl, rr = xr;
    for (size_t at = 0, blk = 0; at < n; at += 300, ++blk) {
      const dsp::ParamMap& p = blk % 20 < 10 || c.four_sections ? a : b;
      mb.set_params(p);
      ref.set(48000, p, blk == 0);
      const uint32_t m = uint32_t(std::min<size_t>(300, n - at));
      dsp::ProcessCtx ctx;
      if (c.key) ctx.sidechain = dsp::Sidechain{{kl.data() + at, m}, {kr.data() + at, m}};
      mb.process(xl.data() + at, xr.data() + at, m, ctx);
      for (uint32_t j = 0; j < m; ++j) {
        const float key[2] = {kl[at + j], kr[at + j]};
        ref.frame(rl[at + j], rr[at + j], c.key ? key : nullptr);
      }
    }
    EXPECT_LT(worst_db(xl, rl), -120.0) << c.name;
    EXPECT_LT(worst_db(xr, rr), -120.0) << c.name;
    EXPECT_GT(mb.gain_reduction_db(0), 1.0f) << c.name << ": the low band works";
  }
}

}  // namespace
