// The phaser, flanger and tremolo panels against a recording painter and a fake host over each
// device's rows: what their LFO displays draw (the shapes, axes and ticks), their heads, the
// flanger's zero line and switch, the tremolo's tag and selectors, and their sends.
#include "panels/fx/space/lfo_panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;
namespace sp = fx::space;

const ui::Rect kPanel{{0, 0}, {820, 480}};

// Runs one panel over a fake host that holds the rows of its device. Members are initialised in
// the order of declaration: fx is built from host and state, and plot from graph, so moving them
// would use something not yet constructed.
struct Panel {
  FakeHost host;
  model::Plugin model;
  fx::FxUi state;
  fx::Fx<FakeHost> fx;
  Rig rig{{900, 520}};
  // The layout is run into a throwaway recorder just to learn where the graph lies, so the tests
  // follow lay() instead of repeating its numbers.
  const ui::Rect graph = [] {
    ui::Recorder scratch;
    return sp::lay(scratch, kPanel).graph;
  }();
  const ui::Rect plot = sp::lfo_plot(graph);

  explicit Panel(std::string_view id)
      : host([&] {
          const dsp::BuiltinInfo* info = dsp::builtin_info(id);
          return std::vector<dsp::ParamSpec>(info->params.begin(), info->params.end());
        }()),
        fx{0.0, host, nullptr, state, 0.0, true} {
    model.instance_id = "plugin";
    model.device_id = std::string(id);
    rig.record = true;
  }
  // Writes straight into the host's values, as if the parameter had changed outside the panel. The
  // next frame shows it.
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // The panel is picked by the device id. An id other than these three draws nothing.
  void draw(const ui::Ui& u) {
    if (model.device_id == "phaser") sp::phaser_panel(fx, u, kPanel, model, nullptr);
    if (model.device_id == "flanger") sp::flanger_panel(fx, u, kPanel, model, nullptr);
    if (model.device_id == "tremolo") sp::tremolo_panel(fx, u, kPanel, model, nullptr);
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    rig.frame(at, down, [&](const ui::Ui& u) { draw(u); });
  }
  void click(ui::Vec2 at) {
    for (int i = 0; i < 25; ++i) frame();  // longer than a double-click
    // The pointer first rests on the spot, then presses, then releases at the same point, one
    // frame each, so that the press meets a control that is already hovered.
    frame(at);
    frame(at, true);
    frame(at);
  }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The selected segments of a segmented choice in the accent.
  std::vector<ui::Rect> selected(ui::Color accent) const {
    // Selected segments are recognised by their fill colour and returned in drawing order. The
    // tremolo test relies on that order to tell its rows apart.
    std::vector<ui::Rect> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (s.color == kit::selected_look(accent).fill) out.push_back({s.points[0], s.points[1]});
    return out;
  }
};

// The curve points of a display built from the panel's shape, left then right.
template <class Values, class Shape>
std::pair<std::vector<float>, std::vector<float>> curve_values(Values v, Shape shape) {
  std::vector<float> l, r;
  // Samples two cycles in 401 points, 200 to a cycle. Index 100 is therefore half a cycle in,
  // which the peak checks below use.
  for (int i = 0; i <= 400; ++i) {
    l.push_back(shape(v, 2.0 * i / 400, 0));
    r.push_back(shape(v, 2.0 * i / 400, 1));
  }
  return {l, r};
}

sp::PhaserValues phaser_defaults() {
  sp::PhaserValues v{};
  // Values are matched to rows by name, since the order of the names and that of the rows need not
  // agree. A name without a row stays 0.
  for (size_t i = 0; i < v.size(); ++i)
    for (const dsp::ParamSpec& r : dsp::builtin_info("phaser")->params)
      if (r.name == sp::kPhaserNames[i]) v[i] = r.def;
  return v;
}

TEST(LfoPanels, ThePhaserHeadCountsItsNotches) {
  struct Case {
    double stages, sync;
    const char* text;
  };
  // Two stages make one notch and an odd stage adds none, so 3 gives 1 and 5 gives 2. With a sync
  // other than 0 the note length replaces the rate: 4 beats are one bar and 2/3 is a quarter
  // triplet.
  const Case cases[] = {
      {2, 0, "0.40 Hz \xC2\xB7 1 notch"},     {3, 0, "0.40 Hz \xC2\xB7 1 notch"},
      {4, 0, "0.40 Hz \xC2\xB7 2 notches"},   {5, 0, "0.40 Hz \xC2\xB7 2 notches"},
      {6, 0, "0.40 Hz \xC2\xB7 3 notches"},   {12, 0, "0.40 Hz \xC2\xB7 6 notches"},
      {6, 4, "1 bar per sweep \xC2\xB7 3 notches"}, {6, 2.0 / 3, "1/4 T per sweep \xC2\xB7 3 notches"},
  };
  sp::PhaserValues v = phaser_defaults();
  for (const Case& c : cases) {
    // The cases change just the stages and the sync, so the 0.40 Hz in the expected texts is the
    // default rate.
    v[0] = c.stages;
    v[2] = c.sync;
    EXPECT_EQ(sp::phaser_subtitle(v), c.text) << c.stages;
  }
  Panel pn("phaser");
  pn.frame();
  EXPECT_NE(pn.text("0.40 Hz \xC2\xB7 3 notches"), nullptr);  // the defaults, in the head
  EXPECT_NE(pn.text("SWEEP"), nullptr);
  EXPECT_NE(pn.text("LEFT"), nullptr);
  EXPECT_NE(pn.text("RIGHT"), nullptr);
  for (const char* t : {"DEPTH", "MIX", "STAGES", "RESONANCE", "CENTER", "STEREO", "+30 %", "800 Hz", "90\xC2\xB0", "6"})
    EXPECT_NE(pn.text(t), nullptr) << t;
}

TEST(LfoPanels, ThePhaserSweepsAroundTheCentre) {
  sp::PhaserValues v = phaser_defaults();
  v[3] = 0;  // depth 0: both flat at the centre
  auto [l, r] = curve_values(v, sp::phaser_shape);
  for (float x : l) EXPECT_FLOAT_EQ(x, 800);
  for (float x : r) EXPECT_FLOAT_EQ(x, 800);
  v[3] = 1;
  v[6] = 180;
  // Full depth with the two sides 180 degrees apart.
  std::tie(l, r) = curve_values(v, sp::phaser_shape);
  // Full depth reaches 2.5 octaves to each side of the centre, a factor of 5.66: from about 141 Hz
  // up to about 4525 Hz around 800.
  EXPECT_NEAR(l.front(), 800 / std::exp2(2.5), 1e-2);    // phase 0 at the bottom
  EXPECT_NEAR(l[100], 800 * std::exp2(2.5), 1e-1);       // half a cycle on at the top
  EXPECT_NEAR(r.front(), 800 * std::exp2(2.5), 1e-1);    // the right side opposite
}

TEST(LfoPanels, TheFlangerAxisAndCurve) {
  sp::FlangerValues v{0.2, 0.25, 0, 1, 0.5, 0, 0, 0.5};
  sp::Axis a = sp::flanger_axis(v);
  EXPECT_DOUBLE_EQ(a.lo, 0);
  EXPECT_DOUBLE_EQ(a.hi, 0.5);
  const std::array<double, 3> quarter = sp::flanger_ticks(v);
  // The ticks are quarters of the delay of 0.2 ms and not of the axis, which runs to 0.5.
  EXPECT_DOUBLE_EQ(quarter[0], 0.05);
  EXPECT_DOUBLE_EQ(quarter[1], 0.1);
  EXPECT_DOUBLE_EQ(quarter[2], 0.15);
  auto [l, r] = curve_values(v, sp::flanger_shape);
  // At full depth the curve would reach 0, but without through zero it stops at this floor.
  EXPECT_FLOAT_EQ(*std::min_element(l.begin(), l.end()), 0.02f);  // held above 0.02 ms
  EXPECT_FLOAT_EQ(*std::max_element(l.begin(), l.end()), 0.2f);

  // Through zero at depth 1: the curve spans -m .. m and crosses zero twice per cycle.
  v = {2.5, 0.25, 0, 1, 0.5, 1, 0, 0.5};
  a = sp::flanger_axis(v);
  EXPECT_DOUBLE_EQ(a.lo, -2.5);
  EXPECT_DOUBLE_EQ(a.hi, 2.5);
  EXPECT_EQ(sp::flanger_ticks(v), (std::array<double, 3>{-1.25, 0, 1.25}));
  const ui::Rect r0{{12, 12}, {808, 291}};
  // The built points are checked as well as the bare function, so the mapping from milliseconds to
  // the plot is covered too.
  const sp::Built b = sp::lfo_build(r0, a, {}, palette::kFlangerAccent, [&](double t, int c) { return sp::flanger_shape(v, t, c); });
  const ui::Rect pl = sp::lfo_plot(r0);
  float top = 1e9f, bottom = -1e9f;
  int crossings = 0, side = 0;
  const float mid = (pl.min.y + pl.max.y) / 2;
  for (const ui::Vec2& p : b.points) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
    // Points within a thousandth of the middle belong to neither side. A sample that lands on the
    // line is thus skipped, and the crossing is counted once, when the curve shows up on the other
    // side.
    const int now = p.y < mid - 1e-3f ? 1 : p.y > mid + 1e-3f ? -1 : 0;
    if (now != 0 && side != 0 && now != side) ++crossings;
    if (now != 0) side = now;
  }
  // Screen y grows downwards, so the smallest y belongs to +2.5 ms. The curve must touch both
  // edges of the plot exactly.
  EXPECT_FLOAT_EQ(top, pl.min.y);
  EXPECT_FLOAT_EQ(bottom, pl.max.y);
  // Two cycles with two crossings each.
  EXPECT_EQ(crossings, 4);

  // Values next to zero are shown as a bare 0 without a unit. The tie at -1.25 rounds to the even
  // digit and gives -1.2.
  for (auto [x, t] : {std::pair{0.0, "0"}, {0.00005, "0"}, {-1.25, "-1.2 ms"}, {1.875, "1.9 ms"}})
    EXPECT_EQ(sp::delay_tick(x), t) << x;
}

TEST(LfoPanels, TheFlangerThroughZeroShowsItsLineHeadAndSwitch) {
  Panel pn("flanger");
  pn.frame();
  EXPECT_NE(pn.text("DELAY"), nullptr);
  EXPECT_NE(pn.text("Through zero"), nullptr);
  EXPECT_NE(pn.text("MODE"), nullptr);
  // Counts the pieces of the zero line by their colour. The count is 0 before the switch is used,
  // so nothing else in the panel draws lines in this colour.
  auto dashes = [&] {
    size_t n = 0;
    for (const Shape& s : pn.rig.rec.shapes())
      if ((s.kind == Shape::Kind::Polyline || s.kind == Shape::Kind::Line) && s.color == palette::kTextDim) ++n;
    return n;
  };
  EXPECT_EQ(dashes(), 0u);
  const std::vector<Event> before = pn.host.log;
  // The switch sends through_zero on as one click.
  const Shape* sw = pn.text("Through zero");
  // The position is read from the shape before click() runs its frames, which record new shapes.
  // The offset moves the point from the corner of the text onto it.
  pn.click(sw->points[0] + ui::Vec2{4, 4});
  // One click logs three events, and the value is the middle one.
  ASSERT_EQ(pn.host.log.size(), 3u);
  EXPECT_EQ(pn.host.log[1], (Event{Event::Value, "through_zero", 1.0}));
  // The panel has to be drawn once more to show the value that the click has set.
  pn.frame();
  EXPECT_NE(pn.text("DELAY \xC2\xB7 THROUGH ZERO"), nullptr);
  // A dash and its gap take 7 points, so more than 50 of them make a line over 350 points long.
  EXPECT_GT(dashes(), 50u);  // 4-point dashes with 3-point gaps across the plot
  // The axis is symmetric around 0 in this mode, which puts the zero line at half the height of
  // the plot.
  for (const Shape& s : pn.rig.rec.shapes())
    if ((s.kind == Shape::Kind::Polyline || s.kind == Shape::Kind::Line) && s.color == palette::kTextDim)
      EXPECT_FLOAT_EQ(s.points[0].y, (pn.plot.min.y + pn.plot.max.y) / 2);
  EXPECT_NE(pn.text("0"), nullptr);  // the zero tick
}

TEST(LfoPanels, TheTremoloGainShapes) {
  sp::TremoloValues v{4, 0, 0.6, 0, 0, 2, 0};  // mix 0: flat at full gain
  auto [l, r] = curve_values(v, sp::tremolo_shape);
  for (size_t i = 0; i < l.size(); ++i) {
    EXPECT_FLOAT_EQ(l[i], 1);
    EXPECT_FLOAT_EQ(r[i], 1);
  }
  // Full depth and full mix, so that the shapes use the whole range from 0 to 1 in the checks that
  // follow.
  v = {4, 0, 1, 0, 0, 2, 1};
  std::tie(l, r) = curve_values(v, sp::tremolo_shape);
  EXPECT_NEAR(*std::min_element(l.begin(), l.end()), 0, 1e-6);  // the sine dips to silence
  EXPECT_NEAR(l[100], 1, 1e-6);
  struct Case {
    double shape;
    double at_0, at_quarter, at_half;
  };
  // Shape 1 is the triangle, 2 the square and 3 the falling saw. Numbers beyond the ends are held
  // in range: 7 behaves like the saw.
  for (const Case& c : {Case{1, 0, 0.5, 1}, Case{2, 1, 1, 0}, Case{3, 1, 0.75, 0.5}, Case{7, 1, 0.75, 0.5}, Case{-2, 0, 0.5, 1}}) {
    v[3] = c.shape;
    EXPECT_NEAR(sp::tremolo_shape(v, 0, 0), c.at_0, 1e-6) << c.shape;
    EXPECT_NEAR(sp::tremolo_shape(v, 0.25, 0), c.at_quarter, 1e-6) << c.shape;
    EXPECT_NEAR(sp::tremolo_shape(v, 0.5, 0), c.at_half, 1e-6) << c.shape;
  }
  v = {4, 0, 1, 0, 180, 2, 1};  // auto-pan: the right side half a cycle on
  // The right side at time 0 has the gain that the left side reaches half a cycle later, which is
  // the top of the sine.
  EXPECT_NEAR(sp::tremolo_shape(v, 0, 1), 1, 1e-6);
}

TEST(LfoPanels, TheTremoloTagAndSelectorsFollowPhaseAndShape) {
  Panel pn("tremolo");
  const ui::Color red = palette::kTremoloAccent;
  struct Case {
    double phase, shape;
    const char* tag;
    const char* shape_label;
    const char* mode_label;  // null: no mode selected
  };
  // The tag follows the phase: 0 is a tremolo, 179.5 is close enough to 180 to count as auto-pan,
  // and 90 is neither, so no mode is selected. Shape 7 is shown as the saw, in line with the
  // curve.
  const Case cases[] = {
      {0, 0, "TREMOLO", "Sine", "Tremolo (both sides)"},
      {180, 1, "AUTO-PAN", "Triangle", "Auto-pan (side to side)"},
      {179.5, 2, "AUTO-PAN", "Square", "Auto-pan (side to side)"},
      {90, 7, "STEREO TREMOLO", "Saw", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    pn.set("phase", c.phase);
    pn.set("shape", c.shape);
    pn.frame();
    EXPECT_NE(pn.text(c.tag), nullptr);
    // Selected: Free in the sync row, the shape and the mode.
    const std::vector<ui::Rect> sel = pn.selected(red);
    // The count also proves that nothing extra is lit. The indices below follow the order of
    // drawing: the sync row, the shape, the mode.
    ASSERT_EQ(sel.size(), c.mode_label ? 3u : 2u);
    const Shape* s = pn.text(c.shape_label);
    ASSERT_NE(s, nullptr);
    // The label's corner must lie within the selected rectangle. The 6 points of slack allow for
    // text that starts slightly above it.
    EXPECT_TRUE(sel[1].min.y < s->points[0].y + 6 && sel[1].max.y > s->points[0].y);
    EXPECT_TRUE(sel[1].min.x < s->points[0].x && sel[1].max.x > s->points[0].x);
    if (c.mode_label) {
      const Shape* m = pn.text(c.mode_label);
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(sel[2].min.x < m->points[0].x && sel[2].max.x > m->points[0].x);
    }
  }

  // Clicks send one-shot edits of the shape and the phase.
  pn.set("phase", 0);
  pn.set("shape", 0);
  pn.frame();
  // Cleared after the frame and before the clicks, so the log holds just what the clicks send.
  pn.host.log.clear();
  pn.click(pn.text("Square")->points[0] + ui::Vec2{3, 3});
  // The label is looked up again, because the first click has recorded new frames in the meantime.
  pn.click(pn.text("Auto-pan (side to side)")->points[0] + ui::Vec2{3, 3});
  std::vector<Event> values;
  // Only value events are compared. The check that follows shows that no edit was left open.
  for (const Event& e : pn.host.log)
    if (e.kind == Event::Value) values.push_back(e);
  EXPECT_EQ(values, (std::vector<Event>{{Event::Value, "shape", 2.0}, {Event::Value, "phase", 180.0}}));
  EXPECT_TRUE(pn.host.open.empty());
  EXPECT_NE(pn.text("4.0 Hz"), nullptr);
  EXPECT_NE(pn.text("LEVEL"), nullptr);
  for (const char* t : {"100 %", "75 %", "50 %", "25 %", "STEREO PHASE", "SMOOTHING", "2.0 ms"})
    EXPECT_NE(pn.text(t), nullptr) << t;
}

TEST(LfoPanels, TheHeadNamesTheSyncedSpeed) {
  EXPECT_EQ(sp::speed_text(0.25, 0, "sweep"), "0.25 Hz");
  EXPECT_EQ(sp::speed_text(0.25, 1.5, "sweep"), "1/4 D per sweep");
  EXPECT_EQ(sp::speed_text(4, 0.125, "cycle"), "1/32 per cycle");
  // 0.7 is too far from the triplet 2/3 to be named after it, so the plain number of beats is
  // shown.
  EXPECT_EQ(sp::speed_text(4, 0.7, "cycle"), "0.70 beats per cycle");
  Panel pn("tremolo");
  pn.set("sync", 0.5);
  pn.frame();
  EXPECT_NE(pn.text("1/8 per cycle"), nullptr);
  EXPECT_NE(pn.text("1/8"), nullptr);  // the rate knob steps through the notes now
}

TEST(LfoPanels, ADimmedDeviceDrawsInGrey) {
  Panel pn("phaser");
  // A bypassed device is drawn dimmed, and the accent must then be gone from the whole panel.
  pn.model.bypass = 1;
  pn.frame();
  for (const Shape& s : pn.rig.rec.shapes()) {
    EXPECT_NE(s.color, palette::kPhaserAccent);
    // Meshes carry a colour for each vertex, so checking the shape's own colour alone would miss
    // an accent in them.
    for (const ui::Color& c : s.colors) EXPECT_NE(c, palette::kPhaserAccent);
  }
}

}  // namespace
