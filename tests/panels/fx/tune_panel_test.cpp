// The pitch corrector's panel against a recording painter, a fake host over the device's rows
// and a fake tap with synthetic pitch traces: the regions at both widths, the visible range, the
// note lanes of the resolved key and scale, the traces, bars and band with their edge cases, the
// readout and its hold, the mode and latency text, runs and note names, the missing or short
// tap, what a steady frame allocates; and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/tune/tune_panel.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/null_painter.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Color;
using ui::Shape;
namespace tune = fx::tune;

const Color kGold = Color::hex(0xE3A545);
const Color kGround = Color::hex(0x0D0E10);
const Color kRed = Color::hex(0xE06A4A);
const Color kGreen = Color::hex(0x58B98A);
const Color kYellow = Color::hex(0xD8C24A);
const Color kGrey = Color::hex(0x8A94A3);

std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("tune");
  return {info->params.begin(), info->params.end()};
}

struct Panel {
  FakeHost host{rows()};
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "tune";
    return m;
  }();
  std::shared_ptr<model::Project> project = std::make_shared<model::Project>();
  fx::FxUi state;
  fx::FxMeters meters;
  tune::TunePanel panel;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  double now = 0.0;
  bool live = true;
  Panel() {
    rig.record = true;
    for (const auto& [name, v] : host.values) model.params[name] = v;
  }

  void set(const std::string& name, double v) {
    host.values[name] = v;
    model.params[name] = v;
  }
  // A tap of `rings` rings of `cap` values at 120 values a second.
  void make_tap(size_t rings = 3, uint32_t cap = 1024) {
    meters.tap = dsp::tap::FxTap::make(rings, cap);
    meters.tap->set_rates(48000, 120);
  }
  // One value per trace: sung, tuned, target.
  void push(float sung, float tuned, float target) {
    meters.tap->rings[0]->push(sung);
    meters.tap->rings[1]->push(tuned);
    meters.tap->rings[2]->push(target);
  }
  void words(float sung, float target, float sounding, float correction = 0) {
    meters.tap->store(dsp::tune::meter::kSung, sung);
    meters.tap->store(dsp::tune::meter::kTarget, target);
    meters.tap->store(dsp::tune::meter::kSounding, sounding);
    meters.tap->store(dsp::tune::meter::kCorrection, correction);
  }
  // One frame 1/60 s after the last.
  void frame() {
    rig.frame(std::nullopt, false, [this](const ui::Ui& u) {
      fx::Fx<FakeHost> f{now, host, project, state, 0.0, live};
      tune::tune_panel(f, u, rect, model, meters.tap.get(), panel);
    });
    now += 1.0 / 60.0;
  }
  void frames(int k) {
    for (int i = 0; i < k; ++i) frame();
  }
  tune::Layout layout() const { return tune::layout(rect); }
  // The filled rects from x `left` to `right` whose top is near `top`.
  std::vector<Shape> fills_at(float left, float right, float top) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (std::fabs(s.points[0].x - left) < 1e-3 && std::fabs(s.points[1].x - right) < 1e-3 &&
          std::fabs(s.points[0].y - top) < 0.05)
        out.push_back(s);
    return out;
  }
  // The target bars: filled rects of radius 2 in the accent at alpha 33.
  std::vector<Shape> bars() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (s.radius == 2 && s.color == ui::at_opacity(kGold, 33)) out.push_back(s);
    return out;
  }
};

TEST(FxTunePanel, RegionsFollowTheWidth) {
  const tune::Layout w = tune::layout({{0, 0}, {820, 480}});
  EXPECT_TRUE(w.wide);
  EXPECT_EQ(w.box, (ui::Rect{{12, 12}, {592, 252}}));
  EXPECT_EQ(w.card, (ui::Rect{{598, 12}, {808, 252}}));
  EXPECT_EQ(w.keys.min.x, 13);
  EXPECT_EQ(w.keys.max.x, 48);
  EXPECT_EQ(w.plot, (ui::Rect{{50, 33}, {591, 251}}));
  EXPECT_EQ(w.note_row.min.y, 258);
  EXPECT_EQ(w.note_row.max.y, 302);
  EXPECT_EQ(w.control_row.min.y, 308);
  EXPECT_EQ(w.control_row.max.y, 330);
  EXPECT_EQ(w.lower.min.y, 336);
  EXPECT_EQ(w.n, 900);
  EXPECT_EQ(w.F, 40);
  // The card grows with the width up to 300.
  EXPECT_NEAR(tune::layout({{0, 0}, {1000, 480}}).C, 0.26f * 976, 1e-3);
  EXPECT_EQ(tune::layout({{0, 0}, {1600, 480}}).C, 300);

  const tune::Layout nw = tune::layout({{0, 0}, {700, 480}});
  EXPECT_FALSE(nw.wide);
  EXPECT_EQ(nw.box, (ui::Rect{{8, 8}, {562, 326}}));
  EXPECT_EQ(nw.card.width(), 124);
  EXPECT_EQ(nw.n, 480);
  EXPECT_EQ(nw.F, 0);
  EXPECT_EQ(nw.lower.min.y, nw.B - 30 - 34 - 12);
}

TEST(FxTunePanel, TheRangeStartsAtTheKeyAndFollowsTheVoice) {
  {  // Nothing voiced: key + 60 with 14 semitones wide, 11 narrow.
    Panel pn;
    pn.frame();
    EXPECT_EQ(pn.panel.view.view_centre, 60);
    EXPECT_EQ(pn.panel.view.view_span, 14);
    Panel narrow;
    narrow.rect = {{0, 0}, {700, 480}};
    narrow.frame();
    EXPECT_EQ(narrow.panel.view.view_span, 11);
  }
  {  // The project's key of A, or the device's own key of A when it does not follow.
    Panel pn;
    pn.project->key = "A";
    pn.frame();
    EXPECT_EQ(pn.panel.view.view_centre, 69);
    Panel own;
    own.set("follow_project", 0);
    own.set("key", 9);
    own.frame();
    EXPECT_EQ(own.panel.view.view_centre, 69);
  }
  struct Case {
    float lo, hi, span;
  };
  for (const Case& c : {Case{60, 62, 14}, Case{50, 70, 25}}) {
    SCOPED_TRACE(c.hi - c.lo);
    Panel pn;
    pn.frame();  // starts at C4
    pn.make_tap();
    for (int i = 0; i < 400; ++i) {
      const float v = c.lo + (c.hi - c.lo) * float(i % 100) / 99.0f;
      pn.push(v, v, 0);
    }
    pn.frames(400);
    EXPECT_NEAR(pn.panel.view.view_span, c.span, 1e-3);
    EXPECT_NEAR(pn.panel.view.view_centre, (c.lo + c.hi) / 2, 1e-3);
    // Once the voice has left the history the range stays.
    for (int i = 0; i < 1024; ++i) pn.push(0, 0, 0);
    pn.frames(30);
    EXPECT_NEAR(pn.panel.view.view_span, c.span, 1e-3);
  }
}

TEST(FxTunePanel, LanesShowTheKeyAndScale) {
  Panel pn;
  pn.frame();
  const tune::Layout l = pn.layout();
  const float s = (251.0f - 33.0f) / 14.0f;
  auto lane_top = [&](int k) { return 251.0f - (float(k) - 53.0f + 0.5f) * s; };
  EXPECT_NEAR(lane_top(60), 134.2f, 0.05f);
  EXPECT_NEAR(lane_top(59), 149.8f, 0.05f);
  struct Case {
    int note;
    Color lane, key;
  };
  for (const Case& c : {Case{60, ui::mix(kGround, kGold, 0.1f), Color::hex(0x2A2D32)},
                        Case{61, kGround, Color::hex(0x151619)}, Case{62, Color::hex(0x16181C), Color::hex(0x2A2D32)}}) {
    SCOPED_TRACE(c.note);
    const auto lane = pn.fills_at(l.L + 1, l.plot.max.x, lane_top(c.note));
    ASSERT_EQ(lane.size(), 1u);
    EXPECT_EQ(lane[0].color, c.lane);
    EXPECT_NEAR(lane[0].points[1].y - lane[0].points[0].y, s, 1e-3);
    const auto cell = pn.fills_at(13, 48, lane_top(c.note) + 0.5f);
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_EQ(cell[0].color, c.key);
  }
  // Names on the lanes that are targets, the key's in the accent; none on off lanes.
  const Shape* c4 = pn.rig.text_shape("C4");
  ASSERT_NE(c4, nullptr);
  EXPECT_EQ(c4->color, kGold);
  ASSERT_NE(pn.rig.text_shape("D4"), nullptr);
  EXPECT_EQ(pn.rig.text_shape("D4")->color, Color::hex(0x9AA0A8));
  EXPECT_EQ(pn.rig.text_shape("C#4"), nullptr);

  // A custom scale with C# left as sung: its lane is the bypass fill with hatching, and the
  // chromatic project scale lights every lane.
  pn.set("follow_project", 0);
  pn.set("scale", dsp::tune::kCustom);
  pn.set("note_cs", 2);
  pn.frame();
  const auto cs = pn.fills_at(l.L + 1, l.plot.max.x, lane_top(61));
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].color, Color::hex(0x121316));
  size_t hatch = 0;
  for (const Shape& sh : pn.rig.shapes_of(Shape::Kind::Line))
    hatch += sh.color == Color::hex(0x25282D) && std::fabs(sh.points[0].y - lane_top(60)) < 0.05f;
  EXPECT_EQ(hatch, size_t(std::ceil((l.plot.max.x - l.Xp - 1) / 9)));
  EXPECT_EQ(pn.rig.text_shape("C#4")->color, Color::hex(0x9AA0A9));
}

TEST(FxTunePanel, TracesMapTheHistoryNewestAtTheRight) {
  Panel pn;
  pn.make_tap();
  // 300 values: the sung pitch a semitone sharp of the tuned C4, the target C4 throughout.
  for (int i = 0; i < 300; ++i) pn.push(61, 60, 60);
  pn.frame();
  const tune::Layout l = pn.layout();
  const auto& v = pn.panel.view;
  auto x = [&](int i) { return l.plot.min.x + (l.plot.max.x - l.plot.min.x) * float(i) / 899.0f; };
  auto y = [&](float p) { return l.plot.max.y - (p - (v.view_centre - v.view_span / 2)) * 218.0f / v.view_span; };
  const auto sung = pn.rig.polylines(1.2f, kGrey);
  ASSERT_EQ(sung.size(), 1u);
  ASSERT_EQ(sung[0].points.size(), 300u);
  EXPECT_NEAR(sung[0].points[0].x, x(600), 1e-3);  // 600 zeros in front of the 300 values
  EXPECT_NEAR(sung[0].points.back().x, l.plot.max.x, 1e-3);
  EXPECT_NEAR(sung[0].points[0].y, y(61), 1e-3);
  const auto tuned = pn.rig.polylines(2.2f, kGold);
  ASSERT_EQ(tuned.size(), 1u);
  EXPECT_NEAR(tuned[0].points[0].y, y(60), 1e-3);
  EXPECT_EQ(pn.rig.shapes_of(Shape::Kind::Mesh).size(), 1u);  // the band
  EXPECT_EQ(pn.rig.shapes_of(Shape::Kind::Mesh)[0].colors[0], (Color{49, 23, 16, 56}));
  ASSERT_EQ(pn.bars().size(), 1u);
  EXPECT_NEAR(pn.bars()[0].points[0].y, y(60.5f) + 1, 1e-3);
  // The now-dot on the newest tuned value.
  const auto dots = pn.rig.shapes_of(Shape::Kind::CircleFilled);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].points[0], (ui::Vec2{l.plot.max.x - 3, y(60)}));
  // Grid: 7.5 s of history at 120 values a second, a line and "-{}s" for seconds 1 to 7.
  ASSERT_NE(pn.rig.text_shape("-7s"), nullptr);
  EXPECT_EQ(pn.rig.text_shape("-8s"), nullptr);
  // At 60 values a second the same history spans 15 s.
  pn.meters.tap->set_rates(48000, 60);
  pn.frame();
  EXPECT_NE(pn.rig.text_shape("-14s"), nullptr);
  pn.meters.tap->set_rates(48000, 1);  // 1 or less counts as 120
  pn.frame();
  EXPECT_EQ(pn.rig.text_shape("-8s"), nullptr);
  EXPECT_NE(pn.rig.text_shape("-7s"), nullptr);
}

TEST(FxTunePanel, OneValueRunsAndGlidingTargets) {
  Panel pn;
  pn.make_tap();
  // One voiced value between unvoiced ones, the target one value long.
  pn.push(0, 0, 0);
  pn.push(60.3f, 60, 60);
  pn.push(0, 0, 0);
  pn.frame();
  EXPECT_TRUE(pn.rig.polylines(1.2f, kGrey).empty());
  EXPECT_TRUE(pn.rig.polylines(2.2f, kGold).empty());
  EXPECT_TRUE(pn.rig.shapes_of(Shape::Kind::Mesh).empty());
  ASSERT_EQ(pn.bars().size(), 1u);
  EXPECT_NEAR(pn.bars()[0].points[1].x - pn.bars()[0].points[0].x, 1, 1e-4);

  // A target moving by 0.02 a value: one bar per value; by 0.0004: one bar.
  for (float step : {0.02f, 0.0004f}) {
    SCOPED_TRACE(step);
    pn.make_tap();
    for (int i = 0; i < 20; ++i) pn.push(60, 60, 60 + step * float(i));
    for (int i = 0; i < 5; ++i) pn.push(0, 0, 0);
    pn.frame();
    EXPECT_EQ(pn.bars().size(), step > 0.01f ? 20u : 1u);
  }
}

TEST(FxTunePanel, TheReadoutShowsTheNoteItsDeviationAndHoldsIt) {
  Panel pn;
  pn.make_tap();
  pn.words(59.6f, 0, 1, 0);
  pn.frame();
  ASSERT_NE(pn.rig.text_shape("C4"), nullptr);
  const Shape* dev = pn.rig.text_shape("-40 cents");
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->color, kRed);
  EXPECT_NE(pn.rig.text_shape("as sung"), nullptr);
  // The note is the card's large text, white.
  size_t white_c4 = 0;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Text)) white_c4 += s.text == "C4" && s.color == Color::hex(0xFFFFFF);
  EXPECT_EQ(white_c4, 1u);
  // The voice stops: C4 stays 0.45 s of frame time, then the dash.
  pn.words(0, 0, 0, 0);
  pn.frames(24);  // 0.4 s
  EXPECT_NE(pn.rig.text_shape("-40 cents"), nullptr);
  pn.frames(6);
  EXPECT_EQ(pn.rig.text_shape("-40 cents"), nullptr);
  EXPECT_NE(pn.rig.text_shape("\u2013"), nullptr);
  EXPECT_NE(pn.rig.text_shape("no pitch"), nullptr);

  // A target decides the note; the correction shows as "moved".
  pn.words(64.25f, 64, 1, -25);
  pn.frame();
  EXPECT_NE(pn.rig.text_shape("E4"), nullptr);
  EXPECT_NE(pn.rig.text_shape("+25 cents"), nullptr);
  EXPECT_NE(pn.rig.text_shape("moved -25"), nullptr);
  // Held, the deviation is smoothed by 14 dt.
  pn.words(64.05f, 64, 1, 0);
  pn.frame();
  EXPECT_NEAR(pn.panel.view.cents_smooth, 25 + (5 - 25) * 14.0f / 60.0f, 1e-3);

  struct Color_ {
    float cents;
    Color color;
  };
  for (const Color_& c : {Color_{10, kGreen}, Color_{-10, kGreen}, Color_{10.01f, kYellow}, Color_{25, kYellow},
                          Color_{-25, kYellow}, Color_{25.1f, kRed}, Color_{-40, kRed}, Color_{0.4f, kGreen}})
    EXPECT_EQ(tune::deviation_color(c.cents), c.color) << c.cents;
  struct Case {
    float sung;
    Color color;
    const char* text;
  };
  for (const Case& c : {Case{60.004f, kGreen, "in tune"}, Case{59.994f, kGreen, "-1 cents"},
                        Case{60.251f, kRed, "+25 cents"}, Case{59.82f, kYellow, "-18 cents"}}) {
    SCOPED_TRACE(c.text);
    pn.panel.view = {};
    pn.words(c.sung, 60, 1, 0);
    pn.frame();
    const Shape* t = pn.rig.text_shape(c.text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color, c.color);
  }
}

TEST(FxTunePanel, ModeAndLatencyText) {
  struct Case {
    double mode, voice, rate;
    const char* text;
    Color color;
  };
  for (const Case& c : {Case{1, 1, 48000, "MIX \u00b7 16.0 ms", Color::hex(0x9AA0A9)},
                        Case{1, 0, 44100, "MIX \u00b7 20.0 ms", Color::hex(0x9AA0A9)},
                        Case{1, 2, 48000, "MIX \u00b7 10.0 ms", Color::hex(0x9AA0A9)},
                        Case{0, 1, 48000, "LIVE \u00b7 0.0 ms", kGreen},
                        Case{1, 1, 0.5, "MIX \u00b7 0.0 ms", Color::hex(0x9AA0A9)}}) {
    SCOPED_TRACE(c.text);
    Panel pn;
    pn.set("mode", c.mode);
    pn.set("voice", c.voice);
    pn.project->sample_rate = c.rate;
    pn.frame();
    const Shape* t = pn.rig.text_shape(c.text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color, c.color);
  }
  // A sample rate below 1 counts as 1: 0.5 Hz of 16 ms rounds to no sample either way, and
  // a latency of 8 samples at 0.5 Hz reads 8000 ms, not 16000.
  EXPECT_EQ(tune::mode_text(true, 8, 0.5).first, "MIX \u00b7 8000.0 ms");
}

TEST(FxTunePanel, RunsAndNoteNames) {
  const bool on[] = {false, false, true, true, true, false, false, true, false};
  EXPECT_EQ(tune::runs(9, [&](int i) { return on[i]; }), (std::vector<tune::Run>{{2, 5}, {7, 8}}));
  EXPECT_EQ(tune::runs(3, [](int) { return true; }), (std::vector<tune::Run>{{0, 3}}));
  EXPECT_TRUE(tune::runs(0, [](int) { return true; }).empty());
  struct Case {
    int note;
    const char* name;
  };
  for (const Case& c : {Case{60, "C4"}, Case{61, "C#4"}, Case{-1, "B-2"}, Case{0, "C-1"}, Case{-12, "C-2"},
                        Case{-13, "B-3"}, Case{127, "G9"}, Case{11, "B-1"}, Case{23, "B0"}})
    EXPECT_EQ(tune::note_name(c.note), c.name) << c.note;
}

TEST(FxTunePanel, WithoutATapOrWithAShortOneTheTracesAreEmpty) {
  auto traced = [](const Panel& pn) {
    return pn.rig.polylines(1.2f, kGrey).size() + pn.rig.polylines(2.2f, kGold).size() + pn.bars().size() +
           pn.rig.shapes_of(Shape::Kind::Mesh).size() + pn.rig.shapes_of(Shape::Kind::CircleFilled).size();
  };
  {
    Panel pn;
    pn.set("mode", 1);
    pn.frame();
    EXPECT_EQ(traced(pn), 0u);
    EXPECT_NE(pn.rig.text_shape("\u2013"), nullptr);
    EXPECT_NE(pn.rig.text_shape("MIX \u00b7 16.0 ms"), nullptr);
  }
  {  // Two rings: no traces, while the meter words still drive the readout.
    Panel pn;
    pn.make_tap(2);
    for (int i = 0; i < 50; ++i) pn.meters.tap->rings[0]->push(60), pn.meters.tap->rings[1]->push(60);
    pn.words(62, 62, 1);
    pn.frame();
    EXPECT_EQ(traced(pn), 0u);
    EXPECT_NE(pn.rig.text_shape("in tune"), nullptr);
  }
  {  // Not live: no traces and the readout waits.
    Panel pn;
    pn.make_tap();
    for (int i = 0; i < 50; ++i) pn.push(60, 60, 60);
    pn.words(60, 60, 1);
    pn.live = false;
    pn.frame();
    EXPECT_EQ(traced(pn), 0u);
    EXPECT_NE(pn.rig.text_shape("waiting for a voice"), nullptr);
  }
  {  // Rings shorter than the history: zeros in front, nothing read past their capacity.
    Panel pn;
    pn.make_tap(3, 256);
    for (int i = 0; i < 2000; ++i) pn.push(60, 60, 60);
    pn.frame();
    const auto sung = pn.rig.polylines(1.2f, kGrey);
    ASSERT_EQ(sung.size(), 1u);
    EXPECT_EQ(sung[0].points.size(), 256u);
    EXPECT_NEAR(sung[0].points[0].x, pn.layout().plot.min.x + 541.0f * 644.0f / 899.0f, 1e-3);
  }
}

// The history copies, the range and the traces reuse the panel's buffers: once they have grown a
// frame of them allocates nothing, however many runs and bars the history holds.
TEST(FxTunePanel, ASteadyFrameOfTheHistoryAllocatesNothing) {
  Panel pn;
  pn.make_tap();
  for (int i = 0; i < 1024; ++i) {
    const float v = 60 + 0.3f * float(std::sin(i * 0.2)) + float(i / 100 % 3);
    const bool gap = i % 37 < 3;
    pn.push(gap ? 0 : v, gap ? 0 : std::round(v) + 0.05f * (v - std::round(v)),
            gap ? 0 : std::round(v) + 0.02f * float(i % 7));
  }
  testing_host::NullPainter p(&pn.rig.h.fonts());
  const tune::Layout l = pn.layout();
  tune::Inputs in;
  in.tap = pn.meters.tap.get();
  in.dt = 1.0f / 60;
  auto frame = [&] {
    testing_support::AllocCounter count;
    tune::read_traces(in.tap, l.n, pn.panel.scratch);
    tune::range_step(pn.panel.view, pn.panel.scratch.sung, pn.panel.scratch.tuned, 0, true, in.dt);
    tune::draw_traces(p, l, in, pn.panel.view, pn.panel.scratch);
    return count.allocations();
  };
  frame();
  EXPECT_EQ(frame(), 0u);
  for (int i = 0; i < 100; ++i) pn.push(61, 61, 61);
  EXPECT_EQ(frame(), 0u);
}

TEST(FxTunePanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 520, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.make_tap();
  // A voice gliding up a third with vibrato, pulled to the notes of C major.
  for (int i = 0; i < 900; ++i) {
    const float sung = 59.7f + 4.0f * float(i) / 900.0f + 0.3f * float(std::sin(i * 0.15));
    const float target = i < 300 ? 60 : i < 600 ? 62 : 64;
    pn.push(i % 250 < 20 ? 0 : sung, i % 250 < 20 ? 0 : sung + (target - sung) * 0.8f, i % 250 < 20 ? 0 : target);
  }
  pn.words(63.8f, 64, 1, 16);
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::Fx<FakeHost> f{0.0, pn.host, pn.project, pn.state, 0.0, true};
  tune::tune_panel(f, u, pn.rect, pn.model, pn.meters.tap.get(), pn.panel);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_tune_panel.png").string(), px));
}

}  // namespace
