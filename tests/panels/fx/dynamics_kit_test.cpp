// The dynamics panel kit against a recording painter: the frame's metrics and areas, head lines
// that stop at the first tag that does not fit, colour keys, the text measure, the gain-reduction
// column's readout, the summed filter response against an independent evaluation, and the
// history traces over a tap ring.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "panels/fx/dynamics/filters_db.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/gr_column.h"
#include "panels/fx/dynamics/head.h"
#include "panels/fx/dynamics/hist.h"
#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"
#include "panels/ui/text_layout.h"
#include "tests/panels/null_painter.h"
#include "tests/support/alloc_counter.h"

namespace {

using fx::dynamics::Tag;
using ui::Shape;

// The tests compare colours by exact equality. kGrey, kLight and kRed are also what the kit picks
// by itself (titles, key text and a resting readout, the reduction bar), so a palette change there
// has to be matched here. kTeal is only handed in by the tests.
const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kLight = ui::Color::hex(0x9AA0A9);
const ui::Color kRed = ui::Color::hex(0xE06A4A);
const ui::Color kTeal = ui::Color::hex(0x4FB3C8);

// Each test draws through a kit function into `rec` and reads the recorded shapes back with of()
// and texts(). `rec` measures text with the fonts of `h`, so `h` has to be declared, and therefore
// built, before it. Shapes pile up until rec.clear(), which is why the tests clear between two
// drawings whose shapes they count or index.
struct Kit : ::testing::Test {
  ui::Headless h{{900, 500}};
  ui::Recorder rec{&h.fonts()};

  // The copies keep the order of drawing, so index n is the nth shape of that kind. A copy also
  // stays usable after the recorder is cleared.
  std::vector<Shape> of(Shape::Kind k) const {
    std::vector<Shape> out;
    for (const Shape& s : rec.shapes())
      if (s.kind == k) out.push_back(s);
    return out;
  }
  // Tests compare this whole list, so an extra, missing or reordered text fails as well as a wrong
  // one.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Shape& s : of(Shape::Kind::Text)) out.push_back(s.text);
    return out;
  }
  // The width a head title or tag takes, with the 0.9 spacing counted after every character, the
  // last one included. The tests derive their exact limits from it, so font and spacing must match
  // what the heads use.
  float caps_w(std::string_view t) {
    return fx::dynamics::text_w(rec, t, ui::Family::Ui, 9.5f, 0.9f).width;
  }
};

TEST_F(Kit, FrameMetricsFollowTheWidthAndRows) {
  struct Case {
    float width;
    int rows;
    float margin, knob, pitch;
    bool wide;
  };
  // 779 and 780 pin the threshold: the wide metrics begin at exactly 780. A second row adds 7 to
  // the pitch in both sets, 78 to 85 and 64 to 71.
  for (const Case& c : {Case{779, 1, 8, 30, 64, false}, Case{780, 1, 12, 44, 78, true}, Case{780, 2, 12, 44, 85, true},
                        Case{600, 2, 8, 30, 71, false}}) {
    rec.clear();
    const ui::Rect r{{0, 0}, {c.width, 480}};
    const fx::dynamics::FrameLayout f = fx::dynamics::frame(rec, r, c.rows);
    EXPECT_EQ(f.wide, c.wide) << c.width;
    EXPECT_EQ(f.knob, c.knob) << c.width;
    EXPECT_EQ(f.pitch, c.pitch) << c.width << " " << c.rows;
    EXPECT_EQ(f.strip.min.x, c.margin);
    EXPECT_EQ(f.strip.max.y, 480 - c.margin);
    // The strip hangs from the bottom margin and grows upwards, taking its height from the graph.
    // At 780 with two rows it is 85 × 2 + 8 = 178 high, so it starts at 480 - 12 - 178 = 290 and
    // the graph ends at 282. These are small whole numbers, which float holds exactly, so plain
    // equality is enough.
    EXPECT_EQ(f.strip.height(), c.pitch * float(c.rows) + 8);
    EXPECT_EQ(f.graph.min, (ui::Vec2{c.margin, c.margin}));
    EXPECT_EQ(f.graph.max.y, f.strip.min.y - 8);
  }
  // The loop above leaves a frame's shapes behind; the count of two below holds only from an empty
  // recorder.
  rec.clear();
  const fx::dynamics::FrameLayout f = fx::dynamics::frame(rec, {{0, 0}, {820, 480}}, 1);
  // One wide row is 78 + 8 = 86 high: 468 - 86 = 382 for the strip's top, and the graph stops 8
  // above that, at 374.
  EXPECT_EQ(f.strip, (ui::Rect{{12, 382}, {808, 468}}));
  EXPECT_EQ(f.graph, (ui::Rect{{12, 12}, {808, 374}}));
  ASSERT_EQ(rec.shapes().size(), 2u);
  // The fill has to come before the outline, or it would paint over the outline's inner half.
  EXPECT_EQ(rec.shapes()[0].kind, Shape::Kind::RectFilled);
  EXPECT_EQ(rec.shapes()[0].color, ui::Color::hex(0x202327));
  EXPECT_EQ(rec.shapes()[0].radius, 4.0f);
  EXPECT_EQ(rec.shapes()[1].kind, Shape::Kind::Rect);
  EXPECT_EQ(rec.shapes()[1].color, ui::Color::hex(0x0A0B0C));
}

TEST_F(Kit, UnderTitleTitleAndHandleDot) {
  const ui::Rect below = fx::dynamics::under_title(rec, {{10, 20}, {300, 200}});
  // The title takes 21 points off the top, 20 + 21 = 41; the other three sides stay as they were.
  EXPECT_EQ(below, (ui::Rect{{10, 41}, {300, 200}}));
  const auto lines = of(Shape::Kind::Line);
  ASSERT_EQ(lines.size(), 1u);
  // The half coordinate centres the rule on the row from 40 to 41, the last one above the returned
  // area.
  EXPECT_EQ(lines[0].points[0], (ui::Vec2{10, 40.5f}));
  EXPECT_EQ(lines[0].color, ui::Color::hex(0x25282D));
  rec.clear();
  fx::dynamics::title(rec, {{10, 20}, {300, 200}}, "INPUT");
  ASSERT_EQ(of(Shape::Kind::Text).size(), 1u);
  // The title starts 8 points in from the rectangle's left edge, 10 + 8.
  EXPECT_EQ(of(Shape::Kind::Text)[0].points[0].x, 18.0f);
  EXPECT_EQ(of(Shape::Kind::Text)[0].color, kGrey);
  for (bool active : {false, true}) {
    rec.clear();
    fx::dynamics::handle_dot(rec, kTeal, active, 50, 60);
    // A dark disc first, then the ring on top of it. Being active enlarges the disc by one point
    // and turns the ring white; the ring's width stays 2.
    ASSERT_EQ(rec.shapes().size(), 2u);
    EXPECT_EQ(rec.shapes()[0].color, ui::Color::hex(0x0D0E10));
    EXPECT_EQ(rec.shapes()[0].radius, active ? 6.0f : 5.0f);
    EXPECT_EQ(rec.shapes()[1].kind, Shape::Kind::Circle);
    EXPECT_EQ(rec.shapes()[1].color, active ? ui::Color::hex(0xFFFFFF) : kTeal);
    EXPECT_EQ(rec.shapes()[1].width, 2.0f);
  }
}

TEST_F(Kit, TextWidthCountsScalarValuesAndEachBadByte) {
  struct Case {
    std::string text;
    size_t chars;
  };
  // A well-formed UTF-8 sequence counts once whatever its length: the three bytes e2 82 ac are one
  // character. Bytes that form no valid sequence count one each, so "a" followed by a cut-off e2
  // 82 gives 1 + 2 = 3, and the overlong pair c0 af gives 2.
  const Case cases[] = {{"GAIN", 4}, {"d\xc3\xa9j\xc3\xa0", 4}, {"\xe2\x82\xac", 1}, {"\xff\xfe", 2},
                        {"a\xe2\x82", 3}, {"\xc0\xaf", 2}, {"", 0}};
  for (const Case& c : cases) {
    const fx::dynamics::TextW w = fx::dynamics::text_w(rec, c.text, ui::Family::Ui, 9.5f, 0.9f);
    EXPECT_FLOAT_EQ(w.spacing, 0.9f * float(c.chars)) << c.text;
    // The total is the plain line width plus one spacing per character. For "GAIN" the added part
    // is 4 × 0.9 = 3.6, not 2.7, because the last character has its spacing too.
    EXPECT_FLOAT_EQ(w.width, ui::line_width(&h.fonts(), {ui::Family::Ui, 9.5f}, c.text) + w.spacing) << c.text;
  }
  EXPECT_FLOAT_EQ(fx::dynamics::text_w(rec, "10.0", ui::Family::Num, 9, 0).spacing, 0.0f);
}

TEST_F(Kit, HeadStopsAtTheFirstTagThatDoesNotFitAndThenDrawsNoNote) {
  // The third tag tells stopping from skipping: once the second tag does not fit, nothing after it
  // may appear either.
  const std::vector<Tag> tags = {{"PEAK", kRed}, {"A MUCH LONGER TAG", kTeal}, {"X", kLight}};
  // Where the second tag starts on an unlimited head.
  fx::dynamics::head(rec, {{0, 0}, {2000, 40}}, "COMP", tags, "1", kLight);
  ASSERT_EQ(texts(), (std::vector<std::string>{"COMP", "PEAK", "A MUCH LONGER TAG", "X", "1"}));
  const auto all = of(Shape::Kind::Text);
  EXPECT_EQ(all[0].points[0].x, 8.0f);
  EXPECT_EQ(all[0].color, kGrey);
  EXPECT_EQ(all[1].color, kRed);
  // Reading the start of the second tag from a real drawing spares the test from repeating the
  // gaps the head puts between title and tags.
  const float x2 = all[2].points[0].x;
  const float note_w = fx::dynamics::text_w(rec, "1", ui::Family::Num, 9, 0).width;
  // A guard on the premise. The narrow head below leaves note_w + 1 points from the second tag's
  // start, so the tag has to be wider than that for the case to mean anything; other fonts could
  // change it.
  ASSERT_GT(caps_w("A MUCH LONGER TAG"), note_w + 2);
  // The limit leaves room for the note after the first tag, not for the second tag.
  const float right = x2 + note_w + 1 + 8;
  rec.clear();
  fx::dynamics::head(rec, {{0, 0}, {right, 40}}, "COMP", tags, "1", kLight);
  // The limit was chosen so that the note alone would have had room. It is missing because a tag
  // was left out, not for lack of space.
  EXPECT_EQ(texts(), (std::vector<std::string>{"COMP", "PEAK"}));
  // With no tag left out, the note sits right-centre at the limit in the numeric font.
  rec.clear();
  fx::dynamics::head(rec, {{0, 0}, {2000, 40}}, "COMP", std::span<const Tag>(tags).first(1), "-3.0 dB", kLight);
  const auto shown = of(Shape::Kind::Text);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].family, ui::Family::Num);
  EXPECT_EQ(shown[2].size, 9.0f);
  EXPECT_EQ(shown[2].color, kLight);
  // A recorded text is anchored at its left end, so the right end is its x plus the laid-out
  // width. It should land 8 points inside the head, 2000 - 8 = 1992.
  const float w = ui::layout(&h.fonts(), {ui::Family::Num, 9}, "-3.0 dB").size.x;
  EXPECT_NEAR(shown[2].points[0].x + w, 1992.0f, 1e-3);
}

TEST_F(Kit, HeadKeyFallsBackToTheShortTitleThenToNone) {
  const float full = caps_w("SIDECHAIN FILTER"), brief = caps_w("SC");
  struct Case {
    float right;
    std::vector<std::string> want;
  };
  // Without keys the title must fit within right + 1: left 8 + width + 10 <= right + 1.
  const float exact = 8 + full + 10 - 1;
  // The first and third cases sit on the equality, which still fits. Half a point less drops to
  // the next choice: from the full title to the short one, and from the short one to no text at
  // all.
  for (const Case& c : {Case{exact, {"SIDECHAIN FILTER"}}, Case{exact - 0.5f, {"SC"}},
                        Case{8 + brief + 10 - 1, {"SC"}}, Case{8 + brief + 10 - 1.5f, {}}}) {
    rec.clear();
    fx::dynamics::head_key(rec, {{0, 0}, {c.right, 40}}, "SIDECHAIN FILTER", "SC", {});
    EXPECT_EQ(texts(), c.want) << c.right;
  }
  // Keys from the right: text right-centre, a swatch before each, the title before them all.
  rec.clear();
  const std::vector<Tag> keys = {{"LEFT", kRed}, {"RIGHT", kTeal}};
  fx::dynamics::head_key(rec, {{0, 0}, {600, 40}}, "SIDECHAIN FILTER", "SC", keys);
  // Keys are laid out from the right edge inwards, so the last key is drawn first. The title comes
  // last because the room left for it is known only after the keys are placed.
  EXPECT_EQ(texts(), (std::vector<std::string>{"RIGHT", "LEFT", "SIDECHAIN FILTER"}));
  const auto swatches = of(Shape::Kind::RectFilled);
  ASSERT_EQ(swatches.size(), 2u);
  EXPECT_EQ(swatches[0].color, kTeal);
  const auto t = of(Shape::Kind::Text);
  // A swatch is 7 points wide and 4 high, ends 4 points before its text and is centred on y 10.
  EXPECT_FLOAT_EQ(swatches[0].points[0].x, t[0].points[0].x - 11);
  EXPECT_FLOAT_EQ(swatches[0].points[1].x, t[0].points[0].x - 4);
  EXPECT_EQ(swatches[0].points[0].y, 8.0f);
  EXPECT_EQ(swatches[0].points[1].y, 12.0f);
  // The next key's text ends 20 points before this one's text begins: 11 for the swatch with its
  // gap, and 9 of space between the keys.
  EXPECT_FLOAT_EQ(t[1].points[0].x + ui::layout(&h.fonts(), {ui::Family::Ui, 9.5f, 400, 0.9f}, "LEFT").size.x,
                  t[0].points[0].x - 20);
  EXPECT_EQ(t[0].color, kLight);
  EXPECT_EQ(t[2].color, kGrey);
}

TEST_F(Kit, GrColumnReadout) {
  struct Case {
    float gr;
    std::string text;
    ui::Color color;
  };
  // The text shows the negated reduction with one decimal, and no minus sign when it rounds to
  // zero. Text and colour change at different points: 0.05 already reads "-0.1" but keeps the
  // resting colour, and 0.06 turns red. 12.25 is exact in binary, so the tie goes to the even
  // digit and prints "-12.2".
  for (const Case& c : {Case{0.0f, "0.0", kLight}, Case{0.04f, "0.0", kLight}, Case{3.24f, "-3.2", kRed},
                        Case{0.05f, "-0.1", kLight}, Case{0.06f, "-0.1", kRed}, Case{12.25f, "-12.2", kRed}}) {
    rec.clear();
    fx::dynamics::gr_column(rec, {{700, 40}, {740, 300}}, c.gr, 24);
    const auto t = of(Shape::Kind::Text);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "GR");
    EXPECT_EQ(t[0].color, kGrey);
    EXPECT_EQ(t[1].text, c.text) << c.gr;
    EXPECT_EQ(t[1].color, c.color) << c.gr;
    EXPECT_EQ(t[1].family, ui::Family::Num);
    EXPECT_EQ(t[1].size, 9.5f);
  }
  // The meter spans (cx - 7, top + 16) .. (cx + 7, bottom - 18), its bar in the red.
  rec.clear();
  fx::dynamics::gr_column(rec, {{700, 40}, {740, 300}}, 12, 24);
  const auto fills = of(Shape::Kind::RectFilled);
  ASSERT_GE(fills.size(), 2u);
  // The column's centre is x 720, hence 713 to 727; 40 + 16 = 56 and 300 - 18 = 282 give the top
  // and bottom. The well is filled before the bar, which makes the bar the second fill.
  EXPECT_EQ(fills[0].points[0], (ui::Vec2{713, 56}));
  EXPECT_EQ(fills[0].points[1], (ui::Vec2{727, 282}));
  EXPECT_EQ(fills[1].color, kRed);
}

// The response of the sections in double precision from their coefficients, through complex z.
double reference_db(const std::vector<dsp::Biquad>& bs, double f, double sr) {
  // This is z to the power -1 on the unit circle. The frequency is held at 0.49 × sr, as the kit
  // does; at 44100 that is 21609 Hz.
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * std::min(f, 0.49 * sr) / sr);
  double db = 0;
  for (const dsp::Biquad& b : bs) {
    // The leading 1 in the denominator means the coefficients are already divided by a0. Each one
    // is widened to double before the arithmetic, so rounding here stays far below the test's
    // tolerance.
    const std::complex<double> hz = (double(b.b0) + double(b.b1) * z1 + double(b.b2) * z1 * z1) /
                                    (1.0 + double(b.a1) * z1 + double(b.a2) * z1 * z1);
    // Sections in series multiply their magnitudes, so their decibels add.
    db += 20 * std::log10(std::abs(hz));
  }
  return db;
}

TEST_F(Kit, FiltersDbSumsTheSections) {
  const kitx::FreqAxis axis{{{0, 0}, {600, 200}}, 20, 20000};
  std::vector<float> xs;
  for (int i = 0; i <= 600; i += 5) xs.push_back(float(i));
  for (float v : fx::dynamics::filters_db({}, xs, axis, 48000)) EXPECT_EQ(v, 0.0f);

  // A peaking filter reaches its full gain at its centre, so one bell of 6 dB reads 6 dB at 1 kHz.
  // The tolerance covers the trip from frequency to a float x and back.
  const fx::dynamics::FilterRow bell{dsp::FilterKind::Peaking, 1000, 1, 6};
  const float x1k = axis.x_of(1000);
  EXPECT_NEAR(fx::dynamics::filters_db({&bell, 1}, {&x1k, 1}, axis, 48000)[0], 6.0, 0.01);

  const std::vector<fx::dynamics::FilterRow> rows = {
      {dsp::FilterKind::HighPass, 80, 0.707f, 0}, {dsp::FilterKind::LowShelf, 200, 0.7f, -4},
      {dsp::FilterKind::Peaking, 2500, 2, 5},     {dsp::FilterKind::HighShelf, 9000, 0.7f, 3},
      {dsp::FilterKind::LowPass, 16000, 0.9f, 0}, {dsp::FilterKind::BandPass, 700, 1.5f, 0}};
  std::vector<dsp::Biquad> bs(rows.size());
  // The reference gets its coefficients from Biquad::set with the same row values and rate. What
  // it computes independently is the response, not the design of the filters.
  for (size_t i = 0; i < rows.size(); ++i) bs[i].set(rows[i].kind, 44100, rows[i].freq_hz, rows[i].q, rows[i].gain_db);
  const std::vector<float> got = fx::dynamics::filters_db(rows, xs, axis, 44100);
  // The sizes must agree before the loop indexes `got` by positions in `xs`.
  ASSERT_EQ(got.size(), xs.size());
  for (size_t k = 0; k < xs.size(); ++k) EXPECT_NEAR(got[k], reference_db(bs, axis.f_of(xs[k]), 44100), 1e-4) << xs[k];

  // Above 0.49 × sr every x reads the value at 0.49 × sr.
  const kitx::FreqAxis wide{{{0, 0}, {600, 200}}, 20, 40000};
  // At 48000 the limit is 0.49 × 48000 = 23520 Hz, so the first x lies on it and the other two
  // beyond it. The axis has to reach 40 kHz to have such positions.
  const float hi_xs[] = {wide.x_of(23520), wide.x_of(30000), wide.x_of(40000)};
  const std::vector<float> top = fx::dynamics::filters_db({&bell, 1}, hi_xs, wide, 48000);
  EXPECT_NEAR(top[1], top[0], 1e-6);
  EXPECT_NEAR(top[2], top[0], 1e-6);
}

// A ring whose newest values are `values` (after `written - values.size()` zeros).
std::vector<std::unique_ptr<dsp::tap::TapRing>> ring_of(std::vector<float> values, uint32_t cap = 1024) {
  std::vector<std::unique_ptr<dsp::tap::TapRing>> rings;
  rings.push_back(std::make_unique<dsp::tap::TapRing>(cap));
  // Values go in oldest first, so the last one in the list is the newest. A list longer than `cap`
  // keeps only its end: {5, 7, 6} in two slots leaves 7 and 6.
  for (float v : values) rings[0]->push(v);
  return rings;
}

TEST_F(Kit, HistShortRingsDrawZerosOnTheLeft) {
  const auto rings = ring_of(std::vector<float>(100, 6.0f));
  // The window is 240 values wide but the ring has received 100, so points 0 to 139 have to read
  // zero and the values start at point 140. For a reduction, zero lies on the top edge, y 50.
  const fx::dynamics::Hist hist{rings, {{100, 50}, {580, 290}}, 240, -48, 0};
  hist.gr(rec, 0, kRed);
  auto lines = of(Shape::Kind::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 240u);
  EXPECT_EQ(lines[0].width, 1.3f);
  EXPECT_EQ(lines[0].points[0], (ui::Vec2{100, 50}));
  EXPECT_EQ(lines[0].points[139].y, 50.0f);
  EXPECT_NEAR(lines[0].points[140].y, 50 + 6.0f * 240 / 48, 1e-3);  // 6 dB on a 48 dB scale
  // The points are spread over the full width with the newest on the right edge, so the step is
  // 480 / 239 and not 480 / 240.
  EXPECT_FLOAT_EQ(lines[0].points[239].x, 580.0f);
  const auto mesh = of(Shape::Kind::Mesh);
  ASSERT_EQ(mesh.size(), 1u);
  EXPECT_EQ(mesh[0].colors[0], ui::Color::from_straight(0xE0, 0x6A, 0x4A, 107));  // on the trace
  EXPECT_EQ(mesh[0].colors[1], ui::Color::from_straight(0xE0, 0x6A, 0x4A, 51));   // on the top edge

  rec.clear();
  const auto levels = ring_of(std::vector<float>(100, 0.5f));
  const fx::dynamics::Hist lh{levels, {{100, 50}, {580, 290}}, 240, -48, 0};
  // Levels are linear amplitudes turned into decibels. 0.5 is about -6.02 dB, which on the -48..0
  // scale lies near y 80.1; a zero is below the scale and is held at the bottom edge, 290.
  lh.level(rec, 0, kTeal, 0.5f, 1.0f);
  lines = of(Shape::Kind::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].width, 1.2f);
  EXPECT_EQ(lines[0].color, kTeal);
  EXPECT_EQ(lines[0].points[0].y, 290.0f);
  EXPECT_NEAR(lines[0].points[200].y, 290 - (20 * std::log10(0.5f) + 48) / 48 * 240, 1e-3);
  const auto fill = of(Shape::Kind::Mesh);
  ASSERT_EQ(fill.size(), 1u);
  EXPECT_EQ(fill[0].colors[0], ui::Color::from_straight(0x4F, 0xB3, 0xC8, 127));  // ⌊0.5 × 255⌋
  EXPECT_EQ(fill[0].colors[1], ui::Color::from_straight(0x4F, 0xB3, 0xC8, 31));   // ⌊0.125 × 255⌋
}

TEST_F(Kit, HistSilenceNaNAndEmptyDrawings) {
  const ui::Rect r{{0, 0}, {240, 120}};
  const auto silent = ring_of(std::vector<float>(300, 0.0f));
  // The scale reaches below the level that silence is given, so that floor becomes visible. On a
  // -48 scale it would be clamped to the bottom edge.
  const fx::dynamics::Hist hist{silent, r, 240, -150, 0};
  hist.level(rec, 0, kTeal, 0, 1);
  ASSERT_EQ(of(Shape::Kind::Polyline).size(), 1u);
  EXPECT_TRUE(of(Shape::Kind::Mesh).empty());  // no fill at opacity 0
  // -140 dB on a -150..0 scale: 10 dB above the bottom.
  const auto silent_line = of(Shape::Kind::Polyline);
  for (ui::Vec2 q : silent_line[0].points) EXPECT_NEAR(q.y, 120 - 10.0f / 150 * 120, 1e-3);

  // Not a number reads as silence (level) and as no reduction (gr).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto bad = ring_of({nan, nan, nan, nan});
  const fx::dynamics::Hist bh{bad, r, 4, -60, 0};
  rec.clear();
  bh.gr(rec, 0, kRed);
  bh.level(rec, 0, kTeal, 0.3f, 1);
  // A single coordinate that is not finite would spoil a whole polyline or mesh, so every point of
  // every shape is checked and not only the first.
  for (const Shape& s : rec.shapes())
    for (ui::Vec2 q : s.points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
  const auto bad_lines = of(Shape::Kind::Polyline);
  ASSERT_EQ(bad_lines.size(), 2u);
  // The gr trace was drawn first. No reduction is the top edge, y 0; silence lies below the -60
  // scale and is clamped to the bottom, y 120.
  EXPECT_EQ(bad_lines[0].points[0].y, 0.0f);
  EXPECT_EQ(bad_lines[1].points[0].y, 120.0f);

  // A transparent colour draws no gr line; line opacity 0 no level line; a range of zero or
  // less, or a ring the tap does not have, draws nothing.
  rec.clear();
  hist.gr(rec, 0, ui::Color{0, 0, 0, 0});
  hist.level(rec, 0, kTeal, 0.4f, 0);
  EXPECT_TRUE(of(Shape::Kind::Polyline).empty());
  // Only the traces are gone. The fill under each of the two calls is still drawn, which gives two
  // meshes.
  EXPECT_EQ(of(Shape::Kind::Mesh).size(), 2u);
  // The three tops give a range of zero, a negative one and one that is not a number. NaN fails
  // every comparison, so a guard has to ask whether the range is positive; asking whether it is
  // zero or less would let NaN through.
  for (float hi : {-150.0f, -200.0f, nan}) {
    rec.clear();
    const fx::dynamics::Hist flat{silent, r, 240, -150, hi};
    flat.gr(rec, 0, kRed);
    flat.level(rec, 0, kTeal, 1, 1);
    flat.gr(rec, 5, kRed);
    EXPECT_TRUE(rec.shapes().empty()) << hi;
  }
}

TEST_F(Kit, HistNowIsTheLargestOfTheNewestFour) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto empty = ring_of({});
  // The extra parentheses are needed: the preprocessor would split the macro's arguments at the
  // commas inside the braces.
  EXPECT_EQ((fx::dynamics::Hist{empty, {}, 240}.now(0)), 0.0f);
  EXPECT_EQ((fx::dynamics::Hist{empty, {}, 240}.now(3)), 0.0f);  // no such ring
  // The newest four are 1, 2, NaN and 3. NaN is passed over and does not spread into the result.
  const auto some = ring_of({9, 1, 2, nan, 3});
  EXPECT_EQ((fx::dynamics::Hist{some, {}, 240}.now(0)), 3.0f);  // 9 is the fifth newest
  const auto neg = ring_of({-4, -2, nan});
  // The result does not go below 0, even when the finite values are all negative.
  EXPECT_EQ((fx::dynamics::Hist{neg, {}, 240}.now(0)), 0.0f);
  const auto tiny = ring_of({5, 7, 6}, 2);  // two slots: what it has
  EXPECT_EQ((fx::dynamics::Hist{tiny, {}, 240}.now(0)), 7.0f);
}

// Writes to a volatile have to be carried out, which keeps the compiler from dropping calls whose
// results nobody else reads.
volatile float g_sink = 0;


TEST_F(Kit, AllocationsPerFrameDoNotDependOnTheDataOrGrow) {
  // A painter that keeps nothing: the recorder's growing shape list would otherwise be part of the
  // count.
  testing_host::NullPainter p(&h.fonts());
  const auto rings = ring_of(std::vector<float>(5000, 0.25f), 8192);
  const fx::dynamics::FilterRow bell{dsp::FilterKind::Peaking, 1000, 1, 6};
  const kitx::FreqAxis axis{{{0, 0}, {600, 200}}, 20, 20000};
  std::vector<float> xs(600);
  for (size_t i = 0; i < xs.size(); ++i) xs[i] = float(i);
  // Everything the frame only reads (ring, axis, abscissas) is built outside, so the counter sees
  // just what one frame of drawing allocates.
  auto frame = [&](uint32_t n) {
    testing_support::AllocCounter count;
    const fx::dynamics::Hist hist{rings, {{0, 0}, {600, 200}}, n, -60, 0};
    hist.gr(p, 0, kRed);
    hist.level(p, 0, kTeal, 0.3f, 1);
    g_sink = hist.now(0);
    g_sink = fx::dynamics::filters_db({&bell, 1}, xs, axis, 48000)[0];
    return count.allocations();
  };
  const uint64_t first = frame(240);
  // An equal second frame shows that nothing accumulates from one frame to the next.
  EXPECT_EQ(frame(240), first);
  EXPECT_EQ(frame(2000), first);  // the count of lists, not their length
  EXPECT_LE(first, 16u);
}

}  // namespace
