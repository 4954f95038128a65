// The drum panel's helpers with a recording painter: the card's content box and title, the
// label's anchoring, the mark's size and colours, the waveform's columns and the stretch of
// pairs each reads, and the value texts, time texts and knob positions of the pad rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/tamblo/params.h"
#include "panels/tamblo/draw.h"
#include "panels/theme/palette.h"
#include "panels/ui/recorder.h"

namespace {

namespace tb = panels::tamblo;
using ui::Color;
using ui::Shape;
using Kind = ui::Shape::Kind;

// The channels are 242, 181 and 68; the colour numbers expected further down are worked out from
// these.
constexpr Color kAccent = Color::hex(0xF2B544);

// Copies the matching shapes and keeps the recorder's order, so an index into the result follows
// that order and the result stays usable after the recorder is cleared.
std::vector<Shape> of(const ui::Recorder& rec, Kind k) {
  std::vector<Shape> out;
  for (const Shape& s : rec.shapes())
    if (s.kind == k) out.push_back(s);
  return out;
}

// An unknown name marks the test as failed but does not stop it: the caller goes on with row 0, so
// failures that follow the first may only be its echo.
size_t row_of(std::string_view name) {
  for (size_t i = 0; i < dsp::tamblo::kPadRows; ++i)
    if (dsp::tamblo::PAD_PARAMS[i].name == name) return i;
  ADD_FAILURE() << name;
  return 0;
}

TEST(TambloDraw, TheColourAtOpacityRoundsItsChannels) {
  // Each channel is multiplied by opacity / 255 and rounded: 242 × 89 / 255 = 84.5 gives 84, and
  // 68 × 89 / 255 = 23.7 gives 24, where truncation would give 23. The opacity itself becomes the
  // alpha.
  EXPECT_EQ(tb::at_k(kAccent, 89), (Color{84, 63, 24, 89}));
  EXPECT_EQ(tb::at_k(kAccent, 45), (Color{43, 32, 12, 45}));
  EXPECT_EQ(tb::at_k(kAccent, 191), (Color{181, 136, 51, 191}));
  // The bytes the pad editor and settings card quote: rounding, not truncation.
  EXPECT_EQ(tb::at_k(Color::hex(0x0F1215), 183), (Color{0x0B, 0x0D, 0x0F, 0xB7}));
  EXPECT_EQ(tb::at_k(kAccent, 40), (Color{0x26, 0x1C, 0x0B, 0x28}));
  EXPECT_EQ(tb::at_k(kAccent, 204), (Color{0xC2, 0x91, 0x36, 0xCC}));
  EXPECT_EQ(tb::at_k(Color{242, 181, 68, 7}, 89), (Color{84, 63, 24, 89})) << "the colour's own alpha does not enter";
}

TEST(TambloDraw, ACardWithoutTitleDrawsNoLabelAndInsetsItsContent) {
  ui::Recorder rec;
  const ui::Rect content = tb::card(rec, {{10, 20}, {210, 120}}, "");
  EXPECT_TRUE(of(rec, Kind::Text).empty());
  // The insets are 8 at the left and right, 24 at the top and 6 at the bottom. The top keeps its
  // 24 even without a title, so content does not move when a card gets one.
  EXPECT_EQ(content, (ui::Rect{{18, 44}, {202, 114}}));
  ASSERT_EQ(of(rec, Kind::RectFilled).size(), 1u);
  EXPECT_EQ(of(rec, Kind::RectFilled)[0].color, palette::kTambloCard);
  EXPECT_EQ(of(rec, Kind::RectFilled)[0].radius, 3.0f);
  ASSERT_EQ(of(rec, Kind::Rect).size(), 1u);
  EXPECT_EQ(of(rec, Kind::Rect)[0].color, palette::kTambloLine);
  EXPECT_EQ(of(rec, Kind::Rect)[0].width, 1.0f);

  // Without this the shapes of the untitled card would still be in the recorder and count towards
  // the checks below.
  rec.clear();
  tb::card(rec, {{10, 20}, {210, 120}}, "KIT BUS");
  const std::vector<Shape> t = of(rec, Kind::Text);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, "KIT BUS");
  EXPECT_EQ(t[0].color, palette::kTextFaint);
  // The title starts 10 inside the card's left edge, 2 further in than the content.
  EXPECT_FLOAT_EQ(t[0].points[0].x, 20.0f);
  EXPECT_FLOAT_EQ(t[0].size, 8.8f);
  EXPECT_FLOAT_EQ(t[0].spacing, 1.5f);
}

TEST(TambloDraw, ALabelSitsOnItsAnchorByTheAlignment) {
  ui::Recorder rec;
  const ui::Rect r = tb::label(rec, ui::Anchor::right_center(), "GLUE", kAccent, {300, 50});
  // The anchor point is the right end of the text and its vertical middle, so a right-aligned
  // label grows to the left.
  EXPECT_FLOAT_EQ(r.max.x, 300.0f);
  EXPECT_FLOAT_EQ((r.min.y + r.max.y) / 2, 50.0f);
  EXPECT_GT(r.width(), 0.0f);
  const ui::Rect left = tb::label(rec, ui::Anchor::left_top(), "GLUE", kAccent, {300, 50});
  EXPECT_EQ(left.min, (ui::Vec2{300, 50}));
  // Alignment only moves the text; the measured width must stay the same.
  EXPECT_FLOAT_EQ(left.width(), r.width());
  rec.clear();
  const ui::Rect empty = tb::label(rec, ui::Anchor::center(), "", kAccent, {300, 50});
  EXPECT_EQ(empty.width(), 0.0f);
  EXPECT_TRUE(of(rec, Kind::Text).empty());
}

TEST(TambloDraw, TheMarkIsSizedByTheSmallerSideAndCentred) {
  ui::Recorder rec;
  // The smaller side is 30, so every measure of the mark scales with o = 15, half of it. The extra
  // width only moves the centre to x = 30.
  tb::mark(rec, {{0, 0}, {60, 30}}, kAccent);
  const std::vector<Shape> ring = of(rec, Kind::Circle);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].points[0], (ui::Vec2{30, 15}));
  // Half a point less than o, so that the outer edge of the 1-wide stroke lands on 15 and stays
  // inside the rectangle.
  EXPECT_FLOAT_EQ(ring[0].radius, 14.5f);
  EXPECT_EQ(ring[0].color, (Color{84, 63, 24, 89}));
  EXPECT_EQ(ring[0].width, 1.0f);
  const std::vector<Shape> fill = of(rec, Kind::TriangleFilled);
  ASSERT_EQ(fill.size(), 1u);
  EXPECT_EQ(fill[0].color, (Color{43, 32, 12, 45}));
  EXPECT_NEAR(fill[0].points[0].x, 30 + 0.16 * 15, 1e-4);
  EXPECT_NEAR(fill[0].points[0].y, 15 - 0.78 * 15, 1e-4);
  const std::vector<Shape> bolt = of(rec, Kind::Polyline);
  ASSERT_EQ(bolt.size(), 1u);
  // Six corners plus the first one again: the outline is closed by repeating its start, not by the
  // closed flag, which stays false.
  EXPECT_EQ(bolt[0].points.size(), 7u);
  EXPECT_FALSE(bolt[0].closed);
  EXPECT_EQ(bolt[0].points.front(), bolt[0].points.back());
  EXPECT_FLOAT_EQ(bolt[0].width, 1.3f);
  EXPECT_EQ(bolt[0].color, kAccent);
  const std::vector<Shape> squares = of(rec, Kind::RectFilled);
  ASSERT_EQ(squares.size(), 3u);
  for (const Shape& s : squares) {
    EXPECT_EQ(s.color, (Color{181, 136, 51, 191}));
    EXPECT_EQ(s.radius, 0.0f);
  }
  // The first square: centre (cx + 0.46 o, cy − 0.30 o), side 0.18 o.
  EXPECT_NEAR((squares[0].points[0].x + squares[0].points[1].x) / 2, 30 + 0.46 * 15, 1e-4);
  EXPECT_NEAR((squares[0].points[0].y + squares[0].points[1].y) / 2, 15 - 0.30 * 15, 1e-4);
  EXPECT_NEAR(squares[0].points[1].x - squares[0].points[0].x, 0.18 * 15, 1e-4);
}

// The top and bottom outlines a `wave` call drew.
struct Outlines {
  std::vector<ui::Vec2> top, bottom;
  // Filled quads between neighbouring columns, each made of two triangles and so of six indices.
  size_t bands = 0;
};
// Draws into a fresh recorder and sorts the result into outlines. Two polylines are taken as top,
// then bottom; any other number must be zero, so empty outlines mean that nothing was drawn. The
// colour and width checks run here for every caller.
Outlines draw_wave(ui::Rect r, const std::vector<std::pair<float, float>>& pairs, tb::Gain gain, float scale = 1.0f) {
  ui::Recorder rec;
  tb::wave(rec, r, pairs, gain, kAccent, scale);
  Outlines o;
  const std::vector<Shape> lines = of(rec, Kind::Polyline);
  if (lines.size() == 2) {
    o.top = lines[0].points;
    o.bottom = lines[1].points;
    EXPECT_EQ(lines[0].width, 1.0f);
    EXPECT_EQ(lines[0].color, kAccent);
  } else {
    EXPECT_TRUE(lines.empty());
  }
  for (const Shape& s : of(rec, Kind::Mesh)) {
    o.bands += s.indices.size() / 6;
    for (const Color& c : s.colors) EXPECT_EQ(c, tb::at_k(kAccent, 89));
  }
  return o;
}

const auto kUnity = [](float) { return 1.0f; };

TEST(TambloDraw, TheWaveformDrawsItsColumnsFromTheirOwnPairs) {
  EXPECT_TRUE(draw_wave({{0, 0}, {100, 40}}, {{-0.5f, 0.5f}}, kUnity).top.empty()) << "one pair draws nothing";
  // A column per point of width, held between 2 and 1600: width 1 still gives 2 columns, and width
  // 5000 stops at 1600.
  EXPECT_EQ(draw_wave({{0, 0}, {1, 40}}, {{-0.5f, 0.5f}, {-0.5f, 0.5f}}, kUnity).top.size(), 2u);
  EXPECT_EQ(draw_wave({{0, 0}, {5000, 40}}, {{-0.5f, 0.5f}, {-0.5f, 0.5f}}, kUnity).top.size(), 1600u);

  // Pair k's high is (k + 1) / N and its low −(N − k) / N: a column's top tells its last pair,
  // its bottom its first.
  const size_t N = 10000;
  std::vector<std::pair<float, float>> pairs(N);
  // Both values rise with k, so the highest high of a stretch belongs to its last pair and the
  // lowest low to its first.
  for (size_t k = 0; k < N; ++k) pairs[k] = {-float(N - k) / float(N), float(k + 1) / float(N)};
  const ui::Rect r{{0, 0}, {400, 200}};
  const Outlines o = draw_wave(r, pairs, kUnity);
  ASSERT_EQ(o.top.size(), 400u);
  EXPECT_EQ(o.bands, 399u);
  // The half-height is 0.94 of 100, which leaves a 3 % margin of the full height above and below.
  const float cy = 100, hh = 94;
  // Undoes y = cy − high × hh, where high × N is k + 1. Rounding absorbs the float error of the
  // drawn coordinates.
  auto last_pair = [&](size_t i) { return std::lround((cy - o.top[i].y) / hh * float(N)) - 1; };
  auto first_pair = [&](size_t i) { return long(N) - std::lround((o.bottom[i].y - cy) / hh * float(N)); };
  EXPECT_EQ(first_pair(0), 0);
  EXPECT_EQ(last_pair(0), 24);
  // The expected numbers fit a start that follows the column's position, 200 / 399 of the pairs,
  // and an exclusive end at (i + 1) × 10000 / 400, here 5025. Stretches therefore shrink from 25
  // pairs in the first column to 13 here and one in the last, which must still read a pair.
  EXPECT_EQ(first_pair(200), 5012);
  EXPECT_EQ(last_pair(200), 5024);
  EXPECT_EQ(first_pair(399), 9999);
  EXPECT_EQ(last_pair(399), 9999);
  EXPECT_FLOAT_EQ(o.top[399].x, 400.0f);
  EXPECT_FLOAT_EQ(o.top[0].x, 0.0f);
}

TEST(TambloDraw, TheWaveformKeepsTheCentreLineAndItsFrame) {
  const ui::Rect r{{10, 100}, {210, 300}};  // centre line 200, half-height 94
  const std::vector<std::pair<float, float>> positive(8, {0.2f, 0.5f}), negative(8, {-0.5f, -0.2f}),
      loud(8, {-2.0f, 2.0f});
  // A stretch that lies wholly above zero still reaches down to the centre line: its low of 0.2 is
  // replaced by 0. The next check is the mirror case.
  for (const ui::Vec2& v : draw_wave(r, positive, kUnity).bottom) EXPECT_FLOAT_EQ(v.y, 200.0f);
  for (const ui::Vec2& v : draw_wave(r, negative, kUnity).top) EXPECT_FLOAT_EQ(v.y, 200.0f);
  const Outlines flat = draw_wave(r, loud, [](float) { return 0.0f; });
  for (size_t i = 0; i < flat.top.size(); ++i) {
    EXPECT_FLOAT_EQ(flat.top[i].y, 200.0f);
    EXPECT_FLOAT_EQ(flat.bottom[i].y, 200.0f);
  }
  const Outlines full = draw_wave(r, loud, kUnity);
  // The high of 2 is held to full scale, so the top is 200 − 94 = 106 and not 12, which would
  // leave the frame.
  EXPECT_NEAR(full.top[0].y, 100 + 0.03 * 200, 1e-3);
  EXPECT_NEAR(full.bottom[0].y, 300 - 0.03 * 200, 1e-3);
  // The gain is read at the column's position and multiplied by the scale.
  const Outlines ramp = draw_wave(r, positive, [](float f) { return f; }, 2.0f);
  // The first column sits at position 0, where this gain is 0, so the outline begins on the centre
  // line.
  EXPECT_FLOAT_EQ(ramp.top.front().y, 200.0f);
  EXPECT_NEAR(ramp.top.back().y, 200 - 94 * 1.0, 1e-3) << "0.5 × 1 × 2 is full scale";
  // A NaN enters neither extreme.
  const std::vector<std::pair<float, float>> nan(8, {std::nanf(""), std::nanf("")});
  for (const ui::Vec2& v : draw_wave(r, nan, kUnity).top) EXPECT_FLOAT_EQ(v.y, 200.0f);
}

TEST(TambloDraw, PadValueTexts) {
  struct Case {
    const char* row;
    double value;
    const char* text;
  };
  // Many values sit beside a switch in the wording. Decay turns to "full" at 9999.5 while 9999 is
  // still a time; a tune of 0.04 loses its sign and decimals, and 12.005 reads as a whole number.
  // Choke rounds 4.6 to 5. An index below the saturation types takes the first name, but one above
  // them gives an empty text.
  const Case cases[] = {
      {"pan", 0.004, "C"},          {"pan", -0.25, "L25"},        {"pan", 1, "R100"},
      {"decay_ms", 9999, "10.00 s"}, {"decay_ms", 9999.5, "full"}, {"lowpass_hz", 19990, "off"},
      {"highpass_hz", 20.5, "off"}, {"choke", -1, "kit"},         {"choke", 0, "none"},
      {"choke", 4.6, "5"},          {"tune_st", 0.04, "0 st"},    {"tune_st", 12.005, "+12 st"},
      {"tune_st", -0.5, "-0.5 st"}, {"level_db", 0.04, "0.0 dB"}, {"level_db", 6, "+6.0 dB"},
      {"cents", 0, "+0 ct"},        {"comp_ratio", 1, "off"},     {"comp_ratio", 4, "4.0:1"},
      {"eq_mid1_q", 1, "Q 1.0"},    {"resonance", 0.5, "50 %"},   {"sat_type", 2, "tube"},
      {"sat_type", 4, ""},          {"sat_type", -1, "soft"},     {"eq_low_hz", 100, "100 Hz"},
      {"start_ms", 12.34, "12.3 ms"}, {"hit", 0, "cycle"},        {"hit", 3, "hit 3"},
      {"mute", 1, "100 %"},         {"lowpass_hz", 2000, "2.00 kHz"},
  };
  for (const Case& c : cases) EXPECT_EQ(tb::show(row_of(c.row), c.value), c.text) << c.row << " " << c.value;
}

TEST(TambloDrawDeath, AValueTextPastTheLastRowStopsTheProgram) {
  // The call runs in a child process, so its abort does not end the test run. The index is written
  // out, not taken from kPadRows, and has to move when rows are added.
  EXPECT_DEATH((void)tb::show(39, 0.0), "");
}

TEST(TambloDraw, TimeTexts) {
  // The number of decimals is chosen before rounding: 99.96 is below 100 and keeps one decimal,
  // giving "100.0 ms", and 999.6 is below 1000 and stays in milliseconds.
  const std::pair<double, const char*> cases[] = {{0, "0.0 ms"},       {150, "150 ms"},     {1000, "1.00 s"},
                                                  {99.96, "100.0 ms"}, {999.6, "1000 ms"}, {std::nan(""), "nan ms"}};
  for (auto [ms, text] : cases) EXPECT_EQ(tb::fmt_ms(ms), text) << ms;
}

TEST(TambloDraw, KnobPositionsFollowTheRowsCurve) {
  const auto& rows = dsp::tamblo::PAD_PARAMS;
  const dsp::ParamSpec& lowpass = rows[row_of("lowpass_hz")];
  const dsp::ParamSpec& start = rows[row_of("start_ms")];
  const dsp::ParamSpec& decay = rows[row_of("decay_ms")];
  const dsp::ParamSpec& attack = rows[row_of("comp_attack_ms")];
  const dsp::ParamSpec& level = rows[row_of("level_db")];
  // A logarithmic row: 2000 is the geometric middle of 200 and 20000, ten times the one and a
  // tenth of the other.
  EXPECT_NEAR(tb::norm_f(lowpass, 2000), 0.5, 1e-12);
  // A square curve from 0 to 500: 500 × 0.5² = 125, so the lower half of the knob covers only a
  // quarter of the range.
  EXPECT_NEAR(tb::norm_f(start, 125), 0.5, 1e-12);
  EXPECT_NEAR(tb::norm_f(decay, 1000), 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(tb::norm_f(attack, 10), 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(tb::norm_f(level, 0), 0.8, 1e-12);
  // Values and positions outside the range are held to its ends in both directions, which also
  // keeps the logarithm away from zero and negative input.
  EXPECT_EQ(tb::norm_f(lowpass, 1), 0.0);
  EXPECT_EQ(tb::norm_f(lowpass, 1e9), 1.0);
  EXPECT_EQ(tb::norm_f(start, -5), 0.0);
  EXPECT_NEAR(tb::denorm_f(lowpass, 0.5), 2000, 1e-9);
  EXPECT_NEAR(tb::denorm_f(start, 0.5), 125, 1e-12);
  EXPECT_EQ(tb::denorm_f(lowpass, -1), 200.0);
  EXPECT_NEAR(tb::denorm_f(lowpass, 2), 20000.0, 1e-9);
  EXPECT_EQ(tb::denorm_f(start, 7), 500.0);
  // The two functions must undo each other on every row. denorm_f therefore may not round to whole
  // steps, even for rows of choices such as sat_type, or positions like 0.25 would not come back.
  for (const dsp::ParamSpec& r : rows)
    for (double p : {0.0, 0.25, 0.6, 1.0}) EXPECT_NEAR(tb::norm_f(r, tb::denorm_f(r, p)), p, 1e-9) << r.name;
}

TEST(TambloDrawDeath, ARowWithoutARangeStopsTheProgram) {
  // The lower bound of 2 lies above the upper bound of 1, so there is no span to place a value in,
  // and norm_f must stop instead of returning a position.
  const dsp::ParamSpec broken{"broken", "", "", 2.0, 1.0, 1.5};
  EXPECT_DEATH((void)tb::norm_f(broken, 1.5), "");
}

}  // namespace
