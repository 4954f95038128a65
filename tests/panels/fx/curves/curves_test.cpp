// The effect panels' curve builders as pure functions: what each maps to the screen at the
// settings an engineer would check (a level through the compressor, the centre of the tube
// curve, a flat gate, the filter at its cutoff), the choices that fall back to a default shape,
// the held edges, the empty lists for empty spans, and that every list is reserved exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/ondril/fx/gate.h"
#include "engine/dsp/ondril/fx/pump.h"
#include "panels/fx/curves/curves.h"

namespace {

using fx::curves::Points;
namespace c = fx::curves;

const ui::Rect kR{{10, 20}, {210, 120}};  // 200 x 100

void exact(const Points& p, size_t n) {
  EXPECT_EQ(p.size(), n);
  EXPECT_EQ(p.capacity(), p.size());
}

// y of a dB value on a -60..6 output axis of kR.
float db_y(float db) { return kR.max.y - (db + 60.0f) / 66.0f * kR.height(); }
float db_x(float db) { return kR.min.x + (db + 60.0f) / 66.0f * kR.width(); }

TEST(CompCurves, LevelsRatiosAndKnee) {
  const c::CompAxes hard{-20, 4, 0, 0};
  EXPECT_FLOAT_EQ(hard.out(-8), -17);
  EXPECT_FLOAT_EQ(hard.out(-30), -30);

  // The transfer points follow out(): -8 dB is i = 80 * 52 / 66 (not a point), so check every point.
  const Points t = c::comp_transfer(hard, kR);
  exact(t, 161);
  for (size_t i = 0; i < t.size(); ++i) {
    const float in = -60.0f + 66.0f * float(i) / 160.0f;
    EXPECT_FLOAT_EQ(t[i].x, db_x(in));
    EXPECT_NEAR(t[i].y, db_y(hard.out(in)), 1e-4);
  }
  // A hard corner at T: the slope below is 1, above 1/4.
  EXPECT_FLOAT_EQ(hard.out(-20) - hard.out(-30), 10);
  EXPECT_NEAR((hard.out(-10) - hard.out(-20)) / 10, 0.25f, 1e-6);
  EXPECT_FALSE(c::comp_knee_shown(hard.k));
  EXPECT_FALSE(c::comp_knee_shown(0.2f));
  EXPECT_TRUE(c::comp_knee_shown(0.3f));

  // Ratios at or below 1 are the line y = x + M.
  for (float r : {1.0f, 0.5f, -3.0f}) {
    const c::CompAxes flat{-20, r, 6, 3};
    for (float in : {-50.0f, -20.0f, -17.0f, 0.0f}) EXPECT_FLOAT_EQ(flat.out(in), in + 3) << r;
  }

  // The transfer curve is held 20 points beyond the plot; the knee segment is not.
  const c::CompAxes boost{-20, 1, 0, 40};
  const Points b = c::comp_transfer(boost, kR);
  EXPECT_FLOAT_EQ(b.back().y, kR.min.y - 20);
  const c::CompAxes soft{-20, 4, 10, 60};
  const Points k = c::comp_knee(soft, kR);
  exact(k, 25);
  EXPECT_FLOAT_EQ(k.front().x, db_x(-25));
  EXPECT_FLOAT_EQ(k.back().x, db_x(-15));
  EXPECT_LT(k.front().y, kR.min.y - 20);

  // Empty axis spans give empty lists.
  c::CompAxes empty = hard;
  empty.xhi = empty.xlo;
  EXPECT_TRUE(c::comp_transfer(empty, kR).empty());
  empty = hard;
  empty.yhi = empty.ylo;
  EXPECT_TRUE(c::comp_knee(empty, kR).empty());
}

TEST(AmpCurves, TubeModelsAndResponses) {
  const Points plain = c::tube_transfer(2, 3, kR);
  exact(plain, 121);
  for (int model : {0, 1, 2, 5, -1}) {
    const Points t = c::tube_transfer(model, 3, kR);
    exact(t, 121);
    EXPECT_FLOAT_EQ(t[60].x, 110);
    EXPECT_NEAR(t[60].y, 70, 1e-5) << model;  // through the centre
    if (model != 0 && model != 1)
      for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], plain[i]) << model;
  }
  for (size_t i = 0; i < plain.size(); ++i) {
    const float x = 3.0f * float(i) / 60.0f - 3.0f;
    EXPECT_NEAR(plain[i].y, 70 - std::tanh(x) * 45, 1e-4);
  }
  EXPECT_FLOAT_EQ(plain.front().x, 16);
  EXPECT_FLOAT_EQ(plain.back().x, 204);
  // The live segment lies on the static curve.
  const Points live = c::tube_live(0, 3, 1.5f, kR);
  const Points stat = c::tube_transfer(0, 3, kR);
  exact(live, 61);
  EXPECT_NEAR(live.front().x, stat[30].x, 1e-4);
  EXPECT_NEAR(live.front().y, stat[30].y, 1e-4);
  EXPECT_NEAR(live.back().y, stat[90].y, 1e-4);
  EXPECT_TRUE(c::tube_transfer(0, 0, kR).empty());
  EXPECT_TRUE(c::tube_live(0, 0, 1, kR).empty());

  const std::vector<float> xs = c::response_xs(10, 210, 100);
  EXPECT_EQ(xs.size(), 101u);
  EXPECT_EQ(xs.capacity(), xs.size());
  EXPECT_FLOAT_EQ(xs[50], 110);
  EXPECT_TRUE(c::response_xs(10, 210, 0).empty());
  const std::vector<float> db = {0, 24, -24, 90, -200};
  for (float k : {0.4f, 0.3f}) {
    const Points r = c::response_points(xs, db, 70, 100, k);
    exact(r, 5);
    EXPECT_FLOAT_EQ(r[0].y, 70);
    EXPECT_FLOAT_EQ(r[1].y, 70 - k * 100);
    EXPECT_FLOAT_EQ(r[2].y, 70 + k * 100);
    EXPECT_FLOAT_EQ(r[3].y, 70 - 30 * k * 100 / 24);
    EXPECT_FLOAT_EQ(r[4].y, 70 + 60 * k * 100 / 24);
  }
}

TEST(SynthCurves, ShapesScopeAndEnvelope) {
  const uint32_t n = 100;
  auto value = [](const Points& p, size_t i) { return (70 - p[i].y) / 42.0f; };
  const Points saw = c::osc_shape(0, n, kR);
  exact(saw, n + 1);
  EXPECT_FLOAT_EQ(value(saw, 0), -1);
  EXPECT_FLOAT_EQ(value(saw, n), -1);  // the third cycle starts
  EXPECT_NEAR(value(saw, 49), 2 * 0.98f - 1, 1e-5);
  const Points sq = c::osc_shape(1, n, kR);
  EXPECT_FLOAT_EQ(value(sq, 10), 1);
  EXPECT_FLOAT_EQ(value(sq, 30), -1);
  const Points sine = c::osc_shape(2, n, kR);
  EXPECT_NEAR(value(sine, 12), std::sin(2 * std::numbers::pi_v<float> * 0.24f), 1e-5);
  const Points tri = c::osc_shape(3, n, kR);
  for (int wave : {4, 9, -1}) {
    const Points t = c::osc_shape(wave, n, kR);
    for (size_t i = 0; i <= n; ++i) EXPECT_EQ(t[i], tri[i]) << wave;
  }
  EXPECT_FLOAT_EQ(value(tri, 0), 1);
  EXPECT_FLOAT_EQ(value(tri, 25), -1);
  EXPECT_TRUE(c::osc_shape(0, 0, kR).empty());

  // The scope: a sine of period 64 starting below zero; a near-silent window draws nothing.
  std::vector<float> w(2048);
  for (size_t i = 0; i < w.size(); ++i) w[i] = 0.5f * std::sin(2 * std::numbers::pi_v<float> * (float(i) - 20.5f) / 64);
  const size_t off = c::scope_offset(w);
  EXPECT_EQ(off, 21u);
  const Points s = c::scope(w, kR);
  exact(s, 960);
  EXPECT_FLOAT_EQ(s.front().x, 10);
  EXPECT_FLOAT_EQ(s.back().x, 210);
  EXPECT_NEAR(s[16].y, 70 - 42 * w[off + 16] / c::scope_peak(w), 1e-4);
  std::vector<float> quiet(2048, 1e-4f);
  EXPECT_TRUE(c::scope(quiet, kR).empty());
  // A shorter window is read only to its end.
  const std::vector<float> shortw(w.begin(), w.begin() + 500);
  const Points sh = c::scope(shortw, kR);
  exact(sh, 500 - off);
  EXPECT_TRUE(c::scope_trace(w, 2048, 960, 1, kR).empty());
  EXPECT_TRUE(c::scope_trace(w, 0, 960, 0, kR).empty());
  const Points base = c::scope_baseline(s, 70);
  exact(base, s.size());
  EXPECT_EQ(base[5].x, s[5].x);
  EXPECT_EQ(base[5].y, 70);

  const c::EnvTimes e{10, 100, 0.5f, 200};
  const Points d = c::env_decay(e, 400, kR);
  exact(d, 24);
  EXPECT_FLOAT_EQ(d.back().x, 10 + 110.0f / 400 * 200);
  EXPECT_NEAR(d.back().y, 120 - (0.5f + 0.5f * std::exp(-4.0f)) * 100, 1e-4);
  const Points r = c::env_release(e, 90, 400, kR);
  exact(r, 24);
  EXPECT_FLOAT_EQ(r.back().x, 210);
  EXPECT_NEAR(r.back().y, 120 - 0.5f * std::exp(-6.9f) * 100, 1e-4);
  EXPECT_TRUE(c::env_decay(e, 0, kR).empty());
  EXPECT_TRUE(c::env_release(e, 90, 0, kR).empty());
}

TEST(RackCurves, GatePumpSquashDistortionShimmer) {
  // The gater: patterns above 7 are pattern 7; a set step opens for its first 80 %.
  const Points g7 = c::pulse_shape(c::Pulse::gate, 7, 1, 16, kR);
  exact(g7, 601);
  const Points g9 = c::pulse_shape(c::Pulse::gate, 9, 1, 16, kR);
  for (size_t i = 0; i < g7.size(); ++i) EXPECT_EQ(g9[i], g7[i]);
  const uint16_t pat = dsp::ondril::fx::kGatePatterns[0];
  const Points g0 = c::pulse_shape(c::Pulse::gate, 0, 1, 16, kR);
  for (size_t i = 0; i < g0.size(); ++i) {
    const float pos = float(i) / 600.0f * 0.9999f * 16;
    const int step = int(pos);
    const bool open = (pat >> step & 1) && pos - float(step) < 0.8f;
    EXPECT_FLOAT_EQ(g0[i].y, open ? 20.0f : 120.0f) << i;
  }
  // The pump: shapes of 6 and more are the cosine.
  const Points p6 = c::pulse_shape(c::Pulse::pump, 6, 1, 4, kR);
  const Points p8 = c::pulse_shape(c::Pulse::pump, 8, 1, 4, kR);
  for (size_t i = 0; i < p6.size(); ++i) EXPECT_EQ(p8[i], p6[i]);
  for (size_t i = 0; i < p6.size(); ++i) {
    const float pos = float(i) / 600.0f * 0.9999f * 4;
    EXPECT_NEAR(p6[i].y, 120 - dsp::ondril::fx::pump_shape(6, pos - std::floor(pos)) * 100, 1e-3) << i;
  }
  // Depth 0 is a flat line along the top, for both.
  for (c::Pulse k : {c::Pulse::gate, c::Pulse::pump})
    for (const ui::Vec2& v : c::pulse_shape(k, 3, 0, 8, kR)) EXPECT_FLOAT_EQ(v.y, 20);

  const Points sq = c::squash_gain(0, 70, kR);
  exact(sq, 81);
  for (const ui::Vec2& v : sq) EXPECT_FLOAT_EQ(v.y, 70);
  EXPECT_FLOAT_EQ(sq.front().x, 10);
  EXPECT_FLOAT_EQ(sq.back().x, 210);

  // Distortion: mix 0 is the unity line; the transfer curve is held at +-1.1.
  const Points unity = c::dist_unity(kR);
  exact(unity, 201);
  const Points dry = c::dist_transfer({3, 24, 0}, kR);
  exact(dry, 201);
  for (size_t i = 0; i < unity.size(); ++i) EXPECT_NEAR(dry[i].y, unity[i].y, 1e-5);
  EXPECT_FLOAT_EQ(unity.front().y, 120);
  EXPECT_FLOAT_EQ(unity.back().y, 20);
  for (uint32_t type = 0; type < 10; ++type)
    for (const ui::Vec2& v : c::dist_transfer({type, 48, 1}, kR)) {
      EXPECT_GE(v.y, 70 - 1.1f * 50 - 1e-4f);
      EXPECT_LE(v.y, 70 + 1.1f * 50 + 1e-4f);
    }
  exact(c::dist_live({0, 12, 1}, 0.5f, kR), 61);

  // Shimmer: a frozen tail runs along the top and shows no halo.
  const Points frozen = c::shimmer_tail(2, true, 4, kR);
  exact(frozen, 101);
  for (const ui::Vec2& v : frozen) EXPECT_FLOAT_EQ(v.y, 20);
  EXPECT_FALSE(c::shimmer_halo_shown(0.5f, true));
  EXPECT_FALSE(c::shimmer_halo_shown(0, false));
  EXPECT_TRUE(c::shimmer_halo_shown(0.5f, false));
  const Points tail = c::shimmer_tail(2, false, 4, kR);
  EXPECT_FLOAT_EQ(tail[25].y, 20 + 0.5f * 100);  // -30 dB after 1 s
  EXPECT_FLOAT_EQ(tail[100].y, 120);             // held at -60
  const Points halo = c::shimmer_halo(2, 1, 4, kR);
  exact(halo, 101);
  EXPECT_NEAR(halo[0].y, 20 + 14.0f / 60 * 100, 1e-4);
  EXPECT_TRUE(c::shimmer_tail(0, false, 4, kR).empty());
  EXPECT_FALSE(c::shimmer_tail(0, true, 4, kR).empty());
  EXPECT_TRUE(c::shimmer_halo(2, 1, 0, kR).empty());
}

TEST(RackCurves, FilterResponse) {
  const kitx::FreqAxis axis{kR, 20, 20000};
  const Points lp = c::filter_response(0, 1000, 0, axis, kR);
  exact(lp, 141);
  EXPECT_FLOAT_EQ(lp.front().x, 10);
  EXPECT_NEAR(lp.back().x, 210, 1e-4);
  // At 1 kHz, between two points on the log axis, the 12 dB low-pass is 3 dB down.
  const float x = axis.x_of(1000);
  size_t i = 0;
  while (lp[i + 1].x < x) ++i;
  const float f = (x - lp[i].x) / (lp[i + 1].x - lp[i].x);
  EXPECT_NEAR(lp[i].y + f * (lp[i + 1].y - lp[i].y), 120 - 32.99f / 60 * 100, 0.1f);
  // Far above the cutoff it lies on the bottom edge; a resonant peak is held at the top.
  EXPECT_FLOAT_EQ(lp.back().y, 120);
  const Points peaky = c::filter_response(0, 1000, 1, axis, kR);
  float top = 1e9f;
  for (const ui::Vec2& v : peaky) top = std::min(top, v.y);
  EXPECT_FLOAT_EQ(top, 20);
  EXPECT_TRUE(c::filter_response(0, 1000, 0, {kR, 100, 100}, kR).empty());
}

}  // namespace
