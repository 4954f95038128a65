// The resonance suppressor's panel against a recording painter, a fake host over the device's
// rows and a fake tap (and once the device's own tap): the focus handles, the shading and the
// depth limit in their places, the view without a tap, the cut curve from the last whole frame
// (held once the audio stops, sinking before the first frame), the depth scale, the head's titles,
// what a drag of a handle sends (also with the edges crossed), the side box's cut now and its
// bar, the knob row and the latency at three rates, the grey look, what a steady frame allocates;
// and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/vocal_rhythm/resonance.h"
#include "panels/fx/panel_list.h"
#include "panels/fx/vocal_rhythm/resonance_panel.h"
#include "panels/kitx/graph.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/cursor.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/null_painter.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace vr = fx::vocal_rhythm;
namespace meter = dsp::vocal_rhythm::resonance::meter;
using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Color;
using ui::Shape;

const Color kRed = Color::hex(0xE06A4A);
const Color kGold = Color::hex(0xE3A545);

std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("resonance");
  return {info->params.begin(), info->params.end()};
}

// The 820 x 480 panel: the view (12, 12) .. (630, 378) with its plot from 33, the side box from
// 638, the knob row from 386 to 468.
const ui::Rect kView{{12, 12}, {630, 378}};
const ui::Rect kSide{{638, 12}, {808, 378}};

struct Panel {
  FakeHost host{rows()};
  model::Plugin model{.instance_id = "plugin", .device_id = "resonance"};
  std::shared_ptr<model::Project> project = std::make_shared<model::Project>();
  fx::FxUi state;
  fx::FxMeters meters;
  vr::ResonancePanel panel;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  double now = 0.0;
  bool live = true;
  std::map<std::string, ui::Rect, std::less<>> exposed;
  ui::Cursor cursor = ui::Cursor::Default;
  Panel() { rig.record = true; }
  void set(const std::string& name, double v) {
    host.values[name] = v;
    model.params[name] = v;
  }
  void make_tap() {
    meters.tap = dsp::tap::FxTap::make(3, 8192);
    meters.tap->set_rates(48000, 48000.0f / 256);
    meters.tap->store(meter::kNyquist, 24000);
  }
  // One reduction frame of 128 bands: `cut` dB in bands [from, to), 0 elsewhere; the active flag set.
  void cut_frame(float cut, size_t from, size_t to) {
    std::vector<float> f(vr::kCutBands, 0.0f);
    for (size_t i = from; i < to; ++i) f[i] = cut;
    meters.tap->rings[2]->push_span(f.data(), uint32_t(f.size()));
    meters.tap->store(meter::kRunning, 1);
    meters.tap->store(meter::kLargest, cut);
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(
        at, down,
        [this](const ui::Ui& u) {
          ui::Ui e = u;
          exposed.clear();
          e.set_exposer([](void* to, std::string_view name, ui::Rect r) {
            (*static_cast<std::map<std::string, ui::Rect, std::less<>>*>(to))[std::string(name)] = r;
          }, &exposed);
          fx::Fx<FakeHost> f{now, host, project, state, 0.0, live};
          vr::resonance_panel(f, e, rect, model, meters, panel);
          cursor = ui::wanted_cursor();
        },
        false, shift);
    now += 1.0 / 60.0;
  }
  void frames(int k) {
    for (int i = 0; i < k; ++i) frame();
  }
  // A drag as a user makes it, after the pointer rested away for half a second.
  void drag(ui::Vec2 from, float dx, float dy) {
    for (int i = 0; i < 30; ++i) frame(ui::Vec2{1, 470});
    frame(from);
    frame(from, true);
    for (int i = 1; i <= 4; ++i) frame(ui::Vec2{from.x + dx * float(i) / 4, from.y + dy * float(i) / 4}, true);
    frame(ui::Vec2{from.x + dx, from.y + dy});
    frame(ui::Vec2{from.x + dx, from.y + dy});
  }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The focus handles: vertical lines over the plot's full height, in drawing order.
  std::vector<Shape> handles(Color c, float width) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::Line))
      if (s.color == c && s.width == width && s.points[0].y == 33 && s.points[1].y == 378) out.push_back(s);
    return out;
  }
  std::vector<Shape> shades() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (s.color == ui::at_opacity(palette::kShade, 0x5A)) out.push_back(s);
    return out;
  }
  // The depth limit's dashes.
  std::vector<Shape> depth_line() const { return rig.polylines(1, ui::at_opacity(kRed, 0x99)); }
  // The cut curve: the 128-point line in the accent.
  std::vector<Shape> curves() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.polylines(1.6f, kRed))
      if (s.points.size() == vr::kCutBands) out.push_back(s);
    return out;
  }
  // The cut bar's accent part in the side box.
  bool bar_lit() const {
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (s.color == kRed && s.points[0].y == kSide.max.y - 30) return true;
    return false;
  }
};

TEST(FxResonancePanel, TheHandlesShadingDepthLimitAndKnobsStandInTheirPlaces) {
  Panel pn;
  pn.make_tap();
  pn.frame();
  const auto h = pn.handles(kGold, 1.2f);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_NEAR(h[0].points[0].x, 218.0f, 0.05f);
  EXPECT_NEAR(h[1].points[0].x, 610.0f, 0.05f);
  ASSERT_NE(pn.text("LOW 200 HZ"), nullptr);
  EXPECT_EQ(pn.text("LOW 200 HZ")->color, kGold);
  EXPECT_NE(pn.text("HIGH 16.0 KHZ"), nullptr);
  const auto sh = pn.shades();
  ASSERT_EQ(sh.size(), 2u);
  EXPECT_EQ(sh[0].points[0], (ui::Vec2{12, 33}));
  EXPECT_NEAR(sh[0].points[1].x, 218.0f, 0.05f);
  EXPECT_NEAR(sh[1].points[0].x, 610.0f, 0.05f);
  EXPECT_EQ(sh[1].points[1], (ui::Vec2{630, 378}));
  const auto depth = pn.depth_line();
  ASSERT_FALSE(depth.empty());
  for (const Shape& s : depth) EXPECT_NEAR(s.points[0].y, 148.9f, 0.05f);
  EXPECT_NEAR(depth.front().points[0].x, 218.0f, 0.05f);
  EXPECT_NE(pn.text("-6.0 dB"), nullptr);
  for (const auto& [name, x] : std::vector<std::pair<const char*, float>>{{"sharpness", 368}, {"selectivity", 448},
                                                                          {"attack_ms", 528}, {"release_ms", 608},
                                                                          {"mix", 688}, {"output_db", 768}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(pn.exposed.count(name));
    EXPECT_NEAR(pn.exposed[name].centre().x, x, 0.05f);
    EXPECT_FLOAT_EQ(pn.exposed[name].centre().y, 416);
  }
  EXPECT_EQ(pn.exposed["stereo"].min, (ui::Vec2{22, 404}));
  EXPECT_EQ(pn.exposed["stereo"].max, (ui::Vec2{242, 426}));
  EXPECT_EQ(pn.exposed["delta"].min, (ui::Vec2{250, 404}));
  EXPECT_EQ(pn.exposed["delta"].max, (ui::Vec2{320, 426}));
  for (const char* t : {"STEREO", "M/S", "MID", "SIDE", "DELTA", "DEPTH", "6.0 dB", "CUTTING NOW",
                        "SPECTRUM \u00b7 WHAT IS CUT", "IN", "OUT", "CUT"})
    EXPECT_NE(pn.text(t), nullptr) << t;
  EXPECT_TRUE(fx::has_panel("resonance"));
}

TEST(FxResonancePanel, WithoutATapTheViewShowsItsGridShadingHandlesAndHeadOnly) {
  Panel pn;
  pn.frame();
  EXPECT_EQ(pn.handles(kGold, 1.2f).size(), 2u);
  EXPECT_EQ(pn.shades().size(), 2u);
  EXPECT_TRUE(pn.depth_line().empty());
  EXPECT_TRUE(pn.curves().empty());
  EXPECT_TRUE(pn.rig.shapes_of(Shape::Kind::Mesh).empty());  // no spectra, no cut fill
  EXPECT_EQ(pn.text("-6.0 dB"), nullptr);
  ASSERT_NE(pn.text("0.0 dB"), nullptr);
  EXPECT_EQ(pn.text("0.0 dB")->color, palette::kTextDim);
  EXPECT_FALSE(pn.bar_lit());
  EXPECT_NE(pn.text("SPECTRUM \u00b7 WHAT IS CUT"), nullptr);
}

TEST(FxResonancePanel, TheCutCurveFollowsTheLastWholeFrameAndKeepsItWhenTheAudioStops) {
  Panel pn;
  pn.make_tap();
  pn.cut_frame(6, 40, 60);
  pn.frames(90);  // 1.5 s with no new frame: the curve rises to the frame and stays there
  const auto c = pn.curves();
  ASSERT_EQ(c.size(), 1u);
  const float p = 0.42f * 345 / 7.5f;
  for (size_t i = 0; i < vr::kCutBands; ++i) {
    SCOPED_TRACE(i);
    const float want = 33 + (i >= 40 && i < 60 ? 6 * p : 0);
    EXPECT_NEAR(c[0].points[i].y, want, 1e-3);
    EXPECT_NEAR(c[0].points[i].x, vr::res_axis(kView).x_of(vr::res_band_hz(i, 24000)), 1e-3);
  }
  // The fill up to the top edge, the cut now and its bar.
  ASSERT_NE(pn.text("-6.0 dB"), nullptr);  // the depth label, and the cut now in the side box
  size_t sixes = 0;
  for (const std::string& t : pn.rig.texts()) sixes += t == "-6.0 dB";
  EXPECT_EQ(sixes, 2u);
  EXPECT_TRUE(pn.bar_lit());
  // Steady from frame to frame.
  const auto before = c[0].points;
  pn.frame();
  EXPECT_EQ(pn.curves().at(0).points, before);
  // A partial frame's values are not read: with 64 values of a next frame written, the curve
  // still shows the last whole one.
  std::vector<float> half(64, 12.0f);
  pn.meters.tap->rings[2]->push_span(half.data(), 64);
  pn.frame();
  EXPECT_EQ(pn.curves().at(0).points, before);
}

TEST(FxResonancePanel, BeforeTheFirstFrameTheCurveSinksAndDisappears) {
  Panel pn;
  pn.make_tap();
  pn.cut_frame(6, 0, 128);
  pn.frames(90);
  ASSERT_EQ(pn.curves().size(), 1u);
  // The device says it has written no frame (a new instance behind the same panel): 30 dB/s down.
  pn.meters.tap->store(meter::kRunning, 0);
  pn.frames(6);
  const auto c = pn.curves();
  ASSERT_EQ(c.size(), 1u);
  const float p = 0.42f * 345 / 7.5f;
  EXPECT_NEAR(c[0].points[64].y, 33 + (6 - 6 * 0.5f) * p, 0.05f);
  EXPECT_EQ(pn.text("0.0 dB") != nullptr, true);  // cut now reads 0 meanwhile
  pn.frames(7);
  EXPECT_TRUE(pn.curves().empty());
  // Not live: the same.
  Panel nl;
  nl.make_tap();
  nl.cut_frame(6, 0, 128);
  nl.frames(90);
  nl.live = false;
  nl.frames(13);
  EXPECT_TRUE(nl.curves().empty());
}

TEST(FxResonancePanel, TheDisplayedCutRisesAndFalls) {
  struct Case {
    float shown, next;
    bool framed;
    float dt, want;
  };
  // Rising by min(40 dt, 1) of the gap; falling at 30 dB/s and not below the frame's value; with
  // no frame down to 0, a negative value back toward 0 by the rise's share.
  for (const Case& c : {Case{0, 6, true, 0.01f, 2.4f}, Case{0, 6, true, 0.1f, 6}, Case{6, 0, true, 0.1f, 3},
                        Case{6, 5.8f, true, 0.1f, 5.8f}, Case{1, 0, false, 0.1f, 0}, Case{4, 0, false, 0.05f, 2.5f},
                        Case{-2, 0, false, 0.01f, -1.2f}, Case{3, NAN, true, 0.1f, 0}}) {
    SCOPED_TRACE(testing::Message() << c.shown << " -> " << c.next);
    float d[vr::kCutBands];
    float f[vr::kCutBands];
    std::fill(std::begin(d), std::end(d), c.shown);
    std::fill(std::begin(f), std::end(f), c.next);
    vr::res_cut_step(d, c.framed ? std::span<const float>(f) : std::span<const float>{}, c.dt);
    EXPECT_NEAR(d[7], c.want, 1e-5);
  }
  EXPECT_EQ(vr::res_frame_start(0), 128u);
  EXPECT_EQ(vr::res_frame_start(128 * 5), 128u);
  EXPECT_EQ(vr::res_frame_start(128 * 5 + 64), 64u);
}

TEST(FxResonancePanel, TheDepthScaleKeepsSixDecibelsAndTheHeadShowsDelta) {
  struct Case {
    double depth;
    float y;
  };
  const float p6 = 0.42f * 345 / 7.5f;
  for (const Case& c : {Case{3, 33 + 3 * p6}, Case{0, 33}, Case{12, 33 + 12 * 0.42f * 345 / 15}, Case{6, 148.9f}}) {
    SCOPED_TRACE(c.depth);
    Panel pn;
    pn.make_tap();
    pn.set("depth_db", c.depth);
    pn.frame();
    const auto d = pn.depth_line();
    ASSERT_FALSE(d.empty());
    EXPECT_NEAR(d[0].points[0].y, c.y, 0.05f);
  }
  EXPECT_FLOAT_EQ(vr::res_scale({{0, 33}, {10, 378}}, 3), p6);
  {
    Panel pn;
    pn.set("delta", 1);
    pn.frame();
    EXPECT_NE(pn.text("SPECTRUM \u00b7 LISTENING TO WHAT IS REMOVED"), nullptr);
  }
  Panel nw;
  nw.rect = {{0, 0}, {480, 300}};
  nw.set("delta", 1);
  nw.frame();
  EXPECT_EQ(nw.text("SPECTRUM \u00b7 LISTENING TO WHAT IS REMOVED"), nullptr);
  EXPECT_NE(nw.text("DELTA"), nullptr);
}

TEST(FxResonancePanel, DraggingAHandleIsOneGestureAlongTheAxis) {
  {  // LOW 62 points right: 400 Hz.
    Panel pn;
    pn.frame();
    const ui::Vec2 at = pn.exposed["focus.low_hz"].centre();
    EXPECT_NEAR(at.x, 218.0f, 0.05f);
    pn.frame(at);
    EXPECT_EQ(pn.cursor, ui::Cursor::ResizeH);
    EXPECT_EQ(pn.handles(palette::kWhite, 2).size(), 1u);
    pn.drag(at, 62, 0);
    ASSERT_GE(pn.host.log.size(), 3u);
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, "low_hz"}));
    EXPECT_EQ(pn.host.log.back(), (Event{Event::End, "low_hz"}));
    EXPECT_NEAR(pn.host.values["low_hz"], 400, 1);
  }
  {  // HIGH far right: held to 20 kHz.
    Panel pn;
    pn.frame();
    pn.drag(pn.exposed["focus.high_hz"].centre(), 300, 0);
    EXPECT_DOUBLE_EQ(pn.host.values["high_hz"], 20000);
  }
  {  // Crossed edges: each handle stands at its own value, the shading between the two, and a
     // drag of LOW moves on from LOW's value without a jump.
    Panel pn;
    pn.set("low_hz", 8000);
    pn.set("high_hz", 1000);
    pn.frame();
    const kitx::FreqAxis axis = vr::res_axis(kView);
    const auto h = pn.handles(kGold, 1.2f);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].points[0].x, axis.x_of(8000), 1e-3);  // LOW first
    EXPECT_NEAR(h[1].points[0].x, axis.x_of(1000), 1e-3);
    const Shape* low = pn.text("LOW 8.00 KHZ");
    ASSERT_NE(low, nullptr);
    EXPECT_GT(low->points[0].x, axis.x_of(8000));
    const Shape* high = pn.text("HIGH 1.00 KHZ");
    ASSERT_NE(high, nullptr);
    EXPECT_LT(high->points[0].x, axis.x_of(1000));
    const auto sh = pn.shades();
    ASSERT_EQ(sh.size(), 2u);
    EXPECT_NEAR(sh[0].points[1].x, axis.x_of(1000), 1e-3);
    EXPECT_NEAR(sh[1].points[0].x, axis.x_of(8000), 1e-3);
    pn.drag(pn.exposed["focus.low_hz"].centre(), 20, 0);
    ASSERT_GE(pn.host.log.size(), 3u);
    for (const Event& e : pn.host.log) {
      EXPECT_EQ(e.name, "low_hz");
      if (e.kind == Event::Value) EXPECT_GT(e.value, 8000);  // from LOW's own place, not HIGH's
    }
    EXPECT_NEAR(pn.host.values["low_hz"], axis.f_of(axis.x_of(8000) + 20), 100);
  }
}

TEST(FxResonancePanel, TheSideBoxAndTheKnobRow) {
  {  // DEPTH is the large knob.
    Panel pn;
    pn.frame();
    pn.drag(pn.exposed["depth_db"].centre(), 0, -60);
    ASSERT_GE(pn.host.log.size(), 3u);
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, "depth_db"}));
    EXPECT_GT(pn.host.values["depth_db"], 6);
  }
  {  // M/S: the pair ("stereo", 1) one-shot; DELTA a switch.
    Panel pn;
    pn.frame();
    for (const char* id : {"stereo.1", "delta"}) {
      const ui::Vec2 at = pn.exposed[id].centre();
      for (int i = 0; i < 30; ++i) pn.frame(ui::Vec2{1, 470});
      pn.frame(at);
      pn.frame(at, true);
      pn.frame(at);
    }
    EXPECT_EQ(pn.host.log, (std::vector<Event>{{Event::Begin, "stereo"},
                                               {Event::Value, "stereo", 1},
                                               {Event::End, "stereo"},
                                               {Event::Begin, "delta"},
                                               {Event::Value, "delta", 1},
                                               {Event::End, "delta"}}));
  }
  for (const char* name : {"sharpness", "selectivity", "attack_ms", "release_ms", "output_db"}) {
    SCOPED_TRACE(name);
    Panel pn;
    pn.frame();
    const double before = pn.host.values[name];
    pn.drag(pn.exposed[name].centre(), 0, -60);
    ASSERT_GE(pn.host.log.size(), 3u);
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, name}));
    EXPECT_EQ(pn.host.log.back(), (Event{Event::End, name}));
    EXPECT_GT(pn.host.values[name], before);
  }
  // The latency of one analysis frame at the project's rate.
  for (const auto& [rate, text] : std::vector<std::pair<double, const char*>>{
           {48000, "LATENCY 21 MS \u00b7 COMPENSATED"},
           {44100, "LATENCY 23 MS \u00b7 COMPENSATED"},
           {96000, "LATENCY 21 MS \u00b7 COMPENSATED"},
           {192000, "LATENCY 11 MS \u00b7 COMPENSATED"}}) {
    SCOPED_TRACE(rate);
    Panel pn;
    pn.project->sample_rate = rate;
    pn.frame();
    EXPECT_NE(pn.text(text), nullptr);
  }
  // The cut now in the side box: its text and the bar's share of the depth.
  Panel pn;
  pn.make_tap();
  pn.cut_frame(3, 10, 20);
  pn.frame();
  ASSERT_NE(pn.text("-3.0 dB"), nullptr);
  EXPECT_EQ(pn.text("-3.0 dB")->color, kRed);
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled)) {
    if (s.color == kRed && s.points[0].y == kSide.max.y - 30) EXPECT_FLOAT_EQ(s.points[1].x - s.points[0].x, 0.5f * (170 - 24));
  }
  EXPECT_EQ(vr::res_cut_text(0.04f), "0.0 dB");
  EXPECT_EQ(vr::res_cut_text(0.05f), "-0.1 dB");  // 0.05 as a float is a hair above 0.05
}

TEST(FxResonancePanel, TheGreyLook) {
  Panel pn;
  pn.model.bypass = 1;
  pn.make_tap();
  pn.cut_frame(6, 0, 128);
  pn.frames(30);
  EXPECT_TRUE(pn.curves().empty());
  EXPECT_TRUE(pn.handles(kGold, 1.2f).empty());
  EXPECT_EQ(pn.handles(palette::kTextFaint, 1.2f).size(), 2u);
  size_t grey = 0;
  for (const Shape& s : pn.rig.polylines(1.6f, palette::kTextFaint)) grey += s.points.size() == vr::kCutBands;
  EXPECT_EQ(grey, 1u);
}

// The device's own tap: a steady 3 kHz whistle over noise is cut, and the panel shows the cut in
// the bands around 3 kHz, with the cut now in the side box.
TEST(FxResonancePanel, TheDevicesOwnTapDrivesThePanel) {
  auto dev = dsp::create("resonance");
  dev->prepare(512, 48000);
  dev->set_params({{"depth_db", 9.0}});
  std::vector<float> l(512), r(512);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
  dsp::ProcessCtx ctx;
  ctx.sample_rate = 48000;
  for (int b = 0; b < 200; ++b) {
    for (size_t i = 0; i < l.size(); ++i)
      l[i] = r[i] = 0.3f * float(std::sin(2 * M_PI * 3000 * double(b * 512 + int(i)) / 48000)) + noise(rng);
    dev->process(l.data(), r.data(), 512, ctx);
  }
  Panel pn;
  pn.set("depth_db", 9);
  pn.meters.tap = dev->tap();
  pn.frames(60);
  const auto c = pn.curves();
  ASSERT_EQ(c.size(), 1u);
  const kitx::FreqAxis axis = vr::res_axis(kView);
  float deepest = 33, at = 0;
  for (const ui::Vec2& v : c[0].points)
    if (v.y > deepest) {
      deepest = v.y;
      at = v.x;
    }
  EXPECT_GT(deepest, 33 + 2 * 0.42f * 345 / 11.25f);  // more than 2 dB
  EXPECT_NEAR(axis.f_of(at), 3000, 600);
  // The cut now beside the depth label, both in the accent.
  size_t cuts = 0;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Text)) cuts += s.text[0] == '-' && s.text.ends_with(" dB");
  EXPECT_EQ(cuts, 2u);
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Text))
    EXPECT_FALSE(s.text == "0.0 dB" && s.points[0].y < kSide.max.y) << "the side box reads no cut";
  EXPECT_TRUE(pn.bar_lit());
  // The spectra: the input's fill and line, the output's line.
  EXPECT_EQ(pn.rig.polylines(1.0f, ui::at_opacity(palette::kTraceIn, 0x99)).size(), 1u);
  EXPECT_EQ(pn.rig.polylines(1.4f, ui::at_opacity(palette::kRight, 0xF2)).size(), 1u);
}

// Once grown, the scratch, the curve's points and its fill's base are reused: a frame of the cut
// display allocates nothing (its depth label is text, laid out anew each frame like every
// panel's).
TEST(FxResonancePanel, ASteadyFrameOfTheCutDisplayAllocatesNothing) {
  Panel pn;
  pn.make_tap();
  pn.cut_frame(5, 30, 70);
  testing_host::NullPainter p(&pn.rig.h.fonts());
  const kitx::FreqAxis axis = vr::res_axis(kView);
  uint64_t counts[3] = {};
  for (uint64_t& count : counts) {
    pn.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      testing_support::AllocCounter c;
      vr::ScratchLease s(u, vr::scratch_id(u, "res_scr", "plugin"));
      vr::res_cut(p, axis, *pn.meters.tap, true, 6, 1.0f / 60, *s, pn.panel, kRed);
      count = c.allocations();
    });
    pn.cut_frame(6, 30, 70);
  }
  EXPECT_EQ(counts[1], 0u);
  EXPECT_EQ(counts[2], 0u);
}

TEST(FxResonancePanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 520, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.set("low_hz", 300);
  pn.set("high_hz", 9000);
  pn.set("depth_db", 8);
  pn.make_tap();
  // Noise with two whistles in, the whistles pulled down out.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
  int t = 0;
  auto feed = [&](int n) {
    for (int k = 0; k < n; ++k, ++t) {
      const float z = noise(rng);
      const float w = 0.3f * float(std::sin(t * 2 * M_PI * 2500 / 48000)) + 0.2f * float(std::sin(t * 2 * M_PI * 5200 / 48000));
      pn.meters.tap->rings[0]->push(z + w);
      pn.meters.tap->rings[1]->push(z + 0.3f * w);
    }
  };
  feed(8192);
  std::vector<float> f(vr::kCutBands, 0.0f);
  for (size_t i = 0; i < f.size(); ++i) {
    const double hz = vr::res_band_hz(i, 24000);
    f[i] = float(7 * std::exp(-std::pow(std::log2(hz / 2500) / 0.12, 2)) + 5 * std::exp(-std::pow(std::log2(hz / 5200) / 0.1, 2)));
  }
  for (int k = 0; k < 4; ++k) pn.meters.tap->rings[2]->push_span(f.data(), uint32_t(f.size()));
  pn.meters.tap->store(meter::kRunning, 1);
  pn.meters.tap->store(meter::kLargest, 7);
  pn.rig.record = false;
  for (int i = 0; i < 40; ++i) {
    feed(800);
    pn.frame();
  }
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::Fx<FakeHost> fx{pn.now, pn.host, pn.project, pn.state, 0.0, true};
  vr::resonance_panel(fx, u, pn.rect, pn.model, pn.meters, pn.panel);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_resonance_panel.png").string(), px));
}

}  // namespace
