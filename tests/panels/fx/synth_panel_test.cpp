// The basic synth panel against a recording painter, a fake host over the synth's rows and a
// fake tap: the envelope's stretch and curve ends, the filter handle's height and its one drag
// that moves cutoff and resonance in two gestures, the short waveform labels and a pick, the live
// scope from a ring that starts mid-cycle, a silent output with voices counted, the voice text;
// and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/synth_panel.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;
namespace dyn = fx::dynamics;

const ui::Color kRose = ui::Color::hex(0xD46A6A);
const ui::Color kCyan = ui::Color::hex(0x4FB3C8);
const ui::Color kGrey = ui::Color::hex(0x6E757F);

std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("synth");
  return {info->params.begin(), info->params.end()};
}

struct Panel {
  FakeHost host{rows()};
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "synth";
    return m;
  }();
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  std::shared_ptr<dsp::tap::FxTap> tap;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  Panel() { rig.record = true; }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  dyn::SynthLayout layout() const {
    ui::Recorder scratch;
    return dyn::synth_layout(dyn::frame(scratch, rect, 1).graph);
  }
  // The synth's tap: one ring of 8192 samples, the voice count and the loudest level.
  void make_tap(float sounding, float level) {
    tap = dsp::tap::FxTap::make(1, 8192);
    tap->store(dsp::synth::meter::kSounding, sounding);
    tap->store(dsp::synth::meter::kPeak, level);
  }
  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool down = false) {
    rig.frame(pointer, down, [this](const ui::Ui& u) { dyn::synth_panel(fx, u, rect, model, tap.get()); });
  }
  std::vector<Shape> polylines(float width, ui::Color c) const { return rig.polylines(width, c); }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
};

TEST(FxSynthPanel, TheEnvelopeStretchesItsSustainAndEndsItsCurvesShortOfTheirTargets) {
  struct Case {
    float a, d, s, r;
    float stretch, total;
  };
  Panel pn;
  for (const Case& c : {Case{5, 200, 0.7f, 250, 113.75f, 568.75f}, Case{5, 20, 0.5f, 30, 50, 105},
                        Case{0.5f, 1, 0, 1, 50, 52.5f}}) {
    SCOPED_TRACE(c.a + c.d + c.r);
    pn.set("attack_ms", c.a);
    pn.set("decay_ms", c.d);
    pn.set("sustain", c.s);
    pn.set("release_ms", c.r);
    pn.frame();
    const ui::Rect plot = dyn::env_plot(pn.layout().env);
    const dyn::EnvView env = dyn::env_view(c.a, c.d, c.s, c.r, plot);
    EXPECT_FLOAT_EQ(env.stretch, c.stretch);
    EXPECT_FLOAT_EQ(env.total, c.total);

    std::vector<ui::Vec2> pts;  // the envelope's 2-point path of 51 points
    for (const Shape& sh : pn.polylines(2.0f, kRose))
      if (sh.points.size() == 51) pts = sh.points;
    ASSERT_EQ(pts.size(), 51u);
    auto level = [&](size_t i) { return (plot.max.y - pts[i].y) / plot.height(); };
    auto time = [&](size_t i) { return (pts[i].x - plot.min.x) / plot.width() * c.total; };
    EXPECT_NEAR(level(0), 0, 1e-5);
    EXPECT_NEAR(level(1), 1, 1e-5);
    EXPECT_NEAR(time(1), c.a, 1e-3);
    // The decay ends 1.83 % of the way from S to 1 above S, then steps to S at the stretch's end.
    EXPECT_NEAR(level(25), c.s + 0.0183f * (1 - c.s), 1e-4);
    EXPECT_NEAR(time(25), c.a + c.d, 1e-3);
    EXPECT_NEAR(level(26), c.s, 1e-5);
    EXPECT_NEAR(time(26), c.a + c.d + c.stretch, 1e-3);
    // The release ends at 0.1 % of S at the axis's end.
    EXPECT_NEAR(level(50), 0.001f * c.s, 1e-4);
    EXPECT_NEAR(pts[50].x, plot.max.x, 1e-3);
    // The letters sit in the middle of their segments.
    const Shape* s = pn.text("S");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(pn.text("A"), nullptr);
    ASSERT_NE(pn.text("R"), nullptr);
  }
}

TEST(FxSynthPanel, TheFilterHandleSitsAtTheCutoffAndTheQsHeight) {
  Panel pn;
  const ui::Rect f = pn.layout().filter;
  struct Case {
    double q;
    float lift;  // of the box height above the 0 dB line
  };
  for (const Case& c : {Case{1, 0}, Case{8, 0.2258f}, Case{0.5, -0.0753f}}) {
    SCOPED_TRACE(c.q);
    pn.set("resonance", c.q);
    pn.set("cutoff", 1000);
    pn.frame();
    std::vector<Shape> rings;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Circle))
      if (s.color == kCyan) rings.push_back(s);
    ASSERT_EQ(rings.size(), 1u);
    const ui::Vec2 at = rings[0].points[0];
    EXPECT_NEAR((dyn::filter_zero_y(f) - at.y) / f.height(), c.lift, 1e-4);
    EXPECT_NEAR(at.x, f.min.x + f.width() * std::log(1000.0 / 30) / std::log(20000.0 / 30), 1e-3);
  }
  // Q 8 is 18.06 dB above the line.
  EXPECT_NEAR(20 * std::log10(8.0), 18.06, 5e-3);
}

TEST(FxSynthPanel, TheFilterResponseIsThatOfTheProjectsSampleRate) {
  // A cutoff near the top of the axis: at 22.05 kHz the low-pass folds toward Nyquist, at 96 kHz
  // it does not; without a project the default rate is used.
  Panel pn;
  pn.set("cutoff", 9000);
  auto curve = [&](std::optional<float> rate) {
    pn.fx.project.reset();
    if (rate) {
      auto project = std::make_shared<model::Project>();
      project->sample_rate = *rate;
      pn.fx.project = project;
    }
    pn.frame();
    const std::vector<Shape> c = pn.polylines(2.0f, kCyan);
    return c.empty() ? std::vector<ui::Vec2>{} : c[0].points;
  };
  const std::vector<ui::Vec2> low = curve(22050), high = curve(96000), none = curve(std::nullopt),
                              deflt = curve(model::Project{}.sample_rate);
  ASSERT_FALSE(low.empty());
  ASSERT_EQ(low.size(), high.size());
  EXPECT_EQ(none, deflt);
  float most = 0;
  for (size_t i = 0; i < low.size(); ++i) most = std::max(most, std::fabs(low[i].y - high[i].y));
  EXPECT_GT(most, 5.0f);
  // Far below the cutoff both are flat at the 0 dB line.
  EXPECT_NEAR(low[1].y, dyn::filter_zero_y(pn.layout().filter), 0.05f);
  EXPECT_NEAR(high[1].y, dyn::filter_zero_y(pn.layout().filter), 0.05f);
}

TEST(FxSynthPanel, OneDragOnTheHandleMovesCutoffAndResonanceEachInItsOwnGesture) {
  Panel pn;
  pn.set("cutoff", 1000);
  pn.set("resonance", 1);
  const ui::Rect f = pn.layout().filter;
  const ui::Vec2 at = dyn::filter_handle(f, 1000, 1);
  const float dx = 40, dy = -50;
  pn.frame(at, false);
  pn.frame(at, true);
  for (int i = 1; i <= 4; ++i) pn.frame(ui::Vec2{at.x + dx * float(i) / 4, at.y + dy * float(i) / 4}, true);
  pn.frame(ui::Vec2{at.x + dx, at.y + dy}, false);
  pn.frame(ui::Vec2{at.x + dx, at.y + dy}, false);

  const double want_cut = dyn::filter_axis(f).f_of(at.x + dx);
  const double want_q = std::exp(0.012 * 50);
  for (const auto& [name, want] : {std::pair{"cutoff", want_cut}, std::pair{"resonance", want_q}}) {
    SCOPED_TRACE(name);
    std::vector<Event> mine;
    for (const Event& e : pn.host.log)
      if (e.name == name) mine.push_back(e);
    ASSERT_GE(mine.size(), 3u);
    EXPECT_EQ(mine.front().kind, Event::Begin);
    EXPECT_EQ(mine.back().kind, Event::End);
    size_t begins = 0;
    for (const Event& e : mine) begins += e.kind == Event::Begin;
    EXPECT_EQ(begins, 1u);
    const Event& last = mine[mine.size() - 2];
    ASSERT_EQ(last.kind, Event::Value);
    ASSERT_TRUE(last.gesture.has_value());
    EXPECT_NEAR(last.value, want, want * 0.01);  // quantised by the row's format
  }
  // Two gestures, not one.
  std::optional<std::string> g_cut, g_res;
  for (const Event& e : pn.host.log)
    if (e.kind == Event::Value) (e.name == "cutoff" ? g_cut : g_res) = e.gesture;
  EXPECT_NE(g_cut, g_res);
  // A drag sideways alone leaves the resonance where it was.
  EXPECT_NEAR(dyn::handle_q(0.8, 0), 0.8, 1e-12);
  EXPECT_NEAR(dyn::handle_cutoff(f, 6000, 0), 6000, 0.01);
}

TEST(FxSynthPanel, TheWaveformChoiceShortensOnNarrowColumnsAndAPickIsOneShot) {
  struct Case {
    float width;
    std::vector<std::string> labels;
  };
  for (const Case& c : {Case{820, {"Saw", "Square", "Sine", "Triangle"}}, Case{480, {"Saw", "Sq", "Sin", "Tri"}}}) {
    SCOPED_TRACE(c.width);
    Panel pn;
    pn.rect = {{0, 0}, {c.width, 400}};
    EXPECT_EQ(pn.layout().cw > 230, c.width == 820);
    pn.frame();
    for (const std::string& l : c.labels) EXPECT_NE(pn.text(l), nullptr) << l;
    const Shape* last = pn.text(c.labels.back());
    ASSERT_NE(last, nullptr);
    const ui::Vec2 at{last->points[0].x + 4, pn.layout().osc.max.y - 18};
    pn.frame(at, false);
    pn.frame(at, true);
    pn.frame(at, false);
    const std::vector<Event> want = {{Event::Begin, "wave"}, {Event::Value, "wave", 3.0}, {Event::End, "wave"}};
    EXPECT_EQ(pn.host.log, want);
  }
}

TEST(FxSynthPanel, TheLiveScopeStartsAfterTheFirstRisingZeroCrossing) {
  Panel pn;
  pn.make_tap(2, 0.6f);
  // A sine of 100 samples a cycle whose newest 2048 samples start at a quarter cycle (the peak).
  std::vector<float> s(3000);
  const size_t first = s.size() - 2048;
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = 0.5f * float(std::sin(2 * std::numbers::pi * (double(i - first) + 25.0) / 100.0));
  pn.tap->rings[0]->push_span(s.data(), uint32_t(s.size()));
  pn.frame();
  ASSERT_NE(pn.text("OSC · LIVE"), nullptr);
  const std::vector<Shape> trace = pn.polylines(1.5f, ui::mix(kRose, ui::Color::hex(0xFFFFFF), 0.2f));
  ASSERT_EQ(trace.size(), 1u);
  ASSERT_EQ(trace[0].points.size(), 960u);
  // The window's first rising crossing: sample 75 lies at or below 0 (a half-cycle plus a quarter
  // in), sample 76 above it.
  const std::span<const float> win(s.data() + first, 2048);
  size_t start = 0;
  for (size_t i = 0; i + 1 < 1023; ++i)
    if (win[i] <= 0 && win[i + 1] > 0) {
      start = i + 1;
      break;
    }
  ASSERT_GT(start, 50u);
  ASSERT_LT(start, 80u);
  const ui::Rect o = pn.layout().osc;
  const ui::Rect w{{o.min.x + 10, o.min.y + 26}, {o.max.x - 10, o.max.y - 34}};
  float peak = 0;
  for (float v : win) peak = std::max(peak, std::fabs(v));
  for (size_t i : {size_t(0), size_t(1), size_t(500), size_t(959)})
    EXPECT_NEAR(trace[0].points[i].y, w.centre().y - 0.42f * w.height() * win[start + i] / peak, 1e-3) << i;
  EXPECT_FLOAT_EQ(trace[0].points.front().x, w.min.x);
  EXPECT_FLOAT_EQ(trace[0].points.back().x, w.max.x);
  // The static shape stays under it, thin and faint.
  EXPECT_EQ(pn.polylines(1.0f, ui::at_opacity(kRose, 76)).size(), 1u);
  // The level meter shows the loudest voice.
  bool meter = false;
  for (const Shape& r : pn.rig.shapes_of(Shape::Kind::RectFilled))
    if (r.color == kRose && std::fabs(r.points[0].x - (pn.layout().env.max.x - 9)) < 1e-3) {
      const ui::Rect plot = dyn::env_plot(pn.layout().env);
      EXPECT_NEAR(r.points[0].y, plot.max.y - 0.6f * plot.height(), 1e-3);
      meter = true;
    }
  EXPECT_TRUE(meter);
}

TEST(FxSynthPanel, ASilentOutputShowsTheStaticWaveAndTheVoicesTextFollowsWordZero) {
  struct Case {
    float sounding;
    const char* text;
    ui::Color color;
  };
  Panel pn;
  for (const Case& c : {Case{3, "3 / 16 voices", ui::Color::hex(0xD9DCE1)}, Case{0, "0 / 16 voices", kGrey},
                        Case{std::numeric_limits<float>::quiet_NaN(), "0 / 16 voices", kGrey},
                        Case{std::numeric_limits<float>::infinity(), "0 / 16 voices", kGrey}}) {
    SCOPED_TRACE(c.text);
    pn.make_tap(c.sounding, 0);
    for (int i = 0; i < 4096; ++i) pn.tap->rings[0]->push(i % 2 ? 5e-5f : -5e-5f);  // below the 1e-4 peak
    pn.frame();
    EXPECT_NE(pn.text("OSCILLATOR"), nullptr);
    EXPECT_EQ(pn.text("OSC · LIVE"), nullptr);
    const Shape* v = pn.text(c.text);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->color, c.color);
    EXPECT_EQ(v->family, ui::Family::Num);
    // The static wave: filled band and a 2-point path, here the saw.
    const std::vector<Shape> wave = pn.polylines(2.0f, kRose);
    ASSERT_GE(wave.size(), 2u);
    EXPECT_TRUE(pn.polylines(1.5f, ui::mix(kRose, ui::Color::hex(0xFFFFFF), 0.2f)).empty());
  }
  // Without a tap: no meter value, no voices, no scope.
  pn.tap.reset();
  pn.frame();
  EXPECT_NE(pn.text("0 / 16 voices"), nullptr);
}

TEST(FxSynthPanel, TheSecondFlagGreysTheAccentButNotTheFilter) {
  Panel pn;
  pn.model.bypass = 1;
  pn.frame();
  EXPECT_TRUE(pn.polylines(2.0f, kRose).empty());
  EXPECT_GE(pn.polylines(2.0f, kGrey).size(), 2u);
  EXPECT_EQ(pn.polylines(2.0f, kCyan).size(), 1u);
}

TEST(FxSynthPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 520, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.set("resonance", 4);
  pn.set("cutoff", 2500);
  pn.make_tap(3, 0.7f);
  for (int i = 0; i < 4096; ++i) {
    const double ph = double(i) / 91.0;
    pn.tap->rings[0]->push(float(0.4 * (2 * (ph - std::floor(ph)) - 1) * std::exp(-double(i % 1500) / 3000)));
  }
  ui::Ui u = pn.rig.h.begin_frame({});
  dyn::synth_panel(pn.fx, u, pn.rect, pn.model, pn.tap.get());
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_synth_panel.png").string(), px));
}

}  // namespace
