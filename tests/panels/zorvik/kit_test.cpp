// The Zorvik panel kit: the rows' knob scale and value texts, the colour operations, the knob
// face's geometry, keyboards, segments, cards and waves against a recording painter, the panel
// state's first values and the live flag; and one offscreen frame of the pieces kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/zorvik/synth.h"
#include "panels/theme/palette.h"
#include "panels/ui/offscreen.h"
#include "panels/ui/recorder.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik/kit.h"
#include "panels/zorvik/state.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using ui::Shape;

// Names passed here must be rows that zorvik::spec knows, as the result is the row itself and not
// a pointer. The unknown-name case is therefore tested on spec directly, which answers null.
const dsp::ParamSpec& row(std::string_view name) {
  const dsp::ParamSpec* r = zorvik::spec(name);
  EXPECT_TRUE(r) << name;
  return *r;
}

// Keeps the order of painting, so an index into the result says what was drawn before what. The
// shapes are copies and stay valid after the recorder is cleared.
std::vector<Shape> of(const std::vector<Shape>& s, Shape::Kind k) {
  std::vector<Shape> out;
  for (const Shape& x : s)
    if (x.kind == k) out.push_back(x);
  return out;
}

TEST(ZorvikKit, ValueTextsFollowTheRowsUnits) {
  struct Case {
    std::string_view name;
    double value;
    std::string_view text;
  };
  // The unit picks the format and the size picks the decimals: 1200 Hz turns to kHz with two, 7.26
  // ms keeps one, 625 ms none. 0.57 times 100 falls just below 57 in a double, so the percentage
  // has to be rounded, not cut. A choice row's value is an index: 3 names the option "24", and 9,
  // past the options, gives an empty text.
  for (const Case& c : {Case{"cutoff", 632, "632 Hz"}, Case{"cutoff", 632.4567, "632 Hz"}, Case{"cutoff", 50.04, "50 Hz"},
                        Case{"cutoff", 1200, "1.20 kHz"}, Case{"glide_ms", 625, "625 ms"},
                        Case{"glide_ms", 1500, "1.50 s"}, Case{"glide_ms", 7.26, "7.3 ms"},
                        Case{"env_amount", 0.4, "+40%"}, Case{"env_amount", -0.25, "-25%"},
                        Case{"env_amount", 0, "+0%"}, Case{"mix_osc1", 0.8, "80%"}, Case{"mix_osc1", 0.57, "57%"},
                        Case{"level_db", -6, "-6.0 dB"}, Case{"osc1_semi", 7, "+7 st"}, Case{"osc2_fine", 6, "+6 ct"},
                        Case{"osc2_fine", -3.5, "-3.5 ct"}, Case{"slope", 3, "24"}, Case{"slope", 9, ""},
                        Case{"arp_octaves", 2, "2.00"}}) {
    EXPECT_EQ(zorvik::fmt_val(row(c.name), c.value), c.text) << c.name << " " << c.value;
  }
}

TEST(ZorvikKit, KnobPositionsAreLogarithmicForHzCubicForMsAndLinearOtherwise) {
  struct Case {
    std::string_view name;
    double value, position;
  };
  // The middle of a logarithmic knob is the geometric mean of its ends, here about 632 Hz between
  // 20 and 20000. The cubic one gives 5000 * 0.5^3 = 625 ms. The last two cases lie outside their
  // ranges and are held to the ends.
  for (const Case& c : {Case{"cutoff", 20, 0}, Case{"cutoff", std::sqrt(20.0 * 20000.0), 0.5}, Case{"cutoff", 20000, 1},
                        Case{"glide_ms", 625, 0.5}, Case{"glide_ms", 5000, 1}, Case{"env_amount", 0, 0.5},
                        Case{"level_db", -12, 0.5}, Case{"cutoff", 5, 0}, Case{"glide_ms", 9000, 1}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
    EXPECT_NEAR(zorvik::norm(row(c.name), c.value), c.position, 1e-12);
    // The way back is checked strictly inside the range only: 5 Hz was held to position 0, which
    // answers 20 and not 5.
    if (c.position > 0 && c.position < 1) EXPECT_NEAR(zorvik::denorm(row(c.name), c.position), c.value, 1e-9);
  }
  // Positions outside 0 to 1 are held as well, and the ends come back exactly, without rounding
  // left over from the logarithm.
  EXPECT_EQ(zorvik::denorm(row("cutoff"), -1), 20);
  EXPECT_EQ(zorvik::denorm(row("cutoff"), 2), 20000);
  EXPECT_FALSE(zorvik::spec("no_such_row"));
}

TEST(ZorvikKit, ColourOperationsRoundAndOpacityOfNotANumberIsNone) {
  const ui::Color c = ui::Color::rgb(200, 100, 10);
  // Halves round up here: 200 + 55 * 0.5 = 227.5 becomes 228. In the mix below, 10 * 0.75 = 7.5
  // becomes 8.
  EXPECT_EQ(zorvik::lighten(c, 0.5f), ui::Color::rgb(228, 178, 133));
  EXPECT_EQ(zorvik::mix(c, ui::Color::rgb(0, 0, 0), 0.25f), ui::Color::rgb(150, 75, 8));
  // Opacity is cut rather than rounded: 255 * 0.5 = 127.5 gives 127.
  EXPECT_EQ(zorvik::alpha(c, 0.5f).a, 127);
  EXPECT_EQ(zorvik::alpha(c, 0.5f), zorvik::at_opacity(c, 127));
  EXPECT_EQ(zorvik::alpha(c, 1.0f), c);
  EXPECT_EQ(zorvik::alpha(c, 7.0f), c);
  EXPECT_EQ(zorvik::alpha(c, 0.0f), ui::Color{});
  EXPECT_EQ(zorvik::alpha(c, -1.0f), ui::Color{});
  // NaN passes no ordered comparison, so clamping alone would not settle it. Infinity also gives
  // no colour, unlike the finite 7.0 above, which counts as fully opaque.
  EXPECT_EQ(zorvik::alpha(c, std::numeric_limits<float>::quiet_NaN()), ui::Color{});
  EXPECT_EQ(zorvik::alpha(c, std::numeric_limits<float>::infinity()), ui::Color{});
}

TEST(ZorvikKit, AKnobFaceAtSize46HalfwayFromZero) {
  ui::Recorder rec;
  const ui::Color col = palette::kZorvikOrange;
  // Position 0.5 with the zero at 0 makes an arc over half the track, and the marker sits at 0.25.
  // The expected sizes follow from 46: the stroke is 0.085 * 46 = 3.91, and the track's radius is
  // 23 - 3.91 / 2 = 21.045, which keeps the stroke's outer edge within the knob's size.
  zorvik::knob_draw(rec, col, false, true, {100, 100}, 46, 0.5f, 0.0f, 0.25f);
  const std::vector<Shape> lines = of(rec.shapes(), Shape::Kind::Polyline);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].points.size(), 69u);  // the track
  EXPECT_NEAR(lines[0].width, 3.91f, 1e-5);
  // Measuring the distance from the centre checks the radius without depending on the angle where
  // the track begins.
  EXPECT_NEAR(std::hypot(lines[0].points[0].x - 100, lines[0].points[0].y - 100), 21.045f, 1e-4);
  // The full track has 68 segments, so half of it has 34, which takes 35 points. The wider,
  // fainter glow comes first so that the arc is painted over it.
  EXPECT_EQ(lines[1].points.size(), 35u);  // the glow and the arc: 34 segments
  EXPECT_NEAR(lines[1].width, 3.91f + 2.5f, 1e-5);
  EXPECT_EQ(lines[1].color, ui::at_opacity(col, 40));
  EXPECT_NEAR(lines[2].width, 3.91f - 0.6f, 1e-5);
  EXPECT_EQ(lines[2].color, col);
  // The arc ends at the top (position 0.5).
  EXPECT_NEAR(lines[2].points.back().x, 100, 1e-3);
  // y grows downwards, so the top of the ring is the centre's y less the radius.
  EXPECT_NEAR(lines[2].points.back().y, 100 - 21.045f, 1e-3);

  const std::vector<Shape> discs = of(rec.shapes(), Shape::Kind::CircleFilled);
  ASSERT_EQ(discs.size(), 5u);  // marker, shadow, body, cap, tip
  EXPECT_NEAR(discs[0].radius, 0.55f * 3.91f, 1e-5);
  EXPECT_NEAR(discs[1].radius, 17.09f, 1e-4);
  // The shadow is the body's disc one point larger and two points lower, so it shows below the
  // body.
  EXPECT_EQ(discs[1].points[0], (ui::Vec2{100, 102}));
  EXPECT_NEAR(discs[2].radius, 16.09f, 1e-4);
  EXPECT_NEAR(discs[3].radius, 12.89f, 1e-4);
  EXPECT_NEAR(discs[4].radius, 2.07f, 1e-5);

  const std::vector<Shape> ticks = of(rec.shapes(), Shape::Kind::Line);
  ASSERT_EQ(ticks.size(), 26u);  // 25 grip ticks and the pointer
  // The pointer is painted after the grip ticks, which makes it the last line.
  const Shape& ptr = ticks.back();
  EXPECT_NEAR(ptr.width, 2.3f, 1e-5);
  EXPECT_NEAR(100 - ptr.points[0].y, 3.218f, 1e-4);
  EXPECT_NEAR(100 - ptr.points[1].y, 11.59f, 1e-4);
  // The tip disc is centred exactly on the pointer's outer end, which rounds the line off.
  EXPECT_EQ(discs[4].points[0], ptr.points[1]);
}

TEST(ZorvikKit, ABipolarKnobAtItsZeroDrawsNoArc) {
  ui::Recorder rec;
  // The arc runs from the zero to the position, and here both are 0.5. With no length there is
  // neither glow nor arc, which leaves the track as the one polyline. The marker is off, hence
  // four discs instead of five.
  zorvik::knob_draw(rec, palette::kZorvikOrange, true, false, {50, 50}, 40, 0.5f, 0.5f, 0.0f);
  EXPECT_EQ(of(rec.shapes(), Shape::Kind::Polyline).size(), 1u);
  EXPECT_EQ(of(rec.shapes(), Shape::Kind::CircleFilled).size(), 4u);
}

TEST(ZorvikKit, KeyboardsLabelTheirCsAndARangeOfBlackKeysDrawsNothing) {
  ui::Recorder rec;
  // Notes 36 to 96 are five octaves and one more C: 5 * 7 + 1 = 36 white keys. Note 60 is C4, two
  // octaves up, so 14 white keys lie to its left.
  zorvik::keyboard(rec, {{0, 0}, {720, 60}}, 36, 96, true, 60, palette::kZorvikOrange);
  std::vector<std::string> labels;
  for (const Shape& s : of(rec.shapes(), Shape::Kind::Text)) labels.push_back(s.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"C2", "C3", "C4", "C5", "C6", "C7"}));
  // Each white key is 720 / 36 = 20 wide less a point; the lit C4 is the 15th.
  const std::vector<Shape> fills = of(rec.shapes(), Shape::Kind::RectFilled);
  size_t lit = 0;
  for (const Shape& s : fills)
    if (s.color == palette::kZorvikOrange && s.points[1].x - s.points[0].x == 19) {
      ++lit;
      EXPECT_FLOAT_EQ(s.points[0].x, 14 * 20);
    }
  EXPECT_GT(lit, 0u);
  ui::Recorder none;
  // Note 61 is a black key, so this range has no white key to share the width among, and nothing
  // at all may be drawn.
  zorvik::keyboard(none, {{0, 0}, {100, 40}}, 61, 61, false, 0, palette::kZorvikOrange);
  EXPECT_TRUE(none.shapes().empty());
}

TEST(ZorvikKit, CardsAnswerTheirContentAndWavesHave97Points) {
  ui::Recorder rec;
  // The content is inset by 10 points at the sides, 28 at the top for the title and 8 at the
  // bottom.
  EXPECT_EQ(zorvik::card(rec, {{10, 20}, {210, 220}}, "LADDER FILTER", palette::kZorvikOrange),
            (ui::Rect{{20, 48}, {200, 212}}));
  rec.clear();
  zorvik::wave_line(rec, {{0, 0}, {96, 40}}, {1, 0, 0, 0.5f}, palette::kZorvikOrange, true);
  const std::vector<Shape> lines = of(rec.shapes(), Shape::Kind::Polyline);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].width, 4.0f);
  EXPECT_EQ(lines[1].points.size(), 97u);
  EXPECT_FLOAT_EQ(lines[1].points[0].y, 20);  // a triangle starts on the centre line
  rec.clear();
  zorvik::wave_line(rec, {{0, 0}, {96, 40}}, {0, 1, 0, 0.5f}, ui::Color{}, false);
  ASSERT_EQ(rec.shapes().size(), 1u);
  EXPECT_EQ(rec.shapes()[0].width, 0.0f);
}

TEST(ZorvikKit, ASegmentedChoiceWithTheIndexPastItsOptionsHighlightsNothing) {
  testing_host::Rig rig;
  rig.record = true;
  const std::string_view opts[] = {"A", "B", "C", "D", "E"};
  std::optional<size_t> got;
  // Each frame overwrites the answer, so the value read at the end belongs to the last frame, the
  // one that releases the button.
  auto draw = [&](const ui::Ui& u) { got = zorvik::seg(u, {{0, 0}, {250, 24}}, "qw_test", opts, 7); };
  rig.frame(std::nullopt, false, draw);
  for (const Shape& s : rig.rec.shapes()) EXPECT_NE(s.color, zorvik::seg_look().fill);
  // Any segment clicked then answers its index.
  rig.frame(ui::Vec2{125, 12}, false, draw);
  // Five segments share 250 points, 50 each, so x = 125 falls in the one with index 2.
  rig.frame(ui::Vec2{125, 12}, true, draw);
  rig.frame(ui::Vec2{125, 12}, false, draw);
  EXPECT_EQ(got, 2u);
}

TEST(ZorvikUiState, ANewPanelStartsClosedOnTheArpTabWithNothingLoaded) {
  const zorvik::ZorvikUi st;
  EXPECT_FALSE(st.browser_open);
  EXPECT_EQ(st.category, 0u);
  EXPECT_FALSE(st.tag);
  EXPECT_FALSE(st.favourites);
  EXPECT_FALSE(st.pattern_tab);
  EXPECT_FALSE(st.seq_rec);
  EXPECT_FALSE(st.filter_curve);
  EXPECT_EQ(st.audition, zorvik::Audition::Unset);
  EXPECT_EQ(st.shown_cutoff, 0.0f);
}

TEST(ZorvikUiState, TheSynthIsLiveWhileItHasATapAndIsAwake) {
  EXPECT_FALSE(zorvik::live(nullptr));
  auto tap = dsp::tap::FxTap::make(1, 64);
  EXPECT_TRUE(zorvik::live(tap.get()));
  tap->store(dsp::zorvik::synth::kWordSleeping, 1.0f);
  EXPECT_FALSE(zorvik::live(tap.get()));
  // A NaN word must count as asleep. It fails a "greater than" test for sleeping, so live has to
  // ask whether the synth is awake instead.
  tap->store(dsp::zorvik::synth::kWordSleeping, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(zorvik::live(tap.get()));
}

}  // namespace
