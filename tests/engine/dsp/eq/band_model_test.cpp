/*
 * Pins down the EQ's band model: the parameter table, the reading of names and numbers, the
 * fitting of written values, the filter sections designed for a band and the curve derived from
 * them. A parameter map is read into a BandCfg, design() turns that into sections, and BandCurve
 * gives their level at a frequency passed through warp(). Bands count from zero in the functions
 * but from one in the parameter names, so band 1 in a call is b2_ in a map.
 */
#include "engine/dsp/eq/band.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/eq/eq.h"
#include "engine/dsp/registry.h"

namespace {

using namespace dsp::eq;

// Four rows come before the bands, then ten per band, 4 + 24 * 10 = 244, so a row sits at 4 + 10 *
// band + field. b7_dyn_thresh, for one, is at 4 + 10 * 6 + 7 = 71. Reordering rows or fields
// shifts these positions.
TEST(EqRows, TheTableHas244RowsInBandOrder) {
  const auto r = rows();
  ASSERT_EQ(r.size(), 244u);
  EXPECT_EQ(r[0].name, "output_db");
  EXPECT_EQ(r[3].name, "solo_band");
  EXPECT_EQ(r[3].unit, "band");
  EXPECT_EQ(r[2].unit, "");
  EXPECT_EQ(r[4].name, "b1_on");
  EXPECT_EQ(r[4].help, "band 1 on/off");
  EXPECT_EQ(r[4 + 10 * 23].help, "band 24 on/off");
  EXPECT_EQ(r[4 + 10 * 23 + 9].name, "b24_bypass");
  EXPECT_EQ(r[4 + 10 * 6 + 7].name, "b7_dyn_thresh");
  EXPECT_EQ(r[4 + 10 * 6 + 7].def, -30.0);
  EXPECT_EQ(r[4 + 5].unit, "dB/oct");
  EXPECT_EQ(r[4 + 4].min, 0.05);
  const double freqs[24] = {300,  1000, 3500, 80,   120,  8000, 18000, 200,   500,   2000, 5000, 12000,
                            60,   150,  400,  800,  1500, 2500, 4500,  6500,  10000, 15000, 40, 100};
  for (int b = 0; b < 24; ++b) EXPECT_EQ(band_row(b, field::freq)->def, freqs[b]) << b;
  EXPECT_EQ(defaults().size(), 244u);
  EXPECT_EQ(band_row(24, 0), nullptr);
  EXPECT_EQ(band_row(0, 10), nullptr);
  EXPECT_EQ(band_name(24, 0), "");
}

TEST(EqRows, TheDeviceIsInTheTable) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("EQ");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "EQ");
  EXPECT_EQ(info->params.size(), 244u);
  EXPECT_TRUE(info->description.starts_with("Parametric EQ with up to 24 bands (b1…b24)."));
  EXPECT_NE(dynamic_cast<Eq*>(dsp::create("eq").get()), nullptr);
}

// Band type names ignore case, accept a hyphen, underscore or space between words, and have short
// forms such as ls and HP. A bare shelf picks neither of the two shelf types. For placements a
// trailing space is enough to be refused.
TEST(EqNames, TypesAndPlacesAreReadFromNames) {
  struct Case { const char* text; std::optional<BandType> want; };
  for (const Case& c : {Case{"Low-Shelf", BandType::low_shelf}, Case{"LOW_SHELF", BandType::low_shelf},
                        Case{"ls", BandType::low_shelf}, Case{"HP", BandType::low_cut},
                        Case{"band pass", BandType::band_pass}, Case{"shelf", std::nullopt},
                        Case{"Peaking", BandType::bell}, Case{"tilt shelf", BandType::tilt},
                        Case{"\xE2\x84\xAA" "ilt", std::nullopt},  // Kelvin sign lower-cases to 'k'
                        Case{"T\xC4\xB0LT", BandType::tilt},       // dotted capital I: 'i' + combining dot
                        Case{"", std::nullopt}})
    EXPECT_EQ(BandType::from_name(c.text), c.want) << c.text;
  struct PCase { const char* text; std::optional<Place> want; };
  for (const PCase& c : {PCase{"Centre", Place::mid}, PCase{"l", Place::left}, PCase{"both ", std::nullopt},
                         PCase{"Mid", Place::mid}, PCase{"mid ", std::nullopt}, PCase{"left-only", std::nullopt},
                         PCase{"SIDES", Place::side}})
    EXPECT_EQ(Place::from_name(c.text), c.want) << c.text;
  EXPECT_EQ(BandType(BandType::high_cut).name(), "high_cut");
  EXPECT_EQ(Place(Place::side).name(), "side");
}

// Halves go away from zero: 1.5 becomes 2 and 2.5 becomes 3, where rounding to even would give 2
// for both. Results outside the index range go to the nearest end, and NaN becomes a bell.
TEST(EqNames, NumbersRoundHalfAwayFromZeroAndClamp) {
  EXPECT_EQ(BandType::from_f(1.5), BandType::high_shelf);
  EXPECT_EQ(BandType::from_f(2.5), BandType::low_cut);
  EXPECT_EQ(BandType::from_f(-3), BandType::bell);
  EXPECT_EQ(BandType::from_f(9), BandType::tilt);
  EXPECT_EQ(BandType::from_f(std::nan("")), BandType::bell);
  EXPECT_EQ(Place::from_f(3.5), Place::side);
  EXPECT_EQ(Place::from_f(7), Place::side);
}

TEST(EqBandCfg, SlopesSnapToTheNearestStepTiesGoingDown) {
  struct Case { double in, out; };
  for (const Case c : {Case{9, 6}, Case{30, 24}, Case{60, 48}, Case{84, 72}, Case{100, 96}, Case{20, 18},
                       Case{40, 36}, Case{1, 6}})
    EXPECT_EQ(snap_slope(c.in), c.out) << c.in;
  // 0.6 switches on and 0.5 does not, so a switch needs more than a half. from_params() rounds the
  // type and snaps the slope but leaves the frequency alone; its limits are applied in design().
  dsp::ParamMap m{{"b2_on", 0.6}, {"b2_bypass", 0.5}, {"b2_slope", 30}, {"b2_freq", 2}, {"b2_type", 3.5}};
  const BandCfg c = BandCfg::from_params(m, 1);
  EXPECT_TRUE(c.on);
  EXPECT_FALSE(c.bypass);
  EXPECT_EQ(c.slope, 24);
  EXPECT_EQ(c.freq, 2);  // taken as it is
  EXPECT_EQ(c.type, BandType::high_cut);
  EXPECT_EQ(c.q, 1.0);  // missing: the row default
  EXPECT_EQ(c.dyn_thresh, -30.0);
  EXPECT_EQ(BandCfg::from_params({}, 6).freq, 18000.0);
}

// Unlike from_params(), put() fits the frequency to its row before storing it: 200000 becomes
// 30000. A q of 0 becomes 0.05.
TEST(EqPut, ValuesAreNormalisedAndClampedToTheirRows) {
  dsp::ParamMap m;
  put(m, 0, field::on, 0.5);
  put(m, 0, field::type, 3.5);
  put(m, 0, field::freq, 200000);
  put(m, 0, field::slope, 40);
  put(m, 0, field::place, -2);
  put(m, 0, field::q, 0);
  EXPECT_EQ(m.at("b1_on"), 0.0);
  EXPECT_EQ(m.at("b1_type"), 4.0);
  EXPECT_EQ(m.at("b1_freq"), 30000.0);
  EXPECT_EQ(m.at("b1_slope"), 36.0);
  EXPECT_EQ(m.at("b1_place"), 0.0);
  EXPECT_EQ(m.at("b1_q"), 0.05);
}

TEST(EqPut, InitBandLeavesTheOnSwitchAlone) {
  for (double on : {0.0, 1.0}) {
    dsp::ParamMap m{{"b5_on", on}, {"b5_gain", 7}, {"b5_dyn_range", -3}};
    init_band(m, 4, BandType::notch, 4321);
    EXPECT_EQ(m.at("b5_on"), on);
    EXPECT_EQ(m.at("b5_type"), 5.0);
    EXPECT_EQ(m.at("b5_freq"), 4321.0);
    EXPECT_EQ(m.at("b5_gain"), 0.0);
    EXPECT_EQ(m.at("b5_q"), 4.0);
    EXPECT_EQ(m.at("b5_slope"), 12.0);
    EXPECT_EQ(m.at("b5_dyn_thresh"), -30.0);
    EXPECT_EQ(m.at("b5_dyn_range"), 0.0);
    EXPECT_EQ(m.at("b5_bypass"), 0.0);
  }
}

// The slope divided by 6 is the filter order. Two orders share a section, and an odd order puts a
// one-pole section in front: 18 dB/oct is order 3, one one-pole plus one more section, so the
// count is 2.
TEST(EqDesign, CutsAreCascadesOfTheirOrder) {
  struct Case { double slope; int count; bool one_pole; };
  for (const Case c : {Case{6, 1, true}, Case{12, 1, false}, Case{18, 2, true}, Case{24, 2, false},
                       Case{36, 3, false}, Case{48, 4, false}, Case{72, 6, false}, Case{96, 8, false}}) {
    BandCfg cfg;
    cfg.type = BandType::low_cut;
    cfg.slope = c.slope;
    cfg.q = 2.0;
    Sections s;
    EXPECT_EQ(design(cfg, s, 48000, 0), c.count) << c.slope;
    EXPECT_EQ(s[0].one_pole, c.one_pole) << c.slope;
  }
  BandCfg cfg;
  cfg.type = BandType::low_cut;
  cfg.slope = 18;
  cfg.q = 2.0;
  Sections s;
  design(cfg, s, 48000, 0);
  EXPECT_DOUBLE_EQ(s[1].k, 2.0 * std::sin(M_PI / 6.0) * 0.7071067811865476 / 2.0);
  EXPECT_EQ(s[1].m2, -1.0);
}

// The design keeps the frequency between 5 Hz and 0.49 of the rate, 0.49 * 48000 = 23520. The gain
// comes from the last argument, not from cfg.gain, and 70 dB is cut to 60.
TEST(EqDesign, FrequencyAndGainAreClampedByTheDesign) {
  BandCfg cfg;
  cfg.freq = 30000;
  Sections s;
  design(cfg, s, 48000, 6);
  EXPECT_DOUBLE_EQ(s[0].g, std::tan(M_PI * 23520.0 / 48000.0));
  cfg.freq = 2;
  design(cfg, s, 48000, 6);
  EXPECT_DOUBLE_EQ(s[0].g, std::tan(M_PI * 5.0 / 48000.0));
  cfg.freq = 1000;
  Sections a, b;
  design(cfg, a, 48000, 70);
  design(cfg, b, 48000, 60);
  EXPECT_EQ(a[0].m1, b[0].m1);
  design(cfg, a, 48000, 0);
  EXPECT_EQ(a[0].m1, 0.0);  // a flat bell is exactly transparent
}

// At a rate of 10 the upper limit, 0.49 * 10 = 4.9, lies below the lower one of 5 Hz, so no
// frequency is left. At 10.25 the upper limit is 5.02 and a single section results.
TEST(EqDesign, AnEmptyFrequencyRangeHasNoDesign) {
  BandCfg cfg;
  Sections s;
  EXPECT_EQ(design(cfg, s, 10.0, 0), std::nullopt);
  EXPECT_EQ(design(cfg, s, std::nan(""), 0), std::nullopt);
  EXPECT_FALSE(isolating_section(BandType::bell, 100, 1, 8.0).has_value());
  EXPECT_EQ(warp(-1.0, 100), std::nullopt);
  EXPECT_EQ(design(cfg, s, 10.25, 0), 1);
  EXPECT_EQ(BandCurve(cfg, 10.0, 6).count, 0);
}

TEST(EqCurve, CornersAndCentresReadTheirLevels) {
  BandCfg cut;
  cut.type = BandType::high_cut;
  cut.freq = 2000;
  cut.q = 0.7071067811865476;
  cut.slope = 12;
  EXPECT_NEAR(BandCurve(cut, 48000, 0).db_t(*warp(48000, 2000)), -3.0103, 0.0001);
  BandCfg bell;
  bell.freq = 1000;
  const BandCurve bc(bell, 48000, 6);
  EXPECT_NEAR(bc.db_t(*warp(48000, 1000)), 6.0, 0.0005);
  EXPECT_NEAR(bc.db_t(*warp(48000, 20)), 0.0, 0.01);
  // A tilt splits its gain between the two sides: 12 dB reads as -6 at the low end and +6 at the
  // high end.
  BandCfg tilt;
  tilt.type = BandType::tilt;
  tilt.q = 0.5;
  const BandCurve tc(tilt, 48000, 12);
  EXPECT_NEAR(tc.db_t(*warp(48000, 20)), -6.0, 0.05);
  EXPECT_NEAR(tc.db_t(*warp(48000, 20000)), 6.0, 0.2);
  BandCfg ls;
  ls.type = BandType::low_shelf;
  ls.q = 0.7071067811865476;
  EXPECT_NEAR(BandCurve(ls, 48000, -9).db_t(*warp(48000, 10)), -9.0, 0.01);
  BandCfg lc96 = cut;
  lc96.type = BandType::low_cut;
  lc96.slope = 96;
  const BandCurve lc(lc96, 48000, 0);
  // Both points lie below the 2 kHz corner and an octave apart, so their difference is the slope
  // itself.
  EXPECT_NEAR(lc.db_t(*warp(48000, 1000)) - lc.db_t(*warp(48000, 500)), 96.0, 1.0);
  EXPECT_EQ(BandCurve().db_t(0.1), 0.0);
}

// The shelf on the left alone shows that the channels are averaged as power: 3.456 dB is a ratio
// of 2.216, the untouched channel counts as 1, and 10 * log10(1.608) = 2.063.
TEST(EqCurve, LoudnessOfTheStaticCurve) {
  struct Case { BandType type; double freq, gain, q; Place place; double want; };
  for (const Case& c : {Case{BandType::bell, 1000, 6, 1, Place::stereo, 1.652},
                        Case{BandType::high_shelf, 1000, 6, 0.7071067811865476, Place::stereo, 3.456},
                        Case{BandType::high_shelf, 1000, 6, 0.7071067811865476, Place::left, 2.063},
                        Case{BandType::high_shelf, 100, 30, 0.7071067811865476, Place::stereo, 28.35}}) {
    BandCfg cfg;
    cfg.type = c.type;
    cfg.freq = c.freq;
    cfg.gain = c.gain;
    cfg.q = c.q;
    cfg.place = c.place;
    cfg.on = true;
    EXPECT_NEAR(curve_loudness_db(&cfg, 1, 48000, 1.0), c.want, 0.0015 * std::max(1.0, c.want / 3)) << c.want;
    cfg.bypass = true;
    EXPECT_EQ(curve_loudness_db(&cfg, 1, 48000, 1.0), 0.0);
  }
}

}  // namespace

namespace {
// A host rate too low for any band design must not throw out of the device.
TEST(EqDevice, AbsurdSampleRatesDoNotThrowFromTheAudioThread) {
  // At these three rates design() has no result, so set_params() and process() must cope with a
  // band that is on but has no sections.
  for (float rate : {8.0f, 0.5f, std::nanf("")}) {
    auto eq = dsp::create("eq");
    ASSERT_NE(eq, nullptr);
    eq->prepare(64, rate);
    dsp::ParamMap m = dsp::defaults_of(dsp::builtin_info("eq")->params);
    m["b1_on"] = 1.0;
    EXPECT_NO_THROW(eq->set_params(m));
    float l[64] = {}, r[64] = {};
    l[0] = 1.0f;
    EXPECT_NO_THROW(eq->process(l, r, 64, dsp::ProcessCtx{}));
  }
}
}  // namespace
