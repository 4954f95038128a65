// The amp-capture panel's chart, advice height and list scrolling: the chart's mode, range,
// rules, curve points, veils, legend and band label through the recording painter; the full
// chart drawn offscreen (kept in build/artefacts/kavori_spectra.png).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/kavori/cab/prior.h"
#include "engine/kavori/rig.h"
#include "panels/kavori/views.h"
#include "panels/theme/palette.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "panels/ui/recorder.h"
#include "panels/ui/scroll.h"
#include "panels/ui/text_layout.h"
#include "tests/panels/panel_rig.h"

namespace {

using kavori::Derived;
using ui::Shape;

// With the 26 and 16 point margins that plot_y assumes, the plot area runs from y 56 to y 320, 264
// points tall. The literal coordinates in the veil, clip and baseline checks come from this
// rectangle and must change with it.
const ui::Rect kChart{{20, 30}, {416, 336}};  // 396 x 306

// The smallest Derived the chart tests need: ready, with a cabinet curve and no report. Tests that
// need the record or a summary add them to the result.
Derived cabinet_view(std::vector<float> cab, bool bass = false) {
  Derived d;
  d.ready = true;
  d.cab = std::move(cab);
  d.bass = bass;
  return d;
}

// Owns the shapes of one draw. Pointers from last_polyline point into the vector, so they hold
// only while this object lives and is not assigned again.
struct Drawn {
  std::vector<Shape> shapes;
  // The level rules: full-width lines in the rule colour, top to bottom.
  std::vector<float> level_rules() const {
    // Nothing is sorted here: the heights stay in the order the lines were painted, and the tests
    // compare that order too.
    std::vector<float> ys;
    for (const Shape& s : shapes)
      if (s.kind == Shape::Kind::Line && s.color == palette::kPhantomChartRule && s.points[0].y == s.points[1].y)
        ys.push_back(s.points[0].y);
    return ys;
  }
  const Shape* last_polyline(ui::Color c) const {
    // The search runs on past the first match, so of several polylines in one colour the one
    // painted last, on top, is returned; null means the colour was not used for a curve.
    const Shape* found = nullptr;
    for (const Shape& s : shapes)
      if (s.kind == Shape::Kind::Polyline && s.color == c) found = &s;
    return found;
  }
  bool has_text(const std::string& t) const {
    for (const Shape& s : shapes)
      if (s.kind == Shape::Kind::Text && s.text == t) return true;
    return false;
  }
};

Drawn draw(const Derived& d, bool compact = false) {
  // One rig serves all calls, since only its fonts are needed; the recorder gets a pointer to
  // them, so they must outlive it.
  static testing_host::Rig rig;
  ui::Recorder rec(&rig.h.fonts());
  kavori::spectra(rec, kChart, d, compact);
  return {rec.take()};
}

// Maps a level linearly to a height, growing downwards: top lands on plot_top and bottom on
// plot_bottom. For a range of 6 to -36, 0 dB gives 320 - 264 * 36 / 42 = 93.7.
float plot_y(float db, float top, float bottom, float plot_top = kChart.min.y + 26, float plot_bottom = kChart.max.y - 16) {
  return plot_bottom - (plot_bottom - plot_top) * (db - bottom) / (top - bottom);
}

TEST(KavoriSpectra, TheRangeFollowsThePeakInTheMatchedBand) {
  struct Case {
    const char* what;
    Derived d;
    float top, bottom;
  };
  // The two end points stand far above the rest. If they were counted, the peak would be 20 dB
  // instead of -3 and the range expected below could not hold.
  std::vector<float> flat(60, -3.0f);
  flat[0] = flat[59] = 20.0f;  // outside the band: not counted
  const Case cases[] = {
      {"cabinet at -3 dB", cabinet_view(flat), 6, -36},
      {"guitar prior", cabinet_view(kavori::cab::prior(false)), 12, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn dr = draw(c.d);
    std::vector<float> want;
    // Starts at the first multiple of 12 dB at or above the bottom: -36 stays -36, while -30 gives
    // ceil(-2.5) * 12 = -24. Either case ends up with four rules, -36 to 0 and -24 to 12. The list
    // runs from the lowest level up, so the largest y comes first.
    for (float db = std::ceil(c.bottom / 12) * 12; db <= c.top; db += 12)
      want.push_back(std::round(plot_y(db, c.top, c.bottom)) + 0.5f);
    // Exact comparison works because both sides are whole points plus a half; 0 dB at 93.7 in the
    // first case becomes 94.5.
    EXPECT_EQ(dr.level_rules(), want);
  }
}

TEST(KavoriSpectra, RecordModeNeedsBothSixtyPointEnvelopes) {
  Derived d = cabinet_view(std::vector<float>(60, -3.0f));
  d.report.emplace();
  // A report with envelopes one point short is present but not usable, so the chart must fall back
  // to the cabinet curve rather than read past their end.
  d.report->target_env.assign(59, 0.0f);
  d.report->result_env.assign(59, 0.0f);
  Drawn dr = draw(d);
  EXPECT_TRUE(dr.last_polyline(palette::kPhantomCabinet));
  EXPECT_TRUE(dr.has_text("STARTING RIG CABINET"));
  EXPECT_FALSE(dr.last_polyline(palette::kPhantomRecord));

  d.report->target_env.assign(60, -4.0f);
  d.report->result_env.assign(60, -5.0f);
  // The new drawing replaces the old shapes, so pointers are fetched again from here on.
  dr = draw(d);
  EXPECT_FALSE(dr.last_polyline(palette::kPhantomCabinet));
  const Shape* record = dr.last_polyline(palette::kPhantomRecord);
  ASSERT_TRUE(record);
  EXPECT_FLOAT_EQ(record->width, 1.1f);
  EXPECT_TRUE(dr.has_text("THE RECORD"));
  EXPECT_TRUE(dr.has_text("THE CAPTURED TONE"));
  // Peak -4 gives a top of 6 and a 54 dB span: rules at -48 .. 0.
  std::vector<float> want;
  // Stops at 0, as the next step, 12, lies above the top of 6; that leaves five rules.
  for (float db = -48; db <= 6; db += 12) want.push_back(std::round(plot_y(db, 6, -48)) + 0.5f);
  EXPECT_EQ(dr.level_rules(), want);
  const Shape* tone = dr.last_polyline(palette::kPhantomAccent);
  ASSERT_TRUE(tone);
  EXPECT_FLOAT_EQ(tone->width, 1.4f);
  // The result envelope is flat at -5 dB, so its first point speaks for the whole curve: 320 - 264
  // * 43 / 54 = 109.8.
  EXPECT_NEAR(tone->points[0].y, plot_y(-5, 6, -48), 1e-3);
}

TEST(KavoriSpectra, TheCurveRunsOverGridPointsTwoToFiftyFive) {
  const Drawn dr = draw(cabinet_view(kavori::cab::prior(false)));
  const Shape* cab = dr.last_polyline(palette::kPhantomCabinet);
  ASSERT_TRUE(cab);
  // Grid point i lies at 25 * 2^(i/6) Hz and the axis spans 30 Hz to 16 kHz. Point 1 at 28.1 Hz
  // and point 56 at 16.1 kHz fall just outside, which leaves 2 to 55, or 54 points.
  ASSERT_EQ(cab->points.size(), 54u);
  // Logarithmic axis: 30 Hz sits on the left edge and 16 kHz on the right, so equal frequency
  // ratios take equal widths. Point 2 at 31.5 Hz lands about 3 points in from the left.
  auto x_of = [](float hz) { return kChart.min.x + kChart.width() * std::log(hz / 30.0f) / std::log(16000.0f / 30.0f); };
  EXPECT_NEAR(cab->points.front().x, x_of(25.0f * std::exp2(2.0f / 6)), 1e-3);   // 31.5 Hz
  EXPECT_NEAR(cab->points.back().x, x_of(25.0f * std::exp2(55.0f / 6)), 1e-3);   // 14.37 kHz
  // Checks the same end against a plain frequency, independent of the grid formula; the tolerance
  // is wider because 14368 Hz is rounded.
  EXPECT_NEAR(cab->points.back().x, x_of(14368.0f), 0.05);
}

TEST(KavoriSpectra, LegendsAndBandLabels) {
  struct Case {
    const char* what;
    Derived d;
    const char* legend;
    const char* band;
  };
  // The curve is the same flat one as in the starter case, so the summary alone turns the legend
  // from the starting rig to the capture, and cab_after alone then chooses between the two capture
  // legends.
  Derived nam = cabinet_view(std::vector<float>(60, 0.0f));
  nam.summary = "Linear, 1 taps, with no cabinet added";
  Derived nam_cab = nam;
  nam_cab.cab_after = true;
  const Case cases[] = {
      {"starter", cabinet_view(std::vector<float>(60, 0.0f)), "STARTING RIG CABINET", "MATCHED 75 HZ \u2013 9 KHZ"},
      {"bass starter", cabinet_view(std::vector<float>(60, 0.0f), true), "STARTING RIG CABINET",
       "MATCHED 30 HZ \u2013 5 KHZ"},
      {"nam without cabinet", nam, "NO CABINET ADDED", "MATCHED 75 HZ \u2013 9 KHZ"},
      {"nam with cabinet", nam_cab, "CABINET AFTER THE CAPTURE", "MATCHED 75 HZ \u2013 9 KHZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn full = draw(c.d);
    EXPECT_TRUE(full.has_text(c.legend));
    EXPECT_TRUE(full.has_text(c.band));
    EXPECT_TRUE(full.has_text("1k"));
    // The same data drawn compact must lose the legend, the band label and the level rules, which
    // shows that the flag and not the data removes them.
    const Drawn compact = draw(c.d, true);
    EXPECT_FALSE(compact.has_text(c.legend));
    EXPECT_FALSE(compact.has_text(c.band));
    EXPECT_TRUE(compact.level_rules().empty());
  }
}

TEST(KavoriSpectra, VeilsBaselineAndClip) {
  const Drawn dr = draw(cabinet_view(kavori::cab::prior(false)));
  std::vector<ui::Rect> veils;
  for (const Shape& s : dr.shapes) {
    // Every shape carries the same clip, the chart grown by 2 points above and below but not at
    // the sides.
    EXPECT_EQ(s.clip, (ui::Rect{{20, 28}, {416, 338}}));
    if (s.kind == Shape::Kind::RectFilled && s.color == palette::kPhantomVeil) veils.push_back({s.points[0], s.points[1]});
  }
  ASSERT_EQ(veils.size(), 2u);
  // Only the outer corners are checked: the first veil begins at the left edge, 6 points below the
  // chart's top, and the second ends at the right edge on the plot bottom, 336 - 16 = 320. The
  // inner edges are left open.
  EXPECT_EQ(veils[0].min, (ui::Vec2{20, 36}));
  EXPECT_EQ(veils[1].max, (ui::Vec2{416, 320}));
  bool baseline = false;
  // The half point puts the line's centre in the middle of the pixel row under the plot bottom of
  // 320.
  for (const Shape& s : dr.shapes)
    baseline |= s.kind == Shape::Kind::Line && s.color == palette::kPhantomRule && s.points[0].y == 320.5f;
  EXPECT_TRUE(baseline);
}

TEST(KavoriAdvice, HeightIsLinesOf14_91) {
  testing_host::Rig rig;
  rig.record = true;
  rig.frame(std::nullopt, false, [](const ui::Ui& u) {
    EXPECT_NEAR(kavori::advice_height(u, "Short.", 300), 14.91f, 1e-4);
    const std::string three = "Words enough to wrap onto three lines when the column is narrow enough for it.";
    const float w = 150;
    // Guards the next check: if a font change altered the wrapping, this fails first and names the
    // cause. A failed ASSERT leaves only the lambda, not the whole test.
    ASSERT_EQ(ui::layout(u.painter().fonts(), {ui::Family::Ui, 10.5f}, three, {.width = w}).rows.size(), 3u);
    // Three rows of 14.91 make 44.73.
    EXPECT_NEAR(kavori::advice_height(u, three, w), 44.73f, 1e-3);
    // Narrower than 10 points wraps at 10.
    EXPECT_EQ(kavori::advice_height(u, three, 2), kavori::advice_height(u, three, 10));
  });
}

TEST(KavoriScroll, StaysWithinTheOverflow) {
  ui::Recorder rec;
  ui::Memory mem;
  bool repaint = false;
  // The list shows 200 points, so 378 points of content overflow by 178, the largest offset
  // allowed.
  const ui::Rect list{{0, 100}, {300, 300}};
  struct Case {
    float offset, wheel, content;
    std::optional<ui::Vec2> pointer;
    float want;
  };
  // A negative wheel raises the offset. In order: a plain step to 50; 170 + 50 cut to 178; 20 - 50
  // cut to 0; content shorter than the list, which cannot scroll and also pulls a stale offset of
  // 60 back to 0; then the pointer above the list and no pointer at all, which both leave it
  // alone.
  for (const Case& c : {Case{0, -50, 378, ui::Vec2{10, 150}, 50}, Case{170, -50, 378, ui::Vec2{10, 150}, 178},
                        Case{20, 50, 378, ui::Vec2{10, 150}, 0}, Case{0, -50, 150, ui::Vec2{10, 150}, 0},
                        Case{60, -50, 150, ui::Vec2{10, 150}, 0}, Case{0, -50, 378, ui::Vec2{10, 50}, 0},
                        Case{0, -50, 378, std::nullopt, 0}}) {
    ui::Input in;
    in.pointer = c.pointer;
    in.smooth_scroll = {0, c.wheel};
    ui::Ui u(rec, mem, in, repaint);
    // A copy, because list_scroll changes the offset in place and the case is const.
    float offset = c.offset;
    ui::list_scroll(u, list, offset, c.content);
    EXPECT_EQ(offset, c.want) << c.offset << " " << c.wheel << " " << c.content;
  }
  // Only the part of the list inside the clip takes the wheel.
  ui::Input in;
  // At y 250 the pointer is inside the list but below the clip pushed next, which ends at 200.
  in.pointer = ui::Vec2{10, 250};
  in.smooth_scroll = {0, -50};
  ui::Ui u(rec, mem, in, repaint);
  rec.push_clip({{0, 100}, {300, 200}});
  float offset = 0;
  ui::list_scroll(u, list, offset, 378);
  EXPECT_EQ(offset, 0);
  rec.pop_clip();
}

ui::Color pixel(const ui::Pixels& px, int x, int y) {
  // Four bytes to a pixel, rows from the top. There is no bounds check, so x and y must lie inside
  // the image. The casts keep the index arithmetic out of int.
  const uint8_t* c = &px.rgba[(size_t(y) * size_t(px.width) + size_t(x)) * 4];
  return {c[0], c[1], c[2], c[3]};
}

TEST(KavoriSpectraRender, TheFullChartOfTheGuitarPrior) {
  const int W = 436, H = 366;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  // A machine without usable OpenGL skips the test instead of failing it, with the reason in the
  // message.
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  ui::Ui u = h.begin_frame({});
  const Derived d = cabinet_view(kavori::cab::prior(false));
  kavori::spectra(u.painter(), kChart, d, false);
  // The frame has to be ended before it can be rendered, because end_frame hands over what was
  // painted through u.
  const ui::Pixels px = off->render(h.end_frame(), 0x000000);
  // Not blank: the lit pixels of the curve and its labels.
  int lit = 0;
  for (int y = int(kChart.min.y); y < int(kChart.max.y); ++y)
    for (int x = int(kChart.min.x); x < int(kChart.max.x); ++x) {
      const ui::Color c = pixel(px, x, y);
      // The comparison yields 0 or 1, so this counts the pixels whose three channels sum to more
      // than 120 of a possible 765.
      lit += c.r + c.g + c.b > 120;
    }
  EXPECT_GT(lit, 200);
  // The baseline, 16 points above the bottom, in the rule colour where no curve crosses it.
  // (drawn anti-aliased over two pixel rows: the brightest of the rows around it, at least half
  // the rule colour).
  int r = 0, b = 0;
  // Covers rows 319 to 321, around the baseline at 320.5. Taking the brightest lets the test pass
  // however the anti-aliasing splits the line between rows.
  for (int y = int(kChart.max.y) - 17; y <= int(kChart.max.y) - 15; ++y) {
    r = std::max(r, int(pixel(px, 300, y).r));
    b = std::max(b, int(pixel(px, 300, y).b));
  }
  EXPECT_GE(r, 12);
  EXPECT_LE(r, 28);
  EXPECT_GE(b, 16);
  EXPECT_LE(b, 36);
  EXPECT_LT(pixel(px, 300, int(kChart.max.y) - 10).b, 10);  // below it, the ground
  const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  // Does nothing when the directory already exists, so repeated runs are fine, and the picture is
  // overwritten.
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "kavori_spectra.png").string(), px));
}

}  // namespace
