// A pad's runtime settings and a mic's gains, from the values a project or a kit gives.
#include "engine/dsp/tamblo/sampler/pad_rt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace tb = dsp::tamblo;
using tb::sampler::PadRt;

// Rows not listed keep what a fresh PadValues holds, so each expectation sees the effect of the
// named rows alone after PadRt::from has converted them.
PadRt with(std::initializer_list<std::pair<size_t, double>> values) {
  tb::PadValues v;
  for (const auto& [row, x] : values) v[row] = x;
  return PadRt::from(v);
}

TEST(TambloPadRt, PanPitchAndTimes) {
  struct Pan {
    double pan, l, r;
  };
  // The gains follow an equal-power law scaled by the square root of 2, which puts both sides at
  // 1.0 in the centre. For pan 0.5 the angle is 67.5 degrees: 1.4142 * cos gives 0.5412 and 1.4142
  // * sin gives 1.3066.
  for (const Pan& c : {Pan{0.5, 0.5412, 1.3066}, Pan{1.0, 0.0, 1.4142}, Pan{0.0, 1.0, 1.0}, Pan{-1.0, 1.4142, 0.0}}) {
    const PadRt p = with({{tb::pad_row::pan, c.pan}});
    EXPECT_NEAR(p.pan_l, c.l, 1e-4) << c.pan;
    EXPECT_NEAR(p.pan_r, c.r, 1e-4) << c.pan;
  }
  EXPECT_DOUBLE_EQ(with({{tb::pad_row::tune_st, 12}}).pitch, 2.0);
  // Semitones and cents add up before the exponent: -12 st and +50 cents are -11.5 st, and
  // 2^(-11.5 / 12) is 0.51465.
  EXPECT_NEAR(with({{tb::pad_row::tune_st, -12}, {tb::pad_row::cents, 50}}).pitch, 0.5 * std::exp2(0.5 / 12), 1e-12);
  EXPECT_NEAR(with({{tb::pad_row::tune_st, -12}, {tb::pad_row::cents, 50}}).pitch, 0.51465, 1e-5);
  // The top of the decay row means no decay at all: 9999 ms is still a real time of 9.999 s, while
  // 9999.5 becomes infinity.
  EXPECT_TRUE(std::isinf(with({{tb::pad_row::decay_ms, 9999.5}}).decay_s));
  EXPECT_FLOAT_EQ(with({{tb::pad_row::decay_ms, 9999}}).decay_s, 9.999f);
  EXPECT_DOUBLE_EQ(with({{tb::pad_row::start_ms, 250}}).start_s, 0.25);
  EXPECT_FLOAT_EQ(with({{tb::pad_row::level_db, -6}}).gain, static_cast<float>(std::pow(10.0, -0.3)));
  // Damping falls as resonance rises, from 1.414 at 0 to 0.084 at 1, so it stays above zero even
  // at full resonance.
  EXPECT_NEAR(with({{tb::pad_row::resonance, 1}}).damping, 0.084, 1e-6);
  EXPECT_NEAR(with({{tb::pad_row::resonance, 0}}).damping, 1.414, 1e-6);
}

TEST(TambloPadRt, WholeNumbersAndSwitches) {
  // Whole-number rows round to the nearest integer instead of truncating: -0.6 gives -1 and 2.5
  // gives 3. The hit row is also capped at 8.
  EXPECT_EQ(with({{tb::pad_row::choke, -0.6}}).choke, -1);
  EXPECT_EQ(with({{tb::pad_row::choke, 2.5}}).choke, 3);
  EXPECT_EQ(with({{tb::pad_row::sat_type, 2.6}}).sat_type, 3);
  EXPECT_EQ(with({{tb::pad_row::sat_type, 1.4}}).sat_type, 1);
  EXPECT_EQ(with({{tb::pad_row::hit, 9}}).hit, 8);
  // Both thresholds are strict: a ratio of exactly 1.001 and a gain of exactly 0.01 dB in either
  // direction still count as off. One gain row past the limit is enough to set eq_on.
  EXPECT_FALSE(with({{31, 1.001}}).comp_on);
  EXPECT_TRUE(with({{31, 1.002}}).comp_on);
  for (size_t gain_row : {21, 23, 26, 29}) {
    EXPECT_FALSE(with({{gain_row, 0.01}}).eq_on) << gain_row;
    EXPECT_FALSE(with({{gain_row, -0.01}}).eq_on) << gain_row;
    EXPECT_TRUE(with({{gain_row, 0.011}}).eq_on) << gain_row;
    EXPECT_TRUE(with({{gain_row, -0.011}}).eq_on) << gain_row;
  }
  const PadRt d = PadRt::from(tb::PadValues{});
  EXPECT_FALSE(d.gated || d.reverse || d.mute || d.solo || d.eq_on || d.comp_on);
  EXPECT_TRUE(with({{tb::pad_row::gated, 0.6}}).gated);
  EXPECT_FALSE(with({{tb::pad_row::mute, 0.5}}).mute);
  EXPECT_TRUE(with({{tb::pad_row::solo, 1}}).solo);
  EXPECT_TRUE(with({{tb::pad_row::reverse, 1}}).reverse);
  // The arrays follow the row order: eq starts at row 20, comp at row 30 and trans at row 35, so
  // row 24 lands in eq[4].
  const PadRt e = with({{20, 120}, {24, 2.5}, {35, -3}, {36, 4}, {30, -20}, {34, 6}});
  EXPECT_FLOAT_EQ(e.eq[0], 120.0f);
  EXPECT_FLOAT_EQ(e.eq[4], 2.5f);
  EXPECT_FLOAT_EQ(e.trans[0], -3.0f);
  EXPECT_FLOAT_EQ(e.trans[1], 4.0f);
  EXPECT_FLOAT_EQ(e.comp[0], -20.0f);
  EXPECT_FLOAT_EQ(e.comp[4], 6.0f);
}

// Values straight from a project or a downloaded kit.json: held to the rows, never infinite.
TEST(TambloPadRt, OutOfRangeAndNonFiniteValuesStayInTheRows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Tuning is held to 24 semitones either way, hence 2^(24 / 12) = 4 and 2^(-24 / 12) = 0.25. A
  // NaN falls back to the row's default, not to one of its limits.
  EXPECT_DOUBLE_EQ(with({{tb::pad_row::tune_st, 1e6}}).pitch, 4.0);
  EXPECT_DOUBLE_EQ(with({{tb::pad_row::tune_st, -1e27}}).pitch, 0.25);
  EXPECT_DOUBLE_EQ(with({{tb::pad_row::tune_st, nan}}).pitch, 1.0);
  EXPECT_FLOAT_EQ(with({{tb::pad_row::level_db, 1e6}}).gain, static_cast<float>(std::pow(10.0, 12.0 / 20.0)));
  EXPECT_FLOAT_EQ(with({{tb::pad_row::level_db, nan}}).gain, 1.0f);
  EXPECT_DOUBLE_EQ(with({{tb::pad_row::start_ms, -1e27}}).start_s, 0.0);
  EXPECT_EQ(with({{tb::pad_row::choke, nan}}).choke, -1);
  EXPECT_EQ(with({{tb::pad_row::hit, 1e6}}).hit, 8);
  const PadRt all_nan = [&] {
    tb::PadValues v;
    for (double& x : v.v) x = nan;
    return PadRt::from(v);
  }();
  const PadRt def = PadRt::from(tb::PadValues{});
  // NaN never compares equal to itself, so these equalities also fail if a NaN gets through to a
  // result.
  EXPECT_EQ(all_nan.pitch, def.pitch);
  EXPECT_EQ(all_nan.eq, def.eq);
  EXPECT_EQ(all_nan.gain, def.gain);
  EXPECT_EQ(all_nan.decay_s, def.decay_s);
}

TEST(TambloMicGain, MuteLevelAndBalance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double level, pan, mute, l, r;
  };
  // Level and balance multiply: -6 dB is 0.50119, times 0.5412 and 1.3066 for pan 0.5 gives 0.2712
  // and 0.6548. A level of 99 is held to +12 dB, or 3.98107, and NaN in all three rows gives the
  // unity defaults.
  for (const Case& c : {Case{0, 0, 1, 0, 0}, Case{-6, 0.5, 0, 0.2712, 0.6548}, Case{0, 0, 0, 1, 1},
                        Case{-6, 0, 0, 0.50119, 0.50119}, Case{-6, -1, 0, 0.70879, 0},
                        Case{99, 0, 0, 3.98107, 3.98107}, Case{nan, nan, nan, 1, 1}}) {
    dsp::tamblo::MicValues m;
    m[tb::mic_row::level_db] = c.level;
    m[tb::mic_row::pan] = c.pan;
    m[tb::mic_row::mute] = c.mute;
    const auto g = tb::sampler::mic_gain(m);
    EXPECT_NEAR(g.left, c.l, 1e-4) << c.level << " " << c.pan;
    EXPECT_NEAR(g.right, c.r, 1e-4) << c.level << " " << c.pan;
  }
}

}  // namespace
