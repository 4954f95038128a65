// The halftime panel against a recording painter, a fake host over the device's rows and a fake
// tap (and once the device's own tap): the map's grid and paths for each mode, reverse's
// extended map, the playhead and the input heard so far, the state line, the pattern cells and
// what a click on one sends, the mode toggles, the shortened-window caption with the window the
// device really plays, the knob row, the grey look, what a steady frame allocates; and one
// offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/vocal_rhythm/halftime.h"
#include "panels/fx/panel_list.h"
#include "panels/fx/vocal_rhythm/halftime_panel.h"
#include "panels/kitx/graph.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/null_painter.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace vr = fx::vocal_rhythm;
namespace meter = dsp::vocal_rhythm::halftime::meter;
using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Color;
using ui::Shape;

const Color kGold = Color::hex(0xE3A545);

std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("halftime");
  return {info->params.begin(), info->params.end()};
}

// The 820 x 480 panel: the view (12, 12) .. (630, 378), the side box from 638 and the knob row
// from 386 to 468.
const ui::Rect kView{{12, 12}, {630, 378}};
const ui::Rect kSide{{638, 12}, {808, 378}};

struct Panel {
  FakeHost host{rows()};
  model::Plugin model{.instance_id = "plugin", .device_id = "halftime"};
  fx::FxUi state;
  std::shared_ptr<dsp::tap::FxTap> tap;
  vr::HalftimePanel panel;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  double now = 0.0;
  bool live = true;
  Panel() { rig.record = true; }
  void set(const std::string& name, double v) {
    host.values[name] = v;
    model.params[name] = v;
  }
  void make_tap() {
    tap = dsp::tap::FxTap::make(2, 1024);
    tap->set_rates(48000, 120);
  }
  void words(float phase, float read, float window, float wet, float seconds = 2, float capped = 0) {
    tap->store(meter::kPhase, phase);
    tap->store(meter::kRead, read);
    tap->store(meter::kWindow, window);
    tap->store(meter::kWet, wet);
    tap->store(meter::kWindowLength, seconds);
    tap->store(meter::kCapped, capped);
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    rig.frame(at, down, [this](const ui::Ui& u) {
      fx::Fx<FakeHost> f{now, host, nullptr, state, 0.0, live};
      vr::halftime_panel(f, u, rect, model, tap.get(), panel);
    });
    now += 1.0 / 60.0;
  }
  void click(ui::Vec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  // The map's coordinates for the present parameters.
  vr::HtMap map() const {
    const vr::HtParams hp =
        vr::ht_params(host.model("mode"), host.model("length_beats"), host.model("slice_beats"), host.model("pattern"));
    const ui::Rect W = vr::ht_well(kView);
    return vr::ht_map({{W.min.x, W.min.y + 21}, W.max}, hp);
  }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The grid's columns: 1-point lines from the map's top to its bottom.
  size_t columns() const {
    const vr::HtMap m = map();
    size_t n = 0;
    for (const Shape& s : rig.shapes_of(Shape::Kind::Line))
      n += s.width == 1 && s.points[0].y == m.ytop && s.points[1].y == m.ybot &&
           (s.color == palette::kLine || s.color == palette::kGridMinor);
    return n;
  }
  std::vector<Shape> paths() const { return rig.polylines(2.2f, kGold); }
  // The bars of the input heard so far.
  size_t history() const {
    size_t n = 0;
    for (const Shape& s : rig.shapes_of(Shape::Kind::Line)) n += s.color == ui::at_opacity(palette::kTraceIn, 114);
    return n;
  }
  bool playhead() const {
    for (const Shape& s : rig.shapes_of(Shape::Kind::Line))
      if (s.color == ui::at_opacity(palette::kWhite, 153)) return true;
    return false;
  }
  // The pattern cells' fills, in cell order.
  std::vector<Shape> cells() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (s.radius == 2 && s.points[0].y == kView.max.y - 30) out.push_back(s);
    return out;
  }
};

TEST(FxHalftimePanel, EachModeDrawsItsGridAndItsPath) {
  {  // Halftime: four columns, one straight path from the start to half way.
    Panel pn;
    pn.frame();
    EXPECT_EQ(pn.columns(), 5u);
    const auto paths = pn.paths();
    ASSERT_EQ(paths.size(), 1u);
    const auto& pts = paths[0].points;
    ASSERT_EQ(pts.size(), vr::kPathPoints);
    const vr::HtMap m = pn.map();
    EXPECT_FLOAT_EQ(pts.front().x, m.xa);
    EXPECT_FLOAT_EQ(pts.front().y, m.y(0));
    EXPECT_FLOAT_EQ(pts.back().x, m.xb);
    EXPECT_FLOAT_EQ(pts.back().y, m.y(0.5));
    for (const ui::Vec2& v : pts) EXPECT_NEAR(v.y, m.y(0.5 * (v.x - m.xa) / (m.xb - m.xa)), 1e-3);
    EXPECT_NE(pn.text("HALFTIME \u00b7 HALF SPEED, AN OCTAVE DOWN"), nullptr);
    EXPECT_NE(pn.text("READS FROM"), nullptr);
  }
  {  // Stutter with a slice of 1/16 of a 4-beat window: 16 columns and a sawtooth of 16 teeth.
    Panel pn;
    pn.set("mode", 1);
    pn.set("slice_beats", 0.25);
    pn.frame();
    EXPECT_EQ(pn.columns(), 17u);
    size_t teeth = 0;
    for (const Shape& s : pn.paths()) {
      bool rising = false;
      for (size_t i = 1; i < s.points.size(); ++i) {
        const bool up = s.points[i].y < s.points[i - 1].y;  // the read position grows upwards
        teeth += up && !rising;
        rising = up;
      }
    }
    EXPECT_EQ(teeth, 16u);
  }
  {  // Reverse of half-window slices: each slice backwards, the map extended below the start.
    Panel pn;
    pn.set("mode", 2);
    pn.set("slice_beats", 2);
    pn.frame();
    EXPECT_EQ(pn.columns(), 3u);
    EXPECT_EQ(pn.paths().size(), 2u);  // broken where the second slice starts
  }
  {  // Tape stop: four columns, one path slowing to 0.4 of the window.
    Panel pn;
    pn.set("mode", 3);
    pn.frame();
    EXPECT_EQ(pn.columns(), 5u);
    ASSERT_EQ(pn.paths().size(), 1u);
    EXPECT_FLOAT_EQ(pn.paths()[0].points.back().y, pn.map().y(0.4));
  }
}

TEST(FxHalftimePanel, ReverseExtendsTheMapBelowTheStartByUpToHalfTheWindow) {
  struct Case {
    double mode, length, slice, lo;
  };
  for (const Case& c : {Case{2, 4, 2, -0.5}, Case{2, 2, 2, -0.5}, Case{2, 4, 1, -0.25}, Case{1, 4, 2, 0},
                        Case{0, 4, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.length << " " << c.slice);
    Panel pn;
    pn.set("mode", c.mode);
    pn.set("length_beats", c.length);
    pn.set("slice_beats", c.slice);
    pn.frame();
    const vr::HtMap m = pn.map();
    EXPECT_DOUBLE_EQ(m.lo, c.lo);
    // "start" stands at the read position 0: lo / (1 - lo) of the map's height above its bottom.
    const Shape* start = pn.text("start");
    ASSERT_NE(start, nullptr);
    const float y0 = m.ybot - float(-c.lo / (1 - c.lo)) * (m.ybot - m.ytop);
    EXPECT_NEAR(start->points[0].y + 4, y0, 4.0f);  // the label's top half a line above
    EXPECT_NE(pn.text("end"), nullptr);
    EXPECT_NE(pn.text("0"), nullptr);
    EXPECT_NE(pn.text(vr::beats_label(c.length)), nullptr);
  }
}

TEST(FxHalftimePanel, ThePlayheadTheHistoryAndTheStateLine) {
  struct Case {
    const char* what;
    bool live;
    float wet;
    const char* state;
    Color state_color;
  };
  for (const Case& c : {Case{"passing", true, 0, "PASSING THROUGH", palette::kTextFaint},
                        Case{"affecting", true, 0.5f, "AFFECTING NOW", kGold},
                        Case{"stopped", false, 0.5f, "STOPPED", palette::kTextFaint}}) {
    SCOPED_TRACE(c.what);
    Panel pn;
    pn.live = c.live;
    pn.make_tap();
    for (int i = 0; i < 1024; ++i) pn.tap->rings[0]->push(0.5f);
    pn.words(0.5f, 0.25f, 2, c.wet);  // half way through a 2 s window: 120 values at 120 a second
    pn.frame();
    const Shape* state = pn.text(c.state);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->color, c.state_color);
    EXPECT_EQ(pn.playhead(), c.live);
    EXPECT_EQ(pn.history(), c.live ? 120u : 0u);
    const auto cells = pn.cells();
    ASSERT_EQ(cells.size(), 8u);
    // Window 3 plays now: its cell lit and outlined in white while live only.
    EXPECT_EQ(cells[2].color, c.live ? ui::mix(palette::kControl, kGold, 0.75f) : ui::mix(palette::kControl, kGold, 0.38f));
    size_t white_outlines = 0;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Rect)) white_outlines += s.color == palette::kWhite && s.width == 1.5f;
    EXPECT_EQ(white_outlines, c.live ? 1u : 0u);
    // The playhead's dot: ringed in the accent where the effect reads while wet, else grey on the
    // dry path.
    const vr::HtMap m = pn.map();
    std::vector<Shape> dots;  // the filled circles on the map (the knobs have their own)
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::CircleFilled))
      if (s.points[0].y >= m.ytop && s.points[0].y <= m.ybot) dots.push_back(s);
    if (!c.live) {
      EXPECT_TRUE(dots.empty());
    } else if (c.wet > 0) {
      ASSERT_EQ(dots.size(), 1u);
      EXPECT_EQ(dots[0].color, palette::kWhite);
      EXPECT_EQ(dots[0].points[0], (ui::Vec2{m.x(0.5), m.y(0.25)}));
    } else {
      ASSERT_EQ(dots.size(), 1u);
      EXPECT_EQ(dots[0].color, palette::kTextDim);
      EXPECT_EQ(dots[0].points[0], (ui::Vec2{m.x(0.5), m.y(0.5)}));
    }
  }
  // The history is the newest values of ring 0, the loudest bar 0.22 of the map high.
  Panel pn;
  pn.make_tap();
  for (int i = 0; i < 1024; ++i) pn.tap->rings[0]->push(i == 1023 ? 1.0f : 0.01f);
  pn.words(0.25f, 0, 0, 0, 4);
  pn.frame();
  EXPECT_EQ(pn.history(), 120u);
  const vr::HtMap m = pn.map();
  float tallest = 0;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Line))
    if (s.color == ui::at_opacity(palette::kTraceIn, 114)) tallest = std::max(tallest, s.points[0].y - s.points[1].y);
  EXPECT_FLOAT_EQ(tallest, 0.22f * (m.ybot - m.ytop));
}

TEST(FxHalftimePanel, APatternCellFlipsItsWindowsBit) {
  const struct {
    double pattern;
    int cell;
    double sent;
  } cases[] = {{255, 0, 254}, {254, 0, 255}, {255, 7, 127}, {0, 3, 8}, {136, 7, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " cell " << c.cell);
    Panel pn;
    pn.set("pattern", c.pattern);
    pn.click(vr::ht_cell(kView, c.cell).centre());
    EXPECT_EQ(pn.host.log, (std::vector<Event>{{Event::Begin, "pattern"},
                                               {Event::Value, "pattern", c.sent},
                                               {Event::End, "pattern"}}));
  }
  // A set cell that is not playing is the control colour 0.38 of the way to the accent; a clear
  // one the control colour.
  Panel pn;
  pn.set("pattern", 1);
  pn.frame();
  const auto cells = pn.cells();
  ASSERT_EQ(cells.size(), 8u);
  EXPECT_EQ(cells[0].color, (Color{112, 91, 58, 255}));
  EXPECT_EQ(cells[1].color, palette::kControl);
  EXPECT_EQ(cells[0].points[0], (ui::Vec2{12 + 64, 348}));
  EXPECT_FLOAT_EQ(cells[1].points[0].x - cells[0].points[0].x, (618 - 64) / 8.0f);
  EXPECT_EQ(pn.text("PATTERN")->color, palette::kTextFaint);
}

TEST(FxHalftimePanel, TheModeTogglesSendTheModeAndFillTheSideBox) {
  {  // STUTTER: {"mode": 1}; the mode already on sends nothing.
    Panel pn;
    pn.click(vr::ht_mode_toggle(kSide, 1).centre());
    pn.click(vr::ht_mode_toggle(kSide, 1).centre());
    EXPECT_EQ(pn.host.log, (std::vector<Event>{{Event::Begin, "mode"}, {Event::Value, "mode", 1}, {Event::End, "mode"}}));
  }
  // The toggles' height for side boxes of several heights.
  const struct {
    float height, toggle;
  } heights[] = {{366, 44}, {204, 37}, {100, 20}, {162, 26.5f}};
  for (const auto& h : heights) {
    const ui::Rect S{{0, 0}, {170, h.height}};
    EXPECT_FLOAT_EQ(vr::ht_mode_height(S), h.toggle) << h.height;
    EXPECT_FLOAT_EQ(vr::ht_mode_toggle(S, 2).min.y, 22 + 2 * (h.toggle + 6)) << h.height;
  }
  Panel pn;
  pn.set("mode", 2);
  pn.frame();
  size_t toggles = 0;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
    if (s.radius == 3 && s.points[0].x == kSide.min.x + 8 && s.points[1].x == kSide.max.x - 8) {
      EXPECT_FLOAT_EQ(s.points[1].y - s.points[0].y, 44) << toggles;
      EXPECT_FLOAT_EQ(s.points[0].y, 34 + 50 * float(toggles));
      ++toggles;
    }
  EXPECT_EQ(toggles, 4u);
  // Below them the window and the slice, whose knob is live in reverse.
  EXPECT_NE(pn.text("1 bar"), nullptr);
  EXPECT_NE(pn.text("SLICE"), nullptr);
  EXPECT_NE(pn.text("1/16"), nullptr);
  EXPECT_EQ(pn.text("\u2014"), nullptr);
  // In halftime the speed reads HALF and the slice knob stands inert.
  Panel ht;
  ht.frame();
  EXPECT_NE(ht.text("SPEED"), nullptr);
  EXPECT_NE(ht.text("HALF"), nullptr);
  ASSERT_NE(ht.text("\u2014"), nullptr);
  // A narrow panel has no room below the toggles for them.
  Panel nw;
  nw.rect = {{0, 0}, {480, 300}};
  nw.frame();
  EXPECT_EQ(nw.text("SPEED"), nullptr);
  EXPECT_EQ(nw.text("PASSING THROUGH"), nullptr);
}

TEST(FxHalftimePanel, TheShortenedWindowCaptionNamesTheWindowTheDevicePlays) {
  // The device itself asked for 8 beats at 60 BPM (8 s): it plays 0.45 of its history.
  struct Case {
    float rate;
    const char* text;
  };
  for (const Case& c : {Case{48000, "WINDOW CAPPED AT 4.9 S"}, Case{44100, "WINDOW CAPPED AT 5.3 S"}}) {
    SCOPED_TRACE(c.rate);
    auto dev = dsp::create("halftime");
    dev->prepare(256, c.rate);
    dev->set_params({{"length_beats", 8.0}});
    std::vector<float> l(256, 0.1f), r(256, 0.1f);
    dsp::ProcessCtx ctx;
    ctx.tempo = 60;
    ctx.sample_rate = c.rate;
    ctx.playing = true;
    dev->process(l.data(), r.data(), 256, ctx);
    Panel pn;
    pn.tap = dev->tap();
    pn.frame();
    const Shape* t = pn.text(c.text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color, palette::kReduction);
    // Right-aligned at (W.x1 - 8, W.y0 + 10): laid out there again, it lands where it was drawn.
    ui::Recorder again(&pn.rig.h.fonts());
    const ui::Rect at = widgets::caps(again, {630 - 8, 12 + 10}, ui::Anchor::right_center(), c.text, palette::kReduction);
    EXPECT_EQ(t->points[0], at.min);
    // The caption stands where the key would: the key gives way, the title stays.
    EXPECT_EQ(pn.text("READS FROM"), nullptr);
    EXPECT_NE(pn.text("HALFTIME \u00b7 HALF SPEED, AN OCTAVE DOWN"), nullptr);
  }
  // Without the capped word, no caption.
  Panel pn;
  pn.make_tap();
  pn.words(0, 0, 0, 0, 4.9f, 0);
  pn.frame();
  EXPECT_EQ(pn.text("WINDOW CAPPED AT 4.9 S"), nullptr);
  EXPECT_NE(pn.text("READS FROM"), nullptr);
}

TEST(FxHalftimePanel, TheKnobRowMovesItsParameters) {
  const float yk = 386 + 8 + 20;
  const float first = 12 + 0.26f * 796, step = 0.74f * 796 / 4;
  {  // ON is a switch.
    Panel pn;
    pn.click({62, yk});
    EXPECT_EQ(pn.host.log,
              (std::vector<Event>{{Event::Begin, "active"}, {Event::Value, "active", 0}, {Event::End, "active"}}));
  }
  {  // WINDOW steps up the listed lengths: two steps from a bar is two bars.
    Panel pn;
    Rig::drag({first + 0.5f * step, yk + 2}, -44, false, [&](std::optional<ui::Vec2> at, bool down, bool) { pn.frame(at, down); });
    ASSERT_GE(pn.host.log.size(), 3u);
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, "length_beats"}));
    EXPECT_EQ(pn.host.log.back(), (Event{Event::End, "length_beats"}));
    EXPECT_EQ(pn.host.values["length_beats"], 8.0);
  }
  {  // SLICE is inert in halftime, a step knob in stutter; SMOOTH a plain knob.
    Panel pn;
    const ui::Vec2 slice{first + 1.5f * step, yk + 2};
    Rig::drag(slice, -44, false, [&](std::optional<ui::Vec2> at, bool down, bool) { pn.frame(at, down); });
    EXPECT_TRUE(pn.host.log.empty());
    pn.set("mode", 1);
    Rig::drag(slice, -44, false, [&](std::optional<ui::Vec2> at, bool down, bool) { pn.frame(at, down); });
    EXPECT_EQ(pn.host.values["slice_beats"], 0.5);
    pn.host.log.clear();
    Rig::drag({first + 3.5f * step, yk + 2}, -60, false, [&](std::optional<ui::Vec2> at, bool down, bool) { pn.frame(at, down); });
    ASSERT_GE(pn.host.log.size(), 3u);
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, "smooth_ms"}));
    EXPECT_GT(pn.host.values["smooth_ms"], 4);
  }
  Panel pn;
  pn.frame();
  EXPECT_NE(pn.text("ON THE BEAT \u00b7 NO LATENCY"), nullptr);
}

TEST(FxHalftimePanel, TheGreyLookAndTheListedPanel) {
  Panel pn;
  pn.model.bypass = 1;
  pn.set("pattern", 255);
  pn.frame();
  EXPECT_TRUE(pn.paths().empty());
  EXPECT_EQ(pn.rig.polylines(2.2f, palette::kTextFaint).size(), 1u);
  EXPECT_EQ(pn.cells()[0].color, ui::mix(palette::kControl, palette::kTextFaint, 0.38f));
  EXPECT_TRUE(fx::has_panel("halftime"));
}

// The input history reuses the scratch and the path the panel's fixed points: once grown, a
// frame of the map's marks allocates nothing of its own (its labels and head are text, laid out
// anew each frame like every panel's).
TEST(FxHalftimePanel, ASteadyFrameOfTheMapAllocatesNothing) {
  Panel pn;
  pn.make_tap();
  for (int i = 0; i < 1024; ++i) pn.tap->rings[0]->push(0.3f + 0.2f * float(std::sin(i * 0.1)));
  pn.words(0.9f, 0.4f, 3, 1, 8);
  testing_host::NullPainter p(&pn.rig.h.fonts());
  const vr::HtParams hp = vr::ht_params(0, 4, 0.25, 255);  // the map() of the default parameters
  uint64_t counts[3] = {};
  for (uint64_t& count : counts) {
    pn.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      const vr::HtNow now = vr::ht_now(pn.tap.get());
      testing_support::AllocCounter c;
      vr::ScratchLease s(u, vr::scratch_id(u, "ht_scr", "plugin"));
      vr::hist_into(*pn.tap->rings[0], vr::ht_history_count(now, pn.tap->hist_rate()), s->first);
      vr::ht_map_plot(p, pn.map(), hp, now, true, s->first, kGold, pn.panel.path);
      count = c.allocations();
    });
    for (int i = 0; i < 2; ++i) pn.tap->rings[0]->push(0.5f);
  }
  EXPECT_EQ(vr::ht_history_count(vr::ht_now(pn.tap.get()), 120), 864u);
  // Only the toolkit's dashes of the dry path allocate their pieces, as they do for every caller.
  testing_support::AllocCounter c;
  const ui::Vec2 dry[] = {{0, 100}, {500, 0}};
  kitx::dashed(p, dry, kitx::Stroke{1, palette::kTextFaint}, 4, 4);
  const uint64_t dashes = c.allocations();
  EXPECT_EQ(counts[1], dashes);
  EXPECT_EQ(counts[2], dashes);
}

TEST(FxHalftimePanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 520, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.set("mode", 1);
  pn.set("slice_beats", 0.5);
  pn.set("pattern", 0b10101111);
  pn.make_tap();
  for (int i = 0; i < 1024; ++i) pn.tap->rings[0]->push(i % 60 < 8 ? 0.8f : 0.05f + 0.03f * float(i % 7));
  pn.words(0.62f, 0.12f, 2, 1, 2);
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::Fx<FakeHost> f{0.0, pn.host, nullptr, pn.state, 0.0, true};
  vr::halftime_panel(f, u, pn.rect, pn.model, pn.tap.get(), pn.panel);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_halftime_panel.png").string(), px));
}

}  // namespace
