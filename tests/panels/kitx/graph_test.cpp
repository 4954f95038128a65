// Meters, traces and graph helpers painted into the recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/ui/recorder.h"

namespace {

using ui::Color;
using ui::Rect;
using ui::Shape;

// Paints meters, grids, dashes and fills into a recorder and picks the result apart by shape kind.
// Filtering keeps the paint order, so an index within one kind has a meaning: in the meters,
// filled rectangle 0 is the background and 1 is the bar. The filtered shapes are copies and stay
// usable after the recorder is cleared for a second drawing. Helpers that return data, such as
// thinning, note names, history and trace points, are called directly and compared with worked
// values.
std::vector<Shape> of(const ui::Recorder& r, Shape::Kind k) {
  std::vector<Shape> out;
  for (const Shape& s : r.shapes())
    if (s.kind == k) out.push_back(s);
  return out;
}

// One y per line is enough because the ticks are level. It works for the meter since its
// background, bar and outline are rectangles and not lines.
std::vector<float> tick_ys(const ui::Recorder& r) {
  std::vector<float> ys;
  for (const Shape& s : of(r, Shape::Kind::Line)) ys.push_back(s.points[0].y);
  return ys;
}

TEST(GrMeter, TicksFollowTheRange) {
  const Rect box{{0, 0}, {10, 122}};  // 120 points inside the outline
  struct Case {
    float range;
    std::vector<float> at_db;
  };
  // Ticks come every 6 dB for a range of 24 and every 3 dB for 18, leaving out 0 and the range
  // itself. Ranges of 3 and 2 get none.
  for (const Case& c : {Case{24, {6, 12, 18}}, Case{18, {3, 6, 9, 12, 15}}, Case{3, {}}, Case{2, {}}}) {
    ui::Recorder r;
    kitx::gr_meter(r, box, Color::hex(0xE06A4A), 0, c.range);
    std::vector<float> want;
    // The leading 1 skips the outline, and the half point puts the line on a pixel centre. For
    // range 24 the 6 dB tick is at round(1 + 30) + 0.5 = 31.5.
    for (float s : c.at_db) want.push_back(std::round(1 + 120 * s / c.range) + 0.5f);
    EXPECT_EQ(tick_ys(r), want) << c.range;
    // Reduction 0: background, ticks and outline only.
    EXPECT_EQ(of(r, Shape::Kind::RectFilled).size(), 1u);
    // The outline has to come last so that neither bar nor ticks cover it.
    EXPECT_EQ(r.shapes().back().kind, Shape::Kind::Rect);
  }
}

TEST(GrMeter, AReductionBeyondTheRangeFillsTheMeter) {
  ui::Recorder r;
  // 40 dB in a range of 24 is held at the full height, so the bar ends at 121, inside the outline,
  // and not at 201.
  kitx::gr_meter(r, {{0, 0}, {10, 122}}, Color::hex(0xE06A4A), 40, 24);
  auto fills = of(r, Shape::Kind::RectFilled);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[1].points[0], (ui::Vec2{1, 1}));
  EXPECT_EQ(fills[1].points[1], (ui::Vec2{9, 121}));
}

TEST(BipolarMeter, ZeroIsAnEmptyPositiveBarAndMinusTwoReachesTheLeftEdge) {
  const Color neg = Color::hex(0x5B8DEF), pos = Color::hex(0xE3A545);
  ui::Recorder r;
  kitx::bipolar_meter(r, {{0, 0}, {100, 10}}, neg, pos, 0);
  auto bar = of(r, Shape::Kind::RectFilled)[1];
  EXPECT_EQ(bar.color, pos);
  // A value of 0 still paints a bar, with no width and in the positive colour, so the filled shape
  // at index 1 exists for any sign tested here.
  EXPECT_EQ(bar.points[0].x, bar.points[1].x);
  r.clear();
  kitx::bipolar_meter(r, {{0, 0}, {100, 10}}, neg, pos, -2);
  bar = of(r, Shape::Kind::RectFilled)[1];
  EXPECT_EQ(bar.color, neg);
  // The negative bar grows leftwards from the middle at 50 and stops at 1, where the outline
  // begins.
  EXPECT_FLOAT_EQ(bar.points[0].x, 1);
  EXPECT_FLOAT_EQ(bar.points[1].x, 50);
}

TEST(DbGrid, SixDecibelStepsOnTwoHundredPointsLabelMinusSixToMinusFortyTwo) {
  ui::Recorder r;
  kitx::db_grid(r, {{0, 0}, {300, 200}}, -48, 0, 6);
  std::vector<std::string> labels;
  for (const Shape& s : of(r, Shape::Kind::Text)) {
    labels.push_back(s.text);
    EXPECT_EQ(s.family, ui::Family::Num);
    EXPECT_EQ(s.size, 8.0f);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"-6", "-12", "-18", "-24", "-30", "-36", "-42"}));
  auto lines = of(r, Shape::Kind::Line);
  ASSERT_EQ(lines.size(), 7u);
  // Lines run from the top down and skip both edges. -6 dB lies 6/48 of the way down 200 points,
  // which is 25, plus the half point for a sharp line.
  EXPECT_FLOAT_EQ(lines[0].points[0].y, 25.5f);
  for (const Shape& l : lines) EXPECT_EQ(l.color, Color::hex(0x1A1C20));
}

TEST(DbGrid, TheZeroLineIsBrighterWhenItIsInside) {
  ui::Recorder r;
  kitx::db_grid(r, {{0, 0}, {300, 200}}, -24, 12, 12);
  auto lines = of(r, Shape::Kind::Line);
  ASSERT_EQ(lines.size(), 2u);  // 0 and -12; 12 is on the top edge
  // Zero is the first line below the top edge of 12 dB, so it has index 0 in both lists.
  EXPECT_EQ(lines[0].color, Color::hex(0x25282D));
  EXPECT_EQ(of(r, Shape::Kind::Text)[0].text, "0");
}

TEST(DbGrid, AStepOfZeroOrLessDrawsNothingInsteadOfLoopingForever) {
  // NaN is in the list because it fails every ordered comparison: a guard written as step <= 0
  // would let it through.
  for (float step : {0.0f, -6.0f, std::numeric_limits<float>::quiet_NaN()}) {
    ui::Recorder r;
    kitx::db_grid(r, {{0, 0}, {300, 200}}, -48, 0, step);
    EXPECT_TRUE(r.shapes().empty());
  }
}

TEST(Dashed, DashesContinueAcrossCorners) {
  ui::Recorder r;
  const std::vector<ui::Vec2> pts{{0, 0}, {3, 0}, {3, 10}};
  kitx::dashed(r, pts, {1.0f, Color::hex(0xFFFFFF)}, 4, 2);
  auto runs = of(r, Shape::Kind::Polyline);
  // Dashes over 0..4 (around the corner at 3), 6..10 and 12..13 of the 13-point path.
  ASSERT_EQ(runs.size(), 3u);
  // The first dash spends 3 of its 4 points before the corner and 1 after it, so the corner
  // becomes a middle point of one run instead of splitting the dash in two.
  EXPECT_EQ(runs[0].points, (std::vector<ui::Vec2>{{0, 0}, {3, 0}, {3, 1}}));
  EXPECT_EQ(runs[1].points, (std::vector<ui::Vec2>{{3, 3}, {3, 7}}));
  EXPECT_EQ(runs[2].points, (std::vector<ui::Vec2>{{3, 9}, {3, 10}}));
}

TEST(Dashed, APatternWithoutLengthEndsAtOnce) {
  const std::vector<ui::Vec2> pts{{0, 0}, {100, 0}};
  // The pairs add up to 0, 0 and -2, so a walk along the path would never get ahead by repeating
  // them. One shape is still allowed, since the rule is about ending and not about what is
  // painted.
  for (auto [dash, gap] : {std::pair{0.0f, 0.0f}, std::pair{3.0f, -3.0f}, std::pair{-1.0f, -1.0f}}) {
    ui::Recorder r;
    kitx::dashed(r, pts, {1.0f, Color::hex(0xFFFFFF)}, dash, gap);
    EXPECT_LE(r.shapes().size(), 1u);
  }
}

// A dash never ends or starts with a piece too short to have a direction: on a path of 2-point
// steps and a 3 + 3 pattern the dash ends fall on the corners, give or take a rounding.
TEST(Dashed, NoPieceOfADashIsShorterThanARasterStep) {
  std::vector<ui::Vec2> pts;
  // The small wobble in y makes the steps slightly longer than 2 by varying amounts, so the dash
  // ends drift just off the corners instead of meeting them exactly.
  for (int i = 0; i <= 200; ++i) pts.push_back({100.0f + 2.0f * float(i), 221.5f + 0.0003f * float(i % 7)});
  ui::Recorder r;
  kitx::dashed(r, pts, {1.0f, Color::hex(0xFFFFFF)}, 3, 3);
  const auto runs = of(r, Shape::Kind::Polyline);
  // The path is about 400 points long and the pattern repeats every 6, which makes about 66
  // dashes.
  EXPECT_GT(runs.size(), 60u);
  for (const Shape& run : runs) {
    ASSERT_GE(run.points.size(), 2u);
    for (size_t i = 1; i < run.points.size(); ++i)
      EXPECT_GE(std::hypot(run.points[i].x - run.points[i - 1].x, run.points[i].y - run.points[i - 1].y), 1.0f / 256);
  }
}

// Every point thinning leaves out lies within the tolerance of the segment between the kept
// points around it, the ends are kept, and the choice is as short as the shapes allow.
TEST(ThinSeries, KeepsTheShapeWithinTheToleranceWithFewPoints) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<ui::Vec2> pts;
    float level;
    // Empty for curved shapes, where the count is not fixed and the test asks for fewer than a
    // quarter of the points.
    std::optional<size_t> kept;  // how many points stay, where the shape says exactly
  };
  // X rises by 2 per point, so neighbouring points have a finite slope; y comes from the given
  // function of the index.
  auto series = [](int n, auto&& y) {
    std::vector<ui::Vec2> p;
    for (int i = 0; i < n; ++i) p.push_back({10.0f + 2.0f * float(i), float(y(double(i)))});
    return p;
  };
  // A NaN level means that no level is given. The noise of 0.01 is below the tolerance of 1/32, so
  // that series thins like a straight line. The two pieces meet at index 200, which adds one kept
  // point to the two ends.
  const Case cases[] = {
      {"a straight line", series(400, [](double i) { return 50 + 0.37 * i; }), nan, 2},
      {"flat with sub-tolerance noise", series(400, [](double i) { return 221.5 + 0.01 * std::sin(i); }), nan, 2},
      {"two straight pieces", series(401, [](double i) { return i < 200 ? 100.0 : 100 + (i - 200); }), nan, 3},
      {"a smooth bump", series(400, [](double i) { return 200 - 80 * std::exp(-(i - 200) * (i - 200) / 900); }), nan, {}},
      {"a wave across its level", series(400, [](double i) { return 221.5 + 30 * std::sin(i / 80); }), 221.5f, {}},
      {"one point", {{3, 4}}, nan, 1},
      {"two points", {{3, 4}, {5, 6}}, nan, 2},
      {"none", {}, nan, 0},
  };
  constexpr float kTol = 1.0f / 32;
  for (const Case& c : cases) {
    std::vector<uint32_t> keep;
    kitx::thin_series(c.pts, kTol, keep, c.level);
    if (c.kept) EXPECT_EQ(keep.size(), *c.kept) << c.what;
    if (c.pts.empty()) continue;
    ASSERT_FALSE(keep.empty()) << c.what;
    EXPECT_EQ(keep.front(), 0u) << c.what;
    EXPECT_EQ(keep.back(), c.pts.size() - 1) << c.what;
    if (!c.kept) EXPECT_LT(keep.size(), c.pts.size() / 4) << c.what;
    for (size_t k = 1; k < keep.size(); ++k) {
      // The indices must strictly ascend, which also keeps b.x - a.x above zero in the division
      // below.
      ASSERT_LT(keep[k - 1], keep[k]) << c.what;
      const ui::Vec2 a = c.pts[keep[k - 1]], b = c.pts[keep[k]];
      for (uint32_t i = keep[k - 1] + 1; i < keep[k]; ++i) {
        const ui::Vec2 p = c.pts[i];
        // The error is measured vertically, against the straight line between the two kept
        // neighbours at the same x. The factor 1.001 below leaves room for float rounding.
        const float y = a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x);
        EXPECT_NEAR(p.y, y, kTol * 1.001f) << c.what << " " << i;
      }
      // With a level, a segment joins points on opposite sides only where they are neighbours.
      if (!std::isnan(c.level) && keep[k] - keep[k - 1] > 1)
        EXPECT_FALSE((a.y - c.level) * (b.y - c.level) < 0 && std::fabs(a.y - c.level) > 1e-3f &&
                     std::fabs(b.y - c.level) > 1e-3f)
            << c.what << " " << keep[k];
    }
  }
}

// Points that do not ascend in x or are not finite are kept, with the point before each.
TEST(ThinSeries, KeepsPointsWithoutASlope) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<ui::Vec2> pts{{0, 0}, {1, 0}, {2, 0}, {2, 5}, {3, 5}, {4, 5}, {5, nan}, {6, 5}, {7, 5}, {8, 5}};
  std::vector<uint32_t> keep;
  kitx::thin_series(pts, 1.0f / 32, keep);
  // Points 2 and 3 share x = 2, so both stay. Point 6 is NaN and stays with 5 before it, and 7
  // stays because no slope leads to it from a NaN. 0 and 9 are the ends, while 1, 4 and 8 lie on
  // straight pieces and go.
  EXPECT_EQ(keep, (std::vector<uint32_t>{0, 2, 3, 5, 6, 7, 9}));
}

TEST(NoteOf, NearestNoteAndCents) {
  struct Case {
    double hz;
    const char* want;
  };
  // Cents are measured from the nearest note before the name is clamped. 20000 Hz is note 135.08,
  // hence +8c, although the name stops at G9, the name for 127. 440 Hz shows no cents because they
  // round to 0, and zero or negative input has no logarithm and gives an empty text.
  for (Case c : {Case{445, "A4 +20c"}, Case{440, "A4"}, Case{27.5, "A0"}, Case{20000, "G9 +8c"}, Case{0, ""},
                 Case{-5, ""}, Case{261.6256, "C4"}, Case{138.0, "C#3 -7c"}}) {
    EXPECT_EQ(kitx::note_of(c.hz), c.want) << c.hz;
  }
}

TEST(ReadHist, ZerosInFrontAndTheNewestLast) {
  dsp::tap::TapRing ring(8);
  EXPECT_TRUE(kitx::read_hist(ring, 0).empty());
  for (int i = 1; i <= 10; ++i) ring.push(float(i));
  EXPECT_EQ(kitx::read_hist(ring, 3), (std::vector<float>{8, 9, 10}));
  std::vector<float> h = kitx::read_hist(ring, 12);
  // The ring holds 8 of the 10 pushed values, so 1 and 2 are gone. Asking for 12 puts 4 zeros in
  // front and keeps the newest value at the end.
  EXPECT_EQ(h, (std::vector<float>{0, 0, 0, 0, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(TracePoints, ValuesSpanTheWidthAndStayInside) {
  const Rect box{{10, 0}, {110, 50}};
  EXPECT_TRUE(kitx::trace_points(box, {}, [](float v) { return v; }).empty());
  const std::vector<float> v{-3, 7};
  auto pts = kitx::trace_points(box, v, [](float x) { return x; });
  ASSERT_EQ(pts.size(), 2u);
  // The mapped value is held to 0..1, with 1 at the top: -3 lands on the bottom at 50 and 7 on the
  // top at 0.
  EXPECT_EQ(pts[0], (ui::Vec2{10, 50}));
  EXPECT_EQ(pts[1], (ui::Vec2{110, 0}));
  const std::vector<float> one{0.5f};
  // A single value has no spacing to divide the width by and sits at the left edge, here halfway
  // up.
  EXPECT_EQ(kitx::trace_points(box, one, [](float x) { return x; })[0], (ui::Vec2{10, 25}));
}

TEST(Fills, OneMeshOfTwoTrianglesPerColumn) {
  ui::Recorder r;
  const std::vector<ui::Vec2> curve{{0, 10}, {10, 5}, {20, 8}};
  kitx::fill_grad(r, curve, Color::hex(0xE3A545), Color{0, 0, 0, 0}, 40);
  auto meshes = of(r, Shape::Kind::Mesh);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].points.size(), 6u);
  // Each curve point gives two vertices, itself and its foot at y = 40. Three points make two
  // columns, and two triangles per column need 2 * 2 * 3 = 12 indices.
  EXPECT_EQ(meshes[0].indices.size(), 12u);
  EXPECT_EQ(meshes[0].points[1], (ui::Vec2{0, 40}));
  EXPECT_EQ(meshes[0].colors[1], (Color{0, 0, 0, 0}));

  r.clear();
  // Curves of different length cannot be paired point by point, so nothing is painted.
  std::vector<ui::Vec2> a(10, {0, 0}), b(11, {0, 1});
  kitx::fill_between(r, a, b, Color::hex(0xFFFFFF));
  EXPECT_TRUE(r.shapes().empty());
}

TEST(Readout, ShortValuesUseTheWidthRuleOfFourCharacters) {
  ui::Recorder r;
  kitx::readout(r, {{0, 0}, {40, 60}}, "GR", "-3", Color::hex(0xE3A545));
  auto texts = of(r, Shape::Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].size, 9.5f);  // the caption
  EXPECT_FLOAT_EQ(texts[0].spacing, 0.9f);
  // The text has two characters but is sized as if it had four: 24 / 2.48 is about 9.68. Counting
  // two would give about 19.35, held at 19.
  EXPECT_FLOAT_EQ(texts[1].size, std::clamp((40.0f - 16) / (0.62f * 4), 9.5f, 19.0f));
  EXPECT_EQ(texts[1].family, ui::Family::Num);
}

TEST(Well, FrameHasADarkEdgeAndALighterLineOutside) {
  ui::Recorder r;
  kitx::well(r, {{10, 10}, {50, 50}});
  kitx::well_frame(r, {{10, 10}, {50, 50}});
  ASSERT_EQ(r.shapes().size(), 3u);
  EXPECT_EQ(r.shapes()[0].color, Color::hex(0x0D0E10));
  // The outer line lies one point outside the box on purpose of the layout, so a caller needs that
  // point free around the well.
  EXPECT_EQ(r.shapes()[2].points[0], (ui::Vec2{9, 9}));
  EXPECT_EQ(r.shapes()[2].radius, 5.0f);
  EXPECT_EQ(r.shapes()[2].color, Color::hex(0x26292E));
}

}  // namespace
