// The pitch corrector's panel against a recording painter, a fake host over the device's rows
// and a fake tap with synthetic pitch traces: the regions at both widths, the visible range, the
// note lanes of the resolved key and scale, the traces, bars and band with their edge cases, the
// readout and its hold, the mode and latency text, runs and note names, the missing or short
// tap, what a steady frame allocates; and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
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
  // One frame 1/60 s after the last, with the pointer and the primary button; the model holds the
  // host's values as the editor's snapshot does, and the frame's exposed rectangles are kept.
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    for (const auto& [name, v] : host.values) model.params[name] = v;
    rig.frame(at, down, [this](const ui::Ui& u) {
      ui::Ui e = u;
      exposed.clear();
      e.set_exposer([](void* to, std::string_view name, ui::Rect r) {
        (*static_cast<std::map<std::string, ui::Rect, std::less<>>*>(to))[std::string(name)] = r;
      }, &exposed);
      fx::Fx<FakeHost> f{now, host, project, state, 0.0, live};
      tune::tune_panel(f, e, rect, model, meters.tap.get(), panel);
    });
    now += 1.0 / 60.0;
  }
  std::map<std::string, ui::Rect, std::less<>> exposed;
  // A click as a user makes it: the pointer away for 0.4 s (so that no two clicks make a
  // double-click), hover, press, release, and two frames more (a list it opens has its size).
  void click(ui::Vec2 at) {
    frames(24);
    frame(at);
    frame(at, true);
    frame(at);
    frame(at);
    frame(at);
  }
  // A click on the centre of the control or menu row exposed under `name` in the last frame.
  void click(std::string_view name) {
    auto it = exposed.find(name);
    ASSERT_NE(it, exposed.end()) << name;
    click(it->second.centre());
  }
  // The text drawn inside the control exposed under `name` (a drop-down's shown entry).
  std::string text_in(std::string_view name) const {
    const ui::Rect r = exposed.at(std::string(name));
    for (const Shape& sh : rig.shapes_of(Shape::Kind::Text))
      if (r.contains(sh.points[0])) return sh.text;
    return {};
  }
  // The values the log holds, the last for each parameter, and the log emptied.
  std::map<std::string, double> sent() {
    std::map<std::string, double> out;
    for (const auto& e : host.log)
      if (e.kind == testing_host::Event::Value) out[e.name] = e.value;
    host.log.clear();
    return out;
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
  // The filled circles inside the plot (the knobs below have theirs).
  std::vector<Shape> plot_dots() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::CircleFilled))
      if (layout().plot.contains(s.points[0])) out.push_back(s);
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
  const auto dots = pn.plot_dots();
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
           pn.rig.shapes_of(Shape::Kind::Mesh).size() + pn.plot_dots().size();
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

// The twelve note states as the note parameters hold them, 1 for the pitch classes listed.
std::map<std::string, double> notes_on(std::initializer_list<int> on) {
  std::map<std::string, double> out;
  for (size_t i = 0; i < 12; ++i) out[std::string(dsp::tune::kNoteParams[i])] = 0;
  for (int pc : on) out[std::string(dsp::tune::kNoteParams[size_t(pc)])] = 1;
  return out;
}
// `edit` without its note parameters, and its note parameters alone.
std::pair<std::map<std::string, double>, std::map<std::string, double>> split_notes(std::map<std::string, double> edit) {
  std::map<std::string, double> notes;
  for (auto it = edit.begin(); it != edit.end();)
    if (it->first.starts_with("note_")) {
      notes.insert(*it);
      it = edit.erase(it);
    } else {
      ++it;
    }
  return {edit, notes};
}

TEST(FxTunePanel, TheControlsTakeTheirPlacesAtBothWidths) {
  const tune::ControlLayout c = tune::control_layout(tune::layout({{0, 0}, {820, 480}}));
  EXPECT_EQ(c.Xn, 580);
  EXPECT_NEAR(c.pitch, 47.333f, 1e-3);
  EXPECT_EQ(c.notes[0].min, (ui::Vec2{12, 258}));
  EXPECT_NEAR(c.notes[0].width(), 44.333f, 1e-3);
  EXPECT_NEAR(c.notes[11].min.x, 12 + 11 * 47.333f, 1e-2);
  EXPECT_EQ(c.notes[11].max.y, 302);
  EXPECT_EQ(c.hard, (ui::Rect{{589, 258}, {697, 302}}));
  EXPECT_EQ(c.midi, (ui::Rect{{700, 258}, {808, 302}}));
  struct Span {
    ui::Rect r;
    float x0, x1;
  };
  for (const Span& sp : {Span{c.mode, 12, 167.2f}, Span{c.key, 172.2f, 265.32f}, Span{c.scale, 270.32f, 472.08f},
                         Span{c.follow, 477.08f, 616.76f}, Span{c.voice, 621.76f, 808}}) {
    EXPECT_NEAR(sp.r.min.x, sp.x0, 1e-3);
    EXPECT_NEAR(sp.r.max.x, sp.x1, 1e-3);
    EXPECT_EQ(sp.r.min.y, 308);
    EXPECT_EQ(sp.r.max.y, 330);
  }
  const float knob_x[] = {126, 268, 410, 552, 694};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(c.knobs[k], (ui::Vec2{knob_x[k], 369})) << k;
  for (size_t j = 0; j < 11; ++j) {
    // The fields give the formant switch two of thirteen shares, so that its label fits it.
    EXPECT_NEAR(c.fields[j].min.x, 24 + 59.3846f * float(j), 1e-2) << j;
    EXPECT_NEAR(c.fields[j].width(), 53.3846f, 1e-2) << j;
    EXPECT_EQ(c.fields[j].min.y, 426);
    EXPECT_EQ(c.fields[j].max.y, 458);
  }
  EXPECT_NEAR(c.formant.min.x, 677.231f, 1e-2);
  EXPECT_NEAR(c.formant.max.x, 790.0f, 1e-2);
  EXPECT_EQ(c.formant.min.y, 438);

  // Narrow: switches 60 wide, the row in units of (R - L - 20) / 9.2, the knob cells 126 apart.
  const tune::Layout nl = tune::layout({{0, 0}, {700, 480}});
  const tune::ControlLayout n = tune::control_layout(nl);
  EXPECT_EQ(n.Xn, 692 - 120 - 12);
  EXPECT_EQ(n.midi.max.x, 692);
  const float u = (684.0f - 20) / 9.2f;
  EXPECT_NEAR(n.scale.width(), 2.2f * u, 1e-3);
  EXPECT_NEAR(n.voice.max.x, 692, 1e-3);
  EXPECT_NEAR(n.knobs[4].x - n.knobs[3].x, 126, 1e-3);
  EXPECT_EQ(n.knobs[0].y, nl.yL + 10 + 15);
}

TEST(FxTunePanel, NoteButtonsShowTheStatesOfTheKeyAndScale) {
  Panel pn;
  pn.frame();
  const tune::ControlLayout c = tune::control_layout(pn.layout());
  auto fill_of = [&](int i) {
    const auto f = pn.fills_at(c.notes[size_t(i)].min.x, c.notes[size_t(i)].max.x, 258);
    return f.empty() ? Color{} : f[0].color;
  };
  // C major: C the root at 0.42 toward the accent, D on at 0.26, C# off.
  EXPECT_EQ(fill_of(0), ui::mix(Color::hex(0x2A2E33), kGold, 0.42f));
  EXPECT_EQ(fill_of(1), kGround);
  EXPECT_EQ(fill_of(2), ui::mix(Color::hex(0x2A2E33), kGold, 0.26f));
  EXPECT_NE(pn.rig.text_shape("ROOT"), nullptr);
  EXPECT_NE(pn.rig.text_shape("OFF"), nullptr);
  EXPECT_EQ(pn.rig.text_shape("BYPASS"), nullptr);
  // A custom scale with F# left as sung: the black key's base, hatched, its text dim.
  pn.set("follow_project", 0);
  pn.set("scale", dsp::tune::kCustom);
  pn.set("note_fs", 2);
  pn.frame();
  EXPECT_EQ(fill_of(6), Color::hex(0x1A1C20));
  EXPECT_EQ(fill_of(1), ui::mix(Color::hex(0x1A1C20), kGold, 0.26f));  // every other note on
  size_t hatch = 0;
  for (const Shape& sh : pn.rig.shapes_of(Shape::Kind::Line))
    hatch += sh.color == ui::at_opacity(Color::hex(0x6E757F), 127) && sh.clip &&
             *sh.clip == c.notes[6].inset(1);
  EXPECT_EQ(hatch, size_t(std::ceil((c.notes[6].width() + 44) / 7)));
  ASSERT_NE(pn.rig.text_shape("BYPASS"), nullptr);
  EXPECT_EQ(pn.rig.text_shape("BYPASS")->color, ui::at_opacity(Color::hex(0x9AA0A9), 191));
  // Hovered: 7 % toward white.
  pn.frame(c.notes[2].centre());
  EXPECT_EQ(fill_of(2), ui::mix(ui::mix(Color::hex(0x2A2E33), kGold, 0.26f), Color::hex(0xFFFFFF), 0.07f));

  // Voiced at E4 sung a little flat toward the target E: E's edge is 2 points white and the sung
  // mark sits on its top; held MIDI notes G and B are marked at the bottom.
  pn.make_tap();
  pn.words(63.8f, 64, 1);
  pn.meters.tap->store(dsp::tune::meter::kHeldClasses, float((1 << 7) | (1 << 11)));
  pn.frame();
  size_t white_edges = 0;
  for (const Shape& sh : pn.rig.shapes_of(Shape::Kind::Rect))
    if (sh.width == 2 && sh.color == Color::hex(0xFFFFFF)) {
      ++white_edges;
      EXPECT_EQ(sh.points[0], c.notes[4].min);
    }
  EXPECT_EQ(white_edges, 1u);
  auto marks = [&](Color col) {
    std::vector<int> at;
    for (const Shape& sh : pn.rig.shapes_of(Shape::Kind::RectFilled))
      if (sh.color == col && sh.radius == 1)
        for (int i = 0; i < 12; ++i)
          if (std::fabs(sh.points[0].x - (c.notes[size_t(i)].min.x + 3)) < 1e-3) at.push_back(i);
    return at;
  };
  EXPECT_EQ(marks(kGrey), (std::vector<int>{4}));
  EXPECT_EQ(marks(Color::hex(0x4FB3C8)), (std::vector<int>{7, 11}));
  // Not sounding: neither edge nor sung mark, the MIDI marks stay.
  pn.words(0, 0, 0);
  pn.frame();
  EXPECT_TRUE(marks(kGrey).empty());
  EXPECT_EQ(marks(Color::hex(0x4FB3C8)).size(), 2u);
}

TEST(FxTunePanel, ANoteButtonWritesACustomCopyOfTheShownScale) {
  Panel pn;
  pn.project->key = "D";
  pn.project->scale = "minor";
  pn.frame();
  pn.click("tune_note.0");  // C, on in D minor
  const auto [rest, notes] = split_notes(pn.sent());
  EXPECT_EQ(rest, (std::map<std::string, double>{{"follow_project", 0}, {"key", 2}, {"scale", 13}}));
  EXPECT_EQ(notes, notes_on({2, 4, 5, 7, 9, 10}));
  // One begin, value and end per parameter, fifteen in all.
  EXPECT_EQ(pn.host.open.size(), 0u);
  pn.frame();
  EXPECT_EQ(pn.text_in("tune_scale"), "Custom");

  // Off becomes bypass, bypass becomes on.
  struct Case {
    int pc;
    double before, after;
  };
  for (const Case& k : {Case{1, 0, 2}, Case{1, 2, 1}, Case{2, 1, 0}}) {
    pn.set(std::string(dsp::tune::kNoteParams[size_t(k.pc)]), k.before);
    pn.frame();
    pn.click(tune::kNoteIds[size_t(k.pc)]);
    EXPECT_EQ(pn.sent()[std::string(dsp::tune::kNoteParams[size_t(k.pc)])], k.after) << k.pc;
  }
}

// The states a click writes are the ones the same frame shows: a project key that changed since
// the last frame gives the new key's scale with one note changed, never a mix of the two.
TEST(FxTunePanel, ANoteClickWritesTheStatesOfItsOwnFrame) {
  Panel pn;
  pn.project->key = "D";
  pn.project->scale = "minor";
  pn.frame();
  const ui::Vec2 at = pn.exposed.at("tune_note.4").centre();  // E
  pn.frame(at);
  pn.frame(at, true);
  pn.project->key = "A";  // A minor from the frame of the release on
  pn.frame(at);
  const auto [rest, notes] = split_notes(pn.sent());
  EXPECT_EQ(rest.at("key"), 9);
  EXPECT_EQ(notes, notes_on({9, 11, 0, 2, 5, 7}));  // A minor less E
}

TEST(FxTunePanel, KeyScaleFollowAndVoicePicks) {
  {  // Custom while A minor is shown: the shown states.
    Panel pn;
    pn.project->key = "A";
    pn.project->scale = "minor";
    pn.frame();
    pn.click("tune_scale");
    pn.click("menu:Custom");
    const auto [rest, notes] = split_notes(pn.sent());
    EXPECT_EQ(rest, (std::map<std::string, double>{{"follow_project", 0}, {"key", 9}, {"scale", 13}}));
    EXPECT_EQ(notes, notes_on({9, 11, 0, 2, 4, 5, 7}));
    // Another scale: the key stays, no note states.
    pn.click("tune_scale");
    pn.click("menu:Dorian");
    EXPECT_EQ(pn.sent(), (std::map<std::string, double>{{"follow_project", 0}, {"key", 9}, {"scale", 3}}));
  }
  {  // A key: the resolved scale stays.
    Panel pn;
    pn.project->key = "E";
    pn.project->scale = "phrygian";
    pn.frame();
    pn.click("tune_key");
    pn.click("menu:F#");
    EXPECT_EQ(pn.sent(), (std::map<std::string, double>{{"follow_project", 0}, {"key", 6}, {"scale", 4}}));
  }
  {  // Following off shows the device's own key and scale.
    Panel pn;
    pn.project->key = "D";
    pn.project->scale = "minor";
    pn.set("key", 5);
    pn.set("scale", 6);
    pn.frame();
    EXPECT_EQ(pn.text_in("tune_key"), "D");
    EXPECT_EQ(pn.text_in("tune_scale"), "Minor");
    pn.click("tune_follow");
    EXPECT_EQ(pn.sent(), (std::map<std::string, double>{{"follow_project", 0}}));
    pn.frame();
    EXPECT_EQ(pn.text_in("tune_key"), "F");
    EXPECT_EQ(pn.text_in("tune_scale"), "Mixolydian");
    pn.click("tune_follow");
    EXPECT_EQ(pn.sent(), (std::map<std::string, double>{{"follow_project", 1}}));
  }
  {  // The voice list and the mode segments.
    Panel pn;
    pn.frame();
    pn.click("tune_voice");
    pn.click("menu:Soprano");
    EXPECT_EQ(pn.sent(), (std::map<std::string, double>{{"voice", 2}}));
    const ui::Rect mode = pn.exposed.at("mode");
    pn.click(ui::Vec2{mode.min.x + 0.75f * mode.width(), mode.centre().y});  // the second segment
    EXPECT_EQ(pn.host.log, (std::vector<testing_host::Event>{{testing_host::Event::Begin, "mode"},
                                                             {testing_host::Event::Value, "mode", 1},
                                                             {testing_host::Event::End, "mode"}}));
  }
}

TEST(FxTunePanel, HardTuneGreysFourKnobsThatStillDrag) {
  Panel pn;
  pn.set("speed_ms", 120);
  pn.set("humanize", 0.5);
  pn.set("vibrato", 0.4);
  pn.set("formant", 3);
  pn.set("amount", 0.6);
  pn.frame();
  for (const char* t : {"120 ms", "50 %", "40 %", "+3.0 st", "60 %"}) EXPECT_NE(pn.rig.text_shape(t), nullptr) << t;
  pn.set("hard_tune", 1);
  pn.frame();
  for (const char* t : {"0 ms", "0 %", "+3.0 st", "100 %"}) EXPECT_NE(pn.rig.text_shape(t), nullptr) << t;
  EXPECT_EQ(pn.rig.text_shape("120 ms"), nullptr);
  // The value arcs: four in the faint grey, FORMANT's in the accent.
  const tune::ControlLayout c = tune::control_layout(pn.layout());
  auto arc_color = [&](size_t k) {
    for (const Shape& sh : pn.rig.shapes_of(Shape::Kind::Polyline))
      if (std::fabs(sh.width - (46 * 0.075f - 1)) < 1e-4 && sh.color != Color::hex(0x2B2F35) &&
          std::fabs(sh.points[0].y - c.knobs[k].y) < 30 &&
          std::fabs(sh.points[0].x - c.knobs[k].x) < 30)
        return sh.color;
    return Color{};
  };
  for (size_t k : {0u, 1u, 2u, 4u}) EXPECT_EQ(arc_color(k), Color::hex(0x6E757F)) << k;
  EXPECT_EQ(arc_color(3), kGold);
  // A drag still moves RETUNE SPEED, as one gesture.
  Rig::drag(c.knobs[0], -60, false, [&](std::optional<ui::Vec2> at, bool down, bool) { pn.frame(at, down); });
  ASSERT_FALSE(pn.host.log.empty());
  EXPECT_EQ(pn.host.log.front(), (testing_host::Event{testing_host::Event::Begin, "speed_ms"}));
  EXPECT_EQ(pn.host.log.back(), (testing_host::Event{testing_host::Event::End, "speed_ms"}));
  EXPECT_GT(pn.host.values["speed_ms"], 120);
  EXPECT_NE(pn.rig.text_shape("0 ms"), nullptr);

  // The value texts of the knobs' own formats.
  EXPECT_EQ(tune::speed_text(0.04), "0 ms");
  EXPECT_EQ(tune::speed_text(20), "20.0 ms");
  EXPECT_EQ(tune::vibrato_text(0.996), "keep");
  EXPECT_EQ(tune::vibrato_text(0.004), "flat");
  EXPECT_EQ(tune::vibrato_text(0.5), "50 %");
}

TEST(FxTunePanel, TheNarrowLayoutDropsTheFieldsAndShortensTheLabels) {
  struct Case {
    float w;
    bool wide;
  };
  for (const Case& k : {Case{820, true}, Case{779, false}}) {
    SCOPED_TRACE(k.w);
    Panel pn;
    pn.rect = {{0, 0}, {k.w, 480}};
    pn.set("mode", -1);
    pn.set("voice", 5);
    pn.frame();
    for (const char* t : {"TOLERANCE", "ADD VIBRATO", "OUTPUT", "Formant follows pitch", "HARD TUNE", "MIDI TARGET",
                          "Follow project", "ROOT"})
      EXPECT_EQ(pn.rig.text_shape(t) != nullptr, k.wide) << t;
    for (const char* t : {"HARD", "MIDI", "Project key"}) EXPECT_EQ(pn.rig.text_shape(t) != nullptr, !k.wide) << t;
    EXPECT_EQ(pn.exposed.count("tolerance"), k.wide ? 1u : 0u);
    EXPECT_EQ(pn.exposed.count("formant_follow"), k.wide ? 1u : 0u);
    // A mode below 0 selects Live; a voice above 3 shows Instrument.
    const Shape* live = pn.rig.text_shape("Live");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->color, kit::selected_look(kGreen).text);
    EXPECT_NE(pn.rig.text_shape("Instrument"), nullptr);
    // Narrow: the root's dot under the name instead of the caption.
    const tune::ControlLayout c = tune::control_layout(pn.layout());
    size_t dots = 0;
    for (const Shape& sh : pn.rig.shapes_of(Shape::Kind::CircleFilled))
      dots += sh.radius == 1.5f && sh.points[0] == ui::Vec2{c.notes[0].centre().x, c.notes[0].max.y - 4.5f};
    EXPECT_EQ(dots, k.wide ? 0u : 1u);
  }
}

TEST(FxTunePanel, FieldsAndSwitchesMoveTheirParameters) {
  Panel pn;
  pn.frame();
  for (const char* name : {"hard_tune", "midi_target", "formant_follow"}) {
    pn.click(std::string_view(name));
    EXPECT_EQ(pn.sent(), (std::map<std::string, double>{{name, 1}})) << name;
  }
  // A field's drag is one gesture that ends when the drag does.
  const ui::Vec2 at = pn.exposed.at("transpose").centre();
  Rig::drag(at, -40, false, [&](std::optional<ui::Vec2> p, bool down, bool) { pn.frame(p, down); });
  ASSERT_FALSE(pn.host.log.empty());
  EXPECT_EQ(pn.host.log.front(), (testing_host::Event{testing_host::Event::Begin, "transpose"}));
  EXPECT_EQ(pn.host.log.back(), (testing_host::Event{testing_host::Event::End, "transpose"}));
  EXPECT_GT(pn.host.values["transpose"], 0);
  EXPECT_TRUE(pn.host.open.empty());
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
  pn.meters.tap->store(dsp::tune::meter::kHeldClasses, float(1 << 4 | 1 << 7));  // E and G held
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::Fx<FakeHost> f{0.0, pn.host, pn.project, pn.state, 0.0, true};
  tune::tune_panel(f, u, pn.rect, pn.model, pn.meters.tap.get(), pn.panel);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_tune_panel.png").string(), px));
}

}  // namespace
