// The EQ panel's graph through the dispatcher: layout, gain grid and labels, the empty graph,
// a bell's handle, curve, fill and readout, scale 0, clipping at the axis ends, split sums,
// bypassed and dynamic bands, live data only with a tap and the live flag, the sample-rate
// floor, the grey look, the snapshot and state rules, and what one frame allocates.
#include "panels/fx/eq/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/kitx/meters.h"
#include "panels/ui/text_layout.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/null_painter.h"
#include "tests/support/alloc_counter.h"

namespace {

using ui::Color;
using ui::Shape;
using Kind = ui::Shape::Kind;

// The panel's parameters come from the EQ's own row table. The clock starts at 1 s, so a time
// stamped from it can't be taken for the -1 that last_hover holds while nothing has been hovered.
struct Host : testing_host::FakeHost {
  Host() : FakeHost(std::vector<dsp::ParamSpec>(dsp::eq::rows().begin(), dsp::eq::rows().end())) {}
  double now_s = 1.0;
  double now() const { return now_s; }
};

// Expected colours go through the same conversion as painted ones, since the find and mesh helpers
// compare colours exactly.
Color alpha(Color c, uint8_t a) { return Color::from_straight(c.r, c.g, c.b, a); }
constexpr Color kOrange = Color::hex(0xE3A545);
constexpr Color kSum = Color::hex(0xF4F1EA);
constexpr Color kSecond = Color::hex(0x4FB3C8);

// An owned string, because both value maps are indexed with it.
std::string nm(int band, int f) { return std::string(dsp::eq::band_name(band, f)); }

// The graph tests draw an 820 x 516 panel: its two-row strip leaves the graph the rectangle
// (12, 41)-(808, 408) that the coordinates below are read in.

struct Eq : ::testing::Test {
  testing_host::Rig rig{{820, 516}};
  Host host;
  model::Plugin model{"plugin", "eq", "EQ", std::nullopt, "", {}};
  fx::FxMeters meters;
  fx::FxUi ui;
  // Selection, drag and the last hover time live here and carry over from one frame to the next
  // within a test.
  fx::eq::EqPanel eq;
  // Read afresh by each frame() call, as is the live flag, so a test can change either between two
  // frames.
  double rate = 48000.0;
  bool live = true;

  Eq() {
    rig.record = true;
  }
  // A band set both in the model's map and in the host (the host's value wins where they differ).
  void set(int band, int f, double v) {
    model.params[nm(band, f)] = v;
    host.values[nm(band, f)] = v;
  }
  void set(std::string_view name, double v) {
    model.params[std::string(name)] = v;
    host.values[std::string(name)] = v;
  }
  // Writes only on, frequency and gain. Type, slope, place and dynamics keep their row defaults,
  // so a test that needs another type sets it as well.
  void bell(int band, double hz, double db) {
    set(band, dsp::eq::field::on, 1);
    set(band, dsp::eq::field::freq, hz);
    set(band, dsp::eq::field::gain, db);
  }
  // The result refers to the rig's recorder, not to a copy. Shapes needed after the next frame,
  // and pointers that find() took into them, don't survive it unless the list is copied first, as
  // the sample-rate test does.
  const std::vector<Shape>& frame(ui::Rect r = {{0, 0}, {820, 516}}, std::optional<ui::Vec2> pointer = std::nullopt) {
    auto project = std::make_shared<model::Project>();
    project->sample_rate = rate;
    rig.frame(pointer, false, [&](const ui::Ui& u) {
      fx::draw_panel(eq, host, u, r, "plugin", model, meters, ui, 0.0, live, project);
    });
    // The clock moves after drawing, so a test that wants the time a frame saw must read now_s
    // before calling it.
    host.now_s += 1.0 / 60.0;
    return rig.rec.shapes();
  }
  // The graph alone, with a band under the pointer.
  const std::vector<Shape>& graph_hover(const fx::eq::Snapshot& s, uint32_t hover) {
    // The hovered band is handed in directly, so no pointer position or hit test is involved. The
    // selection still comes from the panel, and the host's clock stays where it is.
    fx::eq::GraphView v;
    v.hover = hover;
    v.selected = eq.selected;
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      fx::eq::graph(u.painter(), fx::eq::layout({{0, 0}, {820, 516}}).graph, s, v, meters);
    });
    return rig.rec.shapes();
  }
  // Reads the host and the model as they are now, so take a new one after each change of value.
  fx::eq::Snapshot snap() {
    fx::eq::Snapshot s;
    fx::eq::read_values(s, host, model.params);
    fx::eq::finish(s, nullptr);
    return s;
  }
};

// An omitted colour or width matches everything. Both are compared exactly, so an expected width
// must be the same float as the painted one. The pointers lead into the list passed in and are
// valid only as long as it is unchanged.
std::vector<const Shape*> find(const std::vector<Shape>& shapes, Kind k, std::optional<Color> c = std::nullopt,
                               std::optional<float> width = std::nullopt) {
  std::vector<const Shape*> out;
  for (const Shape& s : shapes)
    if (s.kind == k && (!c || s.color == *c) && (!width || s.width == *width)) out.push_back(&s);
  return out;
}
// Meshes painted in one colour.
size_t meshes(const std::vector<Shape>& shapes, Color c) {
  // The empty check matters because all_of is true for an empty list, which would count a mesh
  // without vertices as a match for every colour.
  return size_t(std::count_if(shapes.begin(), shapes.end(), [&](const Shape& s) {
    return s.kind == Kind::Mesh && !s.colors.empty() &&
           std::all_of(s.colors.begin(), s.colors.end(), [&](Color x) { return x == c; });
  }));
}
// Polylines of one colour and width: the whole curves (spanning more than 100 points across)
// and the dashes.
std::pair<size_t, size_t> curves_and_dashes(const std::vector<Shape>& shapes, Color c, float width) {
  // Length is judged by the x distance between the first and last point, so the points must run
  // left to right. A curve across the 796-point graph counts as whole, a dash a few points long
  // does not.
  std::pair<size_t, size_t> n{0, 0};
  for (const Shape* s : find(shapes, Kind::Polyline, c, width))
    ++(s->points.back().x - s->points.front().x > 100 ? n.first : n.second);
  return n;
}
// Matches the whole string and returns the first hit, so "1" finds a band's number but not a
// readout that contains a 1. Null when there is none.
const Shape* text(const std::vector<Shape>& shapes, std::string_view t) {
  for (const Shape& s : shapes)
    if (s.kind == Kind::Text && s.text == t) return &s;
  return nullptr;
}
// The y of a polyline over ascending x at x, between the points on either side of it (the end
// points' y beyond them).
float y_near(const Shape& s, float x) {
  const std::vector<ui::Vec2>& p = s.points;
  if (x <= p.front().x) return p.front().y;
  // Stops at the first point at or right of x. The one before it is strictly left of x, so the
  // divisor is above zero. Through (0, 10) and (4, 18), x = 1 gives 10 + 8 * 1 / 4 = 12.
  for (size_t i = 1; i < p.size(); ++i)
    if (x <= p[i].x) return p[i - 1].y + (p[i].y - p[i - 1].y) * (x - p[i - 1].x) / (p[i].x - p[i - 1].x);
  return p.back().y;
}

TEST(EqLayout, WideAndNarrow) {
  // Below the one-row width the wide strip has two rows (88 points) like the narrow one.
  const fx::eq::Layout w = fx::eq::layout({{0, 0}, {820, 480}});
  EXPECT_TRUE(w.wide);
  EXPECT_TRUE(w.two_rows);
  // The strip ends 12 points above the panel's bottom, at 468. Two rows take 88 points, so it
  // starts at 380, and an 8-point gap puts the graph's bottom at 372.
  EXPECT_EQ(w.graph, (ui::Rect{{12, 41}, {808, 372}}));
  EXPECT_EQ(w.strip, (ui::Rect{{12, 380}, {808, 468}}));
  const fx::eq::GainAxis g(w.graph, 12);
  // The centre is not the middle of the graph, which would be 206.5. The range of 12 dB reaches
  // from 203.5 - 148.5 = 55 to 352, which leaves 14 points above and 20 below.
  EXPECT_FLOAT_EQ(g.centre, 203.5f);
  EXPECT_FLOAT_EQ(g.half, 148.5f);
  // Half the range is half the half-height: 203.5 - 148.5 * 6 / 12 = 129.25. The next check runs
  // the same point back to decibels.
  EXPECT_FLOAT_EQ(g.y(6), 129.25f);
  EXPECT_NEAR(g.db(129.25f), 6.0, 1e-9);
  // From the one-row width the strip is the single 52-point row.
  const fx::eq::Layout one = fx::eq::layout({{0, 0}, {fx::eq::kOneRowStripWidth, 480}});
  EXPECT_FALSE(one.two_rows);
  // The strip is 36 points lower than with two rows, and the graph gets all of them: 372 + 36 =
  // 408.
  EXPECT_EQ(one.graph, (ui::Rect{{12, 41}, {fx::eq::kOneRowStripWidth - 12, 408}}));
  EXPECT_EQ(one.strip, (ui::Rect{{12, 416}, {fx::eq::kOneRowStripWidth - 12, 468}}));
  const fx::eq::GainAxis g1(one.graph, 12);
  EXPECT_FLOAT_EQ(g1.centre, 221.5f);
  EXPECT_FLOAT_EQ(g1.half, 166.5f);
  // The limit itself belongs to the one-row layout; one point less already gives two rows.
  EXPECT_TRUE(fx::eq::layout({{0, 0}, {fx::eq::kOneRowStripWidth - 1, 480}}).two_rows);
  const fx::eq::Layout n = fx::eq::layout({{0, 0}, {779, 480}});
  EXPECT_FALSE(n.wide);
  EXPECT_EQ(n.graph, (ui::Rect{{8, 37}, {771, 376}}));
  EXPECT_EQ(n.strip, (ui::Rect{{8, 384}, {771, 472}}));
  // The axis is logarithmic from 16 Hz at the left edge to 24 kHz at the right: 12 + 796 * ln(1000
  // / 16) / ln(24000 / 16) = 462.1. A frequency below the range is not clamped, so 10 Hz lands
  // left of the graph.
  const kitx::FreqAxis a = fx::eq::freq_axis(w.graph);
  EXPECT_NEAR(fx::eq::freq_x(a, 1000), 462.1, 0.1);
  EXPECT_NEAR(fx::eq::freq_x(a, 10), -39.2, 0.1);
  EXPECT_NEAR(fx::eq::freq_x(a, 16), 12, 1e-3);
  EXPECT_NEAR(fx::eq::freq_x(a, 24000), 808, 1e-3);
}

// Lines and labels needn't share a step: at a range of 12 the lines are 3 dB apart while the
// labels are 6 dB apart. The smaller ranges label each line.
TEST(EqLayout, GainGridStepsAndLabels) {
  struct Case {
    float range;
    float step;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {12, 3, {"-12", "-6", "0", "+6", "+12"}},
      {3, 1, {"-3", "-2", "-1", "0", "+1", "+2", "+3"}},
      {6, 2, {"-6", "-4", "-2", "0", "+2", "+4", "+6"}},
      {30, 10, {"-30", "-20", "-10", "0", "+10", "+20", "+30"}},
  };
  const ui::Rect g = fx::eq::layout({{0, 0}, {820, 516}}).graph;
  for (const Case& c : cases) {
    ui::Recorder rec;
    const fx::eq::GainAxis axis(g, c.range);
    fx::eq::gain_grid(rec, g, axis);
    std::vector<float> ys;
    for (const Shape* s : find(rec.shapes(), Kind::Line, Color::hex(0x1A1C20))) ys.push_back(s->points[0].y);
    std::vector<float> want;  // a line every step but at 0 dB, on the pixel centre
    // The 0.01 of slack keeps the top line in the list should the repeated float additions end
    // slightly above the range.
    for (float db = -c.range; db <= c.range + 0.01f; db += c.step)
      if (std::fabs(db) > 0.01f) want.push_back(std::round(axis.y(db)) + 0.5f);
    // Compared as a sequence, so the drawing order counts too: from the lowest gain upward, which
    // means falling y.
    EXPECT_EQ(ys, want) << c.range;
    // For 12 dB in steps of 3 there are nine positions from -12 to +12; without the one at 0 dB
    // that leaves 2 * 12 / 3 = 8.
    EXPECT_EQ(ys.size(), size_t(std::lround(2 * c.range / c.step))) << c.range;
    for (float y : ys) EXPECT_EQ(y - std::floor(y), 0.5f);
    std::vector<std::string> labels;
    for (const Shape* s : find(rec.shapes(), Kind::Text)) labels.push_back(s->text);
    EXPECT_EQ(labels, c.labels) << c.range;
    const auto zero = find(rec.shapes(), Kind::Line, Color::hex(0x3A3E45));
    ASSERT_EQ(zero.size(), 1u);
    // The 0 dB line lies at the axis centre whatever the range: round(221.5) + 0.5 = 222.5.
    EXPECT_EQ(zero[0]->points[0].y, 222.5f);
  }
  EXPECT_EQ(fx::eq::gain_label(1.5f), "+1.5");
  // A value that rounds to zero loses its sign, so the label never reads "-0".
  EXPECT_EQ(fx::eq::gain_label(-0.004f), "0");
}

TEST_F(Eq, NoBandOnDrawsTheGridTheFlatSumAndTheHints) {
  const auto& s = frame();
  EXPECT_TRUE(find(s, Kind::CircleFilled).empty());
  EXPECT_TRUE(find(s, Kind::Circle).empty());
  EXPECT_TRUE(find(s, Kind::Mesh).empty());
  // The sum is painted as two strokes: a 2-point line and a faint one 5 points wide.
  const auto thin = find(s, Kind::Polyline, kSum, 2.0f);
  const auto wide = find(s, Kind::Polyline, alpha(kSum, 0x19), 5.0f);
  ASSERT_EQ(thin.size(), 1u);
  ASSERT_EQ(wide.size(), 1u);
  // Flat, it is drawn through its two ends.
  const ui::Rect g = fx::eq::layout({{0, 0}, {820, 516}}).graph;
  ASSERT_EQ(thin[0]->points.size(), 2u);
  EXPECT_EQ(thin[0]->points.front().x, g.min.x);
  EXPECT_EQ(thin[0]->points.back().x, g.max.x);
  for (const ui::Vec2& p : thin[0]->points) EXPECT_EQ(p.y, 221.5f);
  struct Hint {
    std::string_view text;
    float size, y;
  };
  // The y values are the centres of the texts, 22 and 5 points above the 0 dB line at 221.5.
  for (Hint h : {Hint{"Double-click to add a band", 12.5f, 199.5f},
                 Hint{"cuts at the edges, shelves near them, bells in between", 10.5f, 216.5f}}) {
    const Shape* t = text(s, h.text);
    ASSERT_TRUE(t) << h.text;
    EXPECT_EQ(t->size, h.size);
    // Measured with the rig's own fonts, because the painted position is the text's top left
    // corner and the rule is about its centre. 410 is the middle of the graph, (12 + 808) / 2.
    const ui::Vec2 size = ui::layout(rig.rec.fonts(), {ui::Family::Ui, h.size}, h.text).size;
    EXPECT_NEAR(t->points[0].x + size.x / 2, 410, 0.01);
    EXPECT_NEAR(t->points[0].y + size.y / 2, h.y, 0.01);
    ASSERT_TRUE(t->clip);
  }
  // The frame is painted outside the clip, last of the graph (the header row and the strip
  // follow it).
  const auto edge = std::find_if(s.begin(), s.end(), [](const Shape& x) { return x.color == Color::hex(0x26292E); });
  ASSERT_NE(edge, s.end());
  // The shape before the frame is read below, so the frame must not be at the very start of the
  // list.
  ASSERT_GE(edge - s.begin(), 2);
  EXPECT_EQ(edge->kind, Kind::Rect);
  EXPECT_FALSE(edge->clip);
  EXPECT_EQ((edge - 1)->color, Color::hex(0x0A0B0C));
  // A clip that begins at y = 42 identifies the graph's own content: it is the graph's top, 41,
  // moved in by one point. Shapes of the header and the strip may follow, but none with that clip.
  for (auto it = edge + 1; it != s.end(); ++it)
    EXPECT_FALSE(it->clip && it->clip->min.y == 42) << "painted into the graph after its frame";
  // The background first, unclipped, then everything inside the clip.
  EXPECT_EQ(s.front().kind, Kind::RectFilled);
  EXPECT_EQ(s.front().color, Color::hex(0x0D0E10));
  // The clip is the graph's rectangle drawn in by one point on each side, which keeps its content
  // off the frame.
  EXPECT_EQ(s[1].clip, (ui::Rect{{13, 42}, {807, 407}}));
}

TEST_F(Eq, ABellsHandleCurveFillAndReadout) {
  bell(0, 1000, 6);
  const auto& s = frame();
  const auto discs = find(s, Kind::CircleFilled, kOrange);
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_NEAR(discs[0]->points[0].x, 462.1, 0.1);
  // 6 dB of a 12 dB range: 221.5 - 166.5 / 2 = 138.25.
  EXPECT_NEAR(discs[0]->points[0].y, 138.25, 0.1);
  EXPECT_EQ(discs[0]->radius, 8.0f);
  const auto line = find(s, Kind::Polyline, alpha(kOrange, 0x8C), 1.0f);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_NEAR(y_near(*line[0], 462.1f), 138.25, 0.5);
  EXPECT_EQ(meshes(s, alpha(kOrange, 33)), 1u);
  // The sum follows the one band.
  const auto sum = find(s, Kind::Polyline, kSum, 2.0f);
  ASSERT_EQ(sum.size(), 1u);
  EXPECT_NEAR(y_near(*sum[0], 462.1f), 138.25, 0.5);
  EXPECT_FALSE(text(s, "Double-click to add a band"));
  EXPECT_TRUE(text(s, "1"));

  // Selecting the band doubles the fill's alpha from 33 to 66, strengthens and widens its curve,
  // and grows the handle from 8 to 9. The shapes found above are not to be used after this next
  // frame.
  eq.selected = 0;
  const auto& sel = frame();
  EXPECT_EQ(meshes(sel, alpha(kOrange, 66)), 1u);
  EXPECT_EQ(find(sel, Kind::Polyline, alpha(kOrange, 0xF2), 1.5f).size(), 1u);
  EXPECT_EQ(find(sel, Kind::CircleFilled, alpha(kOrange, 0x38)).size(), 1u);  // the halo
  EXPECT_EQ(find(sel, Kind::CircleFilled, kOrange)[0]->radius, 9.0f);
  EXPECT_EQ(find(sel, Kind::Circle, Color::hex(0xFFFFFF), 1.5f).size(), 1u);

  const auto& h = graph_hover(snap(), 0);
  // 1000 Hz lies 12 * log2(1000 / 440) = 14.21 semitones above A4. Fourteen semitones up is B5,
  // and the remaining 0.21 is the +21 cents.
  const Shape* t = text(h, "1.00 kHz  B5 +21c   +6.0 dB   Q 1.00");
  ASSERT_TRUE(t);
  const auto box = find(h, Kind::RectFilled, Color{0x0F, 0x10, 0x12, 0xEB});
  ASSERT_EQ(box.size(), 1u);
  // The middle of the box sits 26 points above the handle: 138.25 - 26 = 112.25.
  EXPECT_NEAR((box[0]->points[0].y + box[0]->points[1].y) / 2, 112.25, 0.01);
  EXPECT_NEAR(t->points[0].x, box[0]->points[0].x + 7, 0.01);
  EXPECT_NEAR(t->points[0].y, box[0]->points[0].y + 4, 0.01);
  EXPECT_EQ(find(h, Kind::Rect, alpha(kOrange, 0xCC)).size(), 1u);
}

struct HoverCase {
  const char* what;
  ui::Vec2 pointer;
  std::optional<uint32_t> selected;
  std::optional<uint32_t> shown;  // the band whose readout is drawn
  // Separate from shown, because the hover time is also stamped when the pointer is over the graph
  // but near no band.
  bool over_graph;
};

// Each case draws the whole panel with a real pointer position, so it covers the choice of band as
// well as what is painted for it.
TEST_F(Eq, TheBandUnderThePointerIsHotAndShowsItsReadout) {
  const ui::Rect g = fx::eq::layout({{0, 0}, {820, 516}}).graph;
  const kitx::FreqAxis ax = fx::eq::freq_axis(g);
  const fx::eq::GainAxis gain(g, 12);
  bell(0, 1000, 6);
  set(0, dsp::eq::field::dyn_range, -6);  // its dynamic handle sits on the centre line
  // At 1100 Hz the second handle is only about 10.4 points right of the first, so the reach of the
  // two overlaps and the nearer or the selected one has to be chosen.
  bell(1, 1100, 6);
  // The toolkit hands the pointer over in whole points: every case is on whole points.
  const float x0 = std::round(ax.x_of(1000)), x1 = std::round(ax.x_of(1100)), y = std::round(gain.y(6));
  const float between = std::floor((ax.x_of(1000) + ax.x_of(1100)) / 2);  // nearer band 0, by less than 2 points
  // In numbers: the handles are at 462.09 and 472.46, the pointer at 467, so the distances are
  // 4.91 and 5.46. These two checks keep the near tie intact if the layout changes; without it the
  // case with the second band selected would prove nothing.
  ASSERT_LT(between - ax.x_of(1000), ax.x_of(1100) - between);
  ASSERT_GT(between - ax.x_of(1000) + 2, ax.x_of(1100) - between);
  // The handle's reach ends between 11 and 13 points. The dynamic handle at 6 - 6 = 0 dB responds
  // only while its band is selected, hence the two cases at the same spot with different results.
  const HoverCase cases[] = {
      {"on the first handle", {x0, y}, std::nullopt, 0u, true},
      {"11 points below it", {x0, y + 11}, std::nullopt, 0u, true},
      {"13 points below it", {x0, y + 13}, std::nullopt, std::nullopt, true},
      {"nearer the second", {x1 - 2, y}, std::nullopt, 1u, true},
      {"between, nearer the first", {between, y}, std::nullopt, 0u, true},
      {"between, the second selected", {between, y}, 1u, 1u, true},
      {"on the selected band's dynamic handle", {x0, std::round(gain.centre)}, 0u, 0u, true},
      {"there, nothing selected", {x0, std::round(gain.centre)}, std::nullopt, std::nullopt, true},
      {"over the header", {x0, 20}, std::nullopt, std::nullopt, false},
  };
  const Color colours[2] = {kOrange, Color::hex(0x57B894)};
  for (const HoverCase& c : cases) {
    // Fresh state for each case, so no hover, selection or time stamp is left over from the one
    // before.
    ui = fx::FxUi{};
    eq = fx::eq::EqPanel{};
    eq.selected = c.selected;
    frame({{0, 0}, {820, 516}}, c.pointer);  // the pointer is seen over the widget from its second frame
    // Taken between the two frames, because frame() advances the clock after drawing. The stamp
    // must equal the time of the second frame exactly.
    const double now = host.now_s;
    const auto& s = frame({{0, 0}, {820, 516}}, c.pointer);
    const auto boxes = find(s, Kind::RectFilled, Color{0x0F, 0x10, 0x12, 0xEB});
    ASSERT_EQ(boxes.size(), c.shown ? 1u : 0u) << c.what;
    EXPECT_EQ(eq.last_hover, c.over_graph ? now : -1.0) << c.what;
    if (!c.shown) continue;
    const uint32_t k = *c.shown;
    EXPECT_TRUE(text(s, fx::eq::readout_text(snap().bands[k]))) << c.what;
    EXPECT_EQ(find(s, Kind::Rect, alpha(colours[k], 0xCC)).size(), 1u) << c.what;
    // The hovered band's handle is hot: radius 9 and the white ring.
    const auto disc = find(s, Kind::CircleFilled, colours[k]);
    // Any of the discs will do, since a band with dynamics paints a second disc in the same colour
    // for its dynamic dot.
    EXPECT_TRUE(std::any_of(disc.begin(), disc.end(), [](const Shape* d) { return d->radius == 9.0f; })) << c.what;
    EXPECT_EQ(find(s, Kind::Circle, Color::hex(0xFFFFFF), 1.5f).size(), 1u) << c.what;
  }
}

// The slope appears only for the cut, the gain only for the shelf, and the notch shows neither.
// The same band is reused, so each step changes just the fields it names.
TEST_F(Eq, ReadoutTextsByType) {
  dsp::eq::BandCfg b;
  b.freq = 80;
  b.type = dsp::eq::BandType::low_cut;
  b.slope = 24;
  b.q = 0.71;
  EXPECT_EQ(fx::eq::readout_text(b), "80.0 Hz  " + kitx::note_of(80) + "   24 dB/oct   Q 0.71");
  b.type = dsp::eq::BandType::notch;
  EXPECT_EQ(fx::eq::readout_text(b), "80.0 Hz  " + kitx::note_of(80) + "   Q 0.71");
  b.type = dsp::eq::BandType::low_shelf;
  // Exactly representable in binary, so one decimal is a true tie; it is expected to come out as
  // -3.2, not -3.3.
  b.gain = -3.25;
  EXPECT_EQ(fx::eq::readout_text(b), "80.0 Hz  " + kitx::note_of(80) + "   -3.2 dB   Q 0.71");
}

TEST_F(Eq, ScaleZeroIsFlatAndBandsOffTheAxisAreClipped) {
  bell(0, 1000, 6);
  set(0, dsp::eq::field::dyn_range, -6);
  set("scale", 0);
  const auto& s = frame();
  const auto disc = find(s, Kind::CircleFilled, kOrange);
  // Scale 0 brings both the 6 dB gain and the -6 dB dynamic range to nothing, so the two discs
  // coincide.
  ASSERT_EQ(disc.size(), 2u);  // the handle and the dynamic dot, both on the centre line
  for (const Shape* d : disc) EXPECT_EQ(d->points[0].y, 221.5f);
  const auto [whole, dashes] = curves_and_dashes(s, alpha(kOrange, 0x8C), 1.0f);
  EXPECT_EQ(whole, 1u);
  // The whole polyline is the band's curve; the many short ones are the dashes of the curve at the
  // dynamic extreme.
  EXPECT_GT(dashes, 10u);
  for (const Shape* l : find(s, Kind::Polyline, alpha(kOrange, 0x8C)))  // the curve and the extreme curve
    for (const ui::Vec2& p : l->points) EXPECT_NEAR(p.y, 221.5, 1e-3);

  set("scale", 1);
  // 10 Hz and 30 kHz both lie outside the axis of 16 Hz to 24 kHz.
  bell(1, 10, 6);
  bell(2, 30000, 6);
  const auto& c = frame();
  for (auto [colour, inside] : {std::pair{Color::hex(0x57B894), false}, std::pair{Color::hex(0x5B8DEF), false}}) {
    auto d = find(c, Kind::CircleFilled, colour);
    // Leaves only the handle, whose radius is 8, and drops smaller or larger discs of the same
    // colour.
    std::erase_if(d, [](const Shape* x) { return x->radius != 8.0f; });
    ASSERT_EQ(d.size(), 1u);
    ASSERT_TRUE(d[0]->clip);
    const ui::Rect clip = *d[0]->clip;
    const float x = d[0]->points[0].x, r = d[0]->radius;
    // The handle is still recorded, but its whole disc lies outside the clip, so nothing of it
    // shows. For 30 kHz the centre is near 832, and 832 - 8 is still right of the clip's edge at
    // 807.
    EXPECT_EQ(x + r < clip.min.x || x - r > clip.max.x, !inside) << x;
  }
  EXPECT_NEAR(find(c, Kind::CircleFilled, Color::hex(0x57B894))[0]->points[0].x, -39.2, 0.1);
}

TEST_F(Eq, LeftAndRightBandsGiveTwoSumsAndCaptions) {
  bell(0, 200, 6);
  set(0, dsp::eq::field::place, 1);
  bell(1, 5000, -6);
  set(1, dsp::eq::field::place, 2);
  const auto& s = frame();
  const auto a = find(s, Kind::Polyline, kSum, 2.0f);
  const auto b = find(s, Kind::Polyline, alpha(kSecond, 0xE5), 1.4f);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  const fx::eq::GainAxis g(fx::eq::layout({{0, 0}, {820, 516}}).graph, 12);
  const kitx::FreqAxis ax = fx::eq::freq_axis(fx::eq::layout({{0, 0}, {820, 516}}).graph);
  // One dB is 166.5 / 12 = 13.9 points, so the tolerance of 0.5 allows about 0.04 dB. Any real
  // share of the other channel's 6 dB band would break it.
  EXPECT_NEAR(y_near(*a[0], ax.x_of(200)), g.y(6), 0.5);  // A holds only the left band
  EXPECT_NEAR(y_near(*a[0], ax.x_of(5000)), g.y(0), 0.5);
  EXPECT_NEAR(y_near(*b[0], ax.x_of(5000)), g.y(-6), 0.5);
  EXPECT_NEAR(y_near(*b[0], ax.x_of(200)), g.y(0), 0.5);
  const Shape* left = text(s, "LEFT · MID");
  const Shape* right = text(s, "RIGHT · SIDE");
  // Both are checked before they are read, since text() returns null when a caption is not there.
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->color, kSum);
  EXPECT_EQ(right->color, kSecond);
  EXPECT_GT(right->points[0].x, left->points[0].x + 12);
  EXPECT_TRUE(text(s, "L"));
  EXPECT_TRUE(text(s, "R"));
}

TEST_F(Eq, ABypassedBandKeepsItsGreyCurvesOnly) {
  bell(0, 1000, 6);
  set(0, dsp::eq::field::dyn_range, -6);
  set(0, dsp::eq::field::bypass, 1);
  const auto& s = frame();
  const Color grey = Color::hex(0x6E757F);
  const auto [whole, dashes] = curves_and_dashes(s, alpha(grey, 0x8C), 1.0f);
  EXPECT_EQ(whole, 1u);
  EXPECT_GT(dashes, 10u);  // the dashed extreme curve
  EXPECT_TRUE(find(s, Kind::Mesh).empty());                       // no fill
  // The sum ignores a bypassed band and stays exactly on the 0 dB line.
  for (const ui::Vec2& p : find(s, Kind::Polyline, kSum, 2.0f)[0]->points) EXPECT_EQ(p.y, 221.5f);
  // The handle is filled with the graph's background colour, so it looks hollow; the ring and the
  // number keep the band's own colour.
  const auto disc = find(s, Kind::CircleFilled, Color::hex(0x0D0E10));
  ASSERT_EQ(disc.size(), 1u);
  EXPECT_EQ(disc[0]->radius, 8.0f);
  EXPECT_EQ(find(s, Kind::Circle, alpha(kOrange, 0xCC), 1.5f).size(), 1u);
  const Shape* n = text(s, "1");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->color, kOrange);
}

struct LiveCase {
  bool tap, live, drawn;
};

TEST_F(Eq, LiveCurveAndSpectraNeedATapAndTheLiveFlag) {
  bell(0, 1000, 6);
  set(0, dsp::eq::field::dyn_range, -6);
  const fx::eq::GainAxis g(fx::eq::layout({{0, 0}, {820, 516}}).graph, 12);
  // Either condition missing must hide the live curve, its fill, the dot and both spectra
  // together.
  for (LiveCase c : {LiveCase{true, true, true}, LiveCase{false, true, false}, LiveCase{true, false, false}}) {
    // A new set of meters drops the tap and whatever was gathered in the case before.
    meters = fx::FxMeters{};
    if (c.tap) {
      meters.tap = dsp::tap::FxTap::make(2, 16384);
      meters.tap->set_rates(48000, 0);
      // Band 0's current dynamic change. It adds to the set gain, so the dot and the live curve
      // belong at 6 - 3.2 = 2.8 dB.
      meters.tap->store(0, -3.2f);
    }
    live = c.live;
    std::vector<Shape> s;
    // Four rounds of 4096 samples make 16384, the size the tap was made with, and each round is
    // followed by a frame that can take them in.
    for (int f = 0; f < 4; ++f) {
      if (c.tap)
        for (int i = 0; i < 4096; ++i) {
          // Counting on across the frames keeps the sine continuous; starting at zero each time
          // would put a jump into the signal.
          const float x = 0.5f * float(std::sin(0.13 * (f * 4096 + i)));
          meters.tap->rings[0]->push(x);
          meters.tap->rings[1]->push(0.5f * x);
        }
      s = frame();
    }
    const auto curve = find(s, Kind::Polyline, kOrange, 1.6f);
    EXPECT_EQ(curve.size(), c.drawn ? 1u : 0u) << c.tap << c.live;
    EXPECT_EQ(meshes(s, alpha(kOrange, 0x56)), c.drawn ? 1u : 0u);
    const Color light{0xF1, 0xD2, 0xA2, 0xFF};
    const auto dot = find(s, Kind::CircleFilled, light);
    ASSERT_EQ(dot.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      EXPECT_EQ(dot[0]->radius, 3.0f);
      EXPECT_NEAR(dot[0]->points[0].y, g.y(-3.2 + 6), 1e-3);
      EXPECT_NEAR(y_near(*curve[0], 462.1f), g.y(6 - 3.2), 0.5);
    }
    EXPECT_EQ(find(s, Kind::Polyline, Color{0x32, 0x36, 0x3C, 0x72}, 1.0f).size(), c.drawn ? 1u : 0u);
    // The second accent colour with its channels already multiplied by the alpha 0xD8: 0x4F is 79,
    // and 79 * 216 / 255 = 67 = 0x43.
    EXPECT_EQ(find(s, Kind::Polyline, Color{0x43, 0x98, 0xA9, 0xD8}, 1.2f).size(), c.drawn ? 1u : 0u);
  }
}

// Each curve is drawn through some of the abscissas (the first and the last among them), at the
// band's response there; at every abscissa left out the response lies within 1/32 point of the
// line between the drawn points on either side; and a flat stretch goes with few points.
TEST_F(Eq, EveryCurvePointIsTheBandsResponseAtItsAbscissa) {
  using namespace dsp::eq::field;
  struct Band {
    int type;
    double hz, db, slope;
  };
  // A bell, a 96 dB/oct low cut (eight sections), an 18 dB/oct high cut (with a one-pole
  // section), a low shelf and a tilt.
  const Band bands[] = {{0, 1000, 6, 12}, {3, 60, 0, 96}, {4, 9000, 0, 18}, {1, 200, -5, 12}, {7, 3000, 4, 12}};
  // The type and slope are written after bell(), which sets neither.
  for (int k = 0; k < 5; ++k) {
    bell(k, bands[k].hz, bands[k].db);
    set(k, type, bands[k].type);
    set(k, slope, bands[k].slope);
  }
  const auto& s = frame();
  const ui::Rect g = fx::eq::layout({{0, 0}, {820, 516}}).graph;
  const fx::eq::GainAxis gain(g, 12);
  const fx::eq::Snapshot sn = snap();
  // Filled by the frame above: curve_t is what the band's response is evaluated at, curve_x the
  // matching position on screen. The two run in parallel.
  const std::vector<double> t = meters.curve_t;
  const std::vector<float> xs = meters.curve_x;
  // 399 is 796 / 2 + 1, which fits one abscissa every two points across the graph with both ends
  // included.
  ASSERT_EQ(t.size(), 399u);
  ASSERT_EQ(xs.size(), t.size());
  for (int k = 0; k < 5; ++k) {
    const auto line = find(s, Kind::Polyline, alpha(fx::eq::kPalette[k], 0x8C), 1.0f);
    ASSERT_EQ(line.size(), 1u) << k;
    const std::vector<ui::Vec2>& drawn = line[0]->points;
    ASSERT_GE(drawn.size(), 2u) << k;
    EXPECT_LT(drawn.size(), t.size() / 2) << k;
    const dsp::eq::BandCfg& b = sn.bands[size_t(k)];
    // Types without a gain get 0 here, whatever gain the band's settings hold.
    const dsp::eq::BandCurve c(b, 48000, b.type.gainless() ? 0.0 : b.gain);
    ASSERT_GT(c.count, 0) << k;
    size_t at = 0;  // the drawn point at or after abscissa i
    for (size_t i = 0; i < t.size(); ++i) {
      // A steep cut falls far below the graph, so the response is held to 200 dB either way and
      // the y to 40 points beyond the edges, here 1 to 448. The expected value needs the same
      // limits as the drawn one.
      const float want = std::clamp(gain.y(std::clamp(c.db_t(t[i]), -200.0, 200.0)), g.min.y - 40, g.max.y + 40);
      ASSERT_LT(at, drawn.size()) << k << " " << i;
      // Exact comparison is right here: a drawn point takes its x straight from the list of
      // abscissas.
      if (drawn[at].x == xs[i]) {
        ASSERT_NEAR(drawn[at].y, want, 1e-3) << k << " " << i;  // the logarithm may differ in its last digits
        ++at;
      } else {
        // Fails if the very first abscissa was left out, since no drawn point would then lie to
        // its left.
        ASSERT_GT(at, 0u) << k << " " << i;
        // A drawn point behind the current abscissa would mean that its x is not in the list at
        // all.
        ASSERT_GT(drawn[at].x, xs[i]) << k << " " << i;
        ASSERT_NEAR(y_near(*line[0], xs[i]), want, 1.0 / 32 + 1e-3) << k << " " << i;
      }
    }
    // Each drawn point was matched to an abscissa. This also fails if the last abscissa was left
    // out, because a drawn point would then remain.
    EXPECT_EQ(at, drawn.size()) << k;
  }
}

TEST_F(Eq, LowAndMissingRatesDrawAsEightKilohertz) {
  bell(0, 1000, 6);
  bell(1, 3000, -4);
  set(1, dsp::eq::field::type, 4);
  rate = 8000;
  // A copy, not a reference, because the frames below reuse the recorder.
  const std::vector<Shape> at8k = frame();
  for (double r : {4000.0, std::numeric_limits<double>::quiet_NaN()}) {
    rate = r;
    const auto& s = frame();
    ASSERT_EQ(s.size(), at8k.size());
    // The points of each shape must agree in the same order, which covers the curves, the handles
    // and the grid alike.
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].points, at8k[i].points) << r << " " << i;
  }
  rate = 48000;
  const auto& s = frame();
  // Shows that the rate does change the curve. Without this the equalities above would hold even
  // if the rate were ignored.
  EXPECT_NE(find(s, Kind::Polyline, kSum, 2.0f)[0]->points, find(at8k, Kind::Polyline, kSum, 2.0f)[0]->points);
}

TEST_F(Eq, TheSecondFlagGreysEveryAccent) {
  model.bypass = 1;
  bell(0, 200, 6);
  set(0, dsp::eq::field::place, 1);
  bell(1, 5000, -6);
  set(1, dsp::eq::field::place, 2);
  const auto& s = frame();
  const Color grey = Color::hex(0x6E757F);
  // Both bands lose their own colours. The second sum is the exception: it keeps its hue and is
  // only dimmed to alpha 0x4C.
  EXPECT_EQ(find(s, Kind::CircleFilled, grey).size(), 2u);
  EXPECT_EQ(find(s, Kind::Polyline, grey, 2.0f).size(), 1u);
  EXPECT_EQ(find(s, Kind::Polyline, alpha(kSecond, 0x4C), 1.4f).size(), 1u);
  EXPECT_TRUE(find(s, Kind::CircleFilled, kOrange).empty());
  EXPECT_TRUE(find(s, Kind::Polyline, kSum).empty());
}

TEST_F(Eq, SnapshotMergesTheHostsValuesAndReadsScaleAndSolo) {
  model.params[nm(3, dsp::eq::field::freq)] = 500;  // the host's live value differs: it wins
  host.values[nm(3, dsp::eq::field::freq)] = 700;
  fx::eq::Snapshot s = snap();
  EXPECT_EQ(s.bands[3].freq, 700);
  // Fallbacks are the rows' own defaults: the bands start at different frequencies.
  const std::vector<double> defaults = {300, 1000, 3500, 80};
  // These bands were never set in either map, so their frequencies can only come from the row
  // table.
  for (int b = 0; b < 3; ++b) EXPECT_EQ(s.bands[size_t(b)].freq, dsp::eq::band_row(b, dsp::eq::field::freq)->def);
  EXPECT_EQ(s.scale, 1.0);
  struct Solo {
    double v;
    int band;
  };
  // The value is rounded to the nearest whole number and negative results become 0, as does a
  // value that is not a number: 2.5 gives 3, 2.49 gives 2, -3 gives 0. The last band, 24, is kept.
  for (Solo c : {Solo{2.5, 3}, Solo{2.49, 2}, Solo{-0.5, 0}, Solo{-3, 0}, Solo{24, 24},
                 Solo{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    host.values["solo_band"] = c.v;
    EXPECT_EQ(snap().solo, c.band) << c.v;
  }
  // The parameter counts bands from 1, so this is band 0, the one switched on in the next line.
  host.values["solo_band"] = 1;
  bell(0, 1000, 6);
  EXPECT_TRUE(text(frame(), "LISTEN"));
}

TEST_F(Eq, StateRulesOnANewInstanceAndAnOffBand) {
  bell(0, 1000, 6);
  eq.selected = 0;
  // An instance the panel has not seen before ends a running drag, but the selection stays because
  // band 0 is on.
  eq.drag = fx::eq::Drag{};
  frame();
  EXPECT_EQ(ui.instance, "plugin");
  EXPECT_FALSE(eq.drag);
  EXPECT_EQ(eq.selected, 0u);
  // Selected in the host but missing from the model's map on a new instance: deselected.
  model.instance_id = "other";
  model.params.erase(nm(0, dsp::eq::field::on));
  frame();
  EXPECT_FALSE(eq.selected);
  // A band that is off is deselected, unless a drag runs.
  eq.selected = 2;
  eq.drag = fx::eq::Drag{};
  frame();
  // Band 2 was never switched on, so only the drag holds the selection; the next frame without it
  // lets go.
  EXPECT_EQ(eq.selected, 2u);
  eq.drag.reset();
  frame();
  EXPECT_FALSE(eq.selected);
}


TEST_F(Eq, TheReadoutBoxTakesFromTheHeapOnlyWhatItsTextNeeds) {
  bell(0, 1000, 6);
  const dsp::eq::BandCfg b = snap().bands[0];
  // A painter that records nothing, so the count holds the readout's own allocations and not those
  // of a shape list.
  testing_host::NullPainter p(&rig.h.fonts());
  const ui::Rect g = fx::eq::layout({{0, 0}, {820, 516}}).graph;
  // Measured, not written as a fixed number, because how much a string allocates depends on the
  // standard library.
  uint64_t text = 0;
  {
    testing_support::AllocCounter count;
    const std::string t = fx::eq::readout_text(b);
    text = count.allocations();
  }
  // Even the first pass must meet the count, so the box may not set up a cache of its own on first
  // use.
  for (int f = 0; f < 2; ++f) {
    testing_support::AllocCounter count;
    fx::eq::readout(p, g, b, 0, 300, 200);
    EXPECT_EQ(count.allocations(), text) << "frame " << f;
  }
}

TEST_F(Eq, AFrameWith24BandsAllocatesOnlyItsPointLists) {
  for (int b = 0; b < dsp::eq::kBands; ++b) {
    // The frequencies rise by a quarter per band, from 40 Hz to about 6.8 kHz, so all handles are
    // on the axis, and the gains alternate in sign.
    bell(b, 40.0 * std::pow(1.25, b), b % 2 ? 4 : -4);
    set(b, dsp::eq::field::dyn_range, -6);
  }
  {
    testing_support::AllocCounter count;
    fx::eq::Snapshot s;
    fx::eq::read_values(s, host, model.params);
    fx::eq::finish(s, nullptr);
    EXPECT_EQ(count.allocations(), 0u);  // the 244 names come from the row table
  }
  testing_host::NullPainter p(&rig.h.fonts());
  const ui::Rect g = fx::eq::layout({{0, 0}, {820, 516}}).graph;
  const fx::eq::Snapshot s = snap();
  // Counts a single graph call; the snapshot and the painter are made outside it.
  auto one = [&] {
    testing_support::AllocCounter count;
    fx::eq::graph(p, g, s, fx::eq::GraphView{}, meters);
    return count.allocations();
  };
  // The first call may grow the buffers kept in the meters, so its count is thrown away and only
  // later ones are compared.
  one();
  const uint64_t data = meters.curve_t.capacity();
  const double* buf = meters.curve_t.data();
  const uint64_t n = one();
  EXPECT_EQ(one(), n);
  EXPECT_EQ(meters.curve_t.data(), buf);  // the abscissas' buffer is kept across frames
  EXPECT_EQ(meters.curve_t.capacity(), data);
  // An upper limit of 16 allocations per band, 384 in all. The equality above is what shows that
  // the count doesn't grow from frame to frame.
  EXPECT_LE(n, 24u * 16u);
}

}  // namespace
