// The stereo imager panel against a recording painter, a fake host over the device's rows and a
// fake tap: its layout, the scope's dots (mono, one-sided, silent, paired by age across rings of
// different sizes and counts), the smoothed peak, the correlation and width read-outs, the width
// gauge, the bass-mono bar, the second flag, what a frame allocates; and one offscreen frame
// kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/imager_panel.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;
namespace dyn = fx::dynamics;

const ui::Color kCyan = ui::Color::hex(0x4FB3C8);
const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kText = ui::Color::hex(0xD9DCE1);
const ui::Color kRed = ui::Color::hex(0xE05545);
const ui::Color kGreen = ui::Color::hex(0x4CB87C);
const ui::Color kAmber = ui::Color::hex(0xE3A545);

std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("imager");
  return {info->params.begin(), info->params.end()};
}

dyn::ImagerLayout layout(ui::Rect r) {
  ui::Recorder scratch;
  return dyn::imager_layout(dyn::frame(scratch, r, 1));
}

struct Panel {
  FakeHost host{rows()};
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "imager";
    return m;
  }();
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  std::shared_ptr<dsp::tap::FxTap> tap;
  dyn::ImagerPanel panel;
  Rig rig;
  ui::Rect rect{{0, 0}, {820, 480}};
  explicit Panel(ui::Vec2 size = {1700, 700}) : rig(size) { rig.record = true; }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // A tap of the device's layout (two rings of 8192) with the meter words.
  void make_tap(float correlation, float side_db, uint32_t left_cap = 8192, uint32_t right_cap = 8192) {
    const uint32_t caps[] = {left_cap, right_cap};
    tap = dsp::tap::FxTap::make(caps);
    tap->store(0, correlation);
    tap->store(1, side_db);
  }
  void push(float l, float r) {
    tap->rings[0]->push(l);
    tap->rings[1]->push(r);
  }
  void frame() {
    fx.now += 1.0 / 60;
    rig.frame(std::nullopt, false,
              [this](const ui::Ui& u) { dyn::imager_panel(fx, u, rect, model, tap.get(), panel.scope); });
  }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The dots' mesh (the only mesh of 6144 corners), or null.
  const Shape* dots() const {
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Mesh && s.points.size() == 4 * 1536) return &s;
    return nullptr;
  }
  ui::Vec2 dot(const Shape& mesh, size_t i) const {
    return {(mesh.points[4 * i].x + mesh.points[4 * i + 2].x) / 2, (mesh.points[4 * i].y + mesh.points[4 * i + 2].y) / 2};
  }
};

TEST(FxImagerPanel, LayoutOfTheScopeTheMeterColumnTheGaugeAndTheKnobs) {
  const dyn::ImagerLayout l = layout({{0, 0}, {820, 480}});
  EXPECT_EQ(l.scope, (ui::Rect{{12, 12}, {374, 374}}));
  EXPECT_EQ(l.centre, (ui::Vec2{193, 193}));
  EXPECT_FLOAT_EQ(l.r, 165);
  EXPECT_EQ(l.meters, (ui::Rect{{382, 12}, {808, 374}}));
  EXPECT_FLOAT_EQ(l.ml, 396);
  EXPECT_FLOAT_EQ(l.mr, 794);
  EXPECT_EQ(l.gauge, (ui::Vec2{595, 344}));
  EXPECT_FLOAT_EQ(l.g, 199);
  // Three knobs 104 points apart, centred on the strip (12 .. 808).
  EXPECT_FLOAT_EQ(l.knob, 44);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(l.knobs[size_t(k)], (ui::Vec2{306.0f + 104.0f * float(k), 414}));
  // A wide, low panel: the scope is as wide as the graph is high; the gauge keeps radius 10 at least.
  const dyn::ImagerLayout w = layout({{0, 0}, {1600, 300}});
  EXPECT_FLOAT_EQ(w.scope.width(), w.scope.height());
  EXPECT_GE(w.g, 10.0f);
  EXPECT_FLOAT_EQ(w.gauge.y, std::max(w.meters.max.y - 30, w.meters.min.y + 104));
}

TEST(FxImagerPanel, WithoutATapOrLiveFlagTheScopeIsEmptyAndTheReadoutsRest) {
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    Panel pn;
    if (c == 1) {  // a tap with signal, but the live flag clear
      pn.make_tap(-0.5f, -6.0f);
      for (int i = 0; i < 2000; ++i) pn.push(0.5f, -0.5f);
      pn.fx.live = false;
    }
    pn.frame();
    EXPECT_EQ(pn.dots(), nullptr);
    const Shape* corr = pn.text("\xE2\x80\x94");
    ASSERT_NE(corr, nullptr);
    EXPECT_EQ(corr->color, kText);
    EXPECT_NE(pn.text("100 %"), nullptr);
    // The bipolar bar's fill has no width: it sits at the centre.
    const float mid = (396.0f + 794.0f) / 2;
    bool bar = false;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
      if (s.points[0].y == 12 + 25 && (s.color == kGreen || s.color == kRed)) {
        bar = true;
        EXPECT_FLOAT_EQ(s.points[0].x, mid);
        EXPECT_FLOAT_EQ(s.points[1].x, mid);
      }
    EXPECT_TRUE(bar);
    EXPECT_EQ(pn.panel.scope.peak, 0.0f);  // the peak is not touched while the scope is hidden
  }
}

TEST(FxImagerPanel, DotsLieWhereTheSignalPutsThem) {
  struct Case {
    const char* what;
    float l, r;
  };
  for (const Case& c : {Case{"mono", 0.4f, 0.4f}, Case{"left only", 0.4f, 0.0f}, Case{"silence", 0.0f, 0.0f},
                        Case{"out of phase", 0.3f, -0.3f}}) {
    SCOPED_TRACE(c.what);
    Panel pn;
    pn.make_tap(0, -120);
    for (int i = 0; i < 3000; ++i) {
      const float s = float(std::sin(i * 0.01));
      pn.push(c.l * s, c.r * s);
    }
    pn.frame();
    const Shape* m = pn.dots();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->indices.size(), 6u * 1536);
    float far = 0;
    for (size_t i = 0; i < 1536; ++i) {
      const ui::Vec2 d = pn.dot(*m, i);
      ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y)) << i;
      const float dx = d.x - 193, dy = d.y - 193;
      far = std::max(far, std::hypot(dx, dy));
      if (c.l == c.r) {
        EXPECT_NEAR(dx, 0, 1e-3) << i;  // on the vertical axis
      }
      if (c.r == 0) {
        EXPECT_NEAR(dx, dy, 1e-3) << i;  // on the diagonal through "L" (up and left)
      }
      if (c.l == -c.r) {
        EXPECT_NEAR(dy, 0, 1e-3) << i;  // on the horizontal axis
      }
    }
    if (c.l == 0) {
      EXPECT_EQ(far, 0.0f);
    } else {
      // The peak scales the loudest one-sided dot to 1 / 1.5 of the radius; a mono or
      // out-of-phase pair, whose two channels add, reaches √2 times as far.
      const float expect = 165.0f / 1.5f * (c.r == 0 ? 1.0f : 1.41421356f);
      EXPECT_NEAR(far, expect, 0.5f);
    }
    // Oldest faintest, newest most opaque, in the panel colour.
    EXPECT_EQ(m->colors.front(), ui::at_opacity(kCyan, 38));
    EXPECT_EQ(m->colors.back(), ui::at_opacity(kCyan, 191));
    // The left-only dots point at the "L" label.
    if (c.r == 0 && c.l > 0) {
      const Shape* l = pn.text("L");
      ASSERT_NE(l, nullptr);
      EXPECT_LT(l->points[0].x, 193);
      EXPECT_LT(l->points[0].y, 193);
    }
  }
}

TEST(FxImagerPanel, ThePeakRisesAtOnceAndFallsByAFifthOfATwentiethAFrame) {
  Panel pn;
  pn.make_tap(0, -120);
  for (int i = 0; i < 1536; ++i) pn.push(0.5f, 0.25f);
  pn.frame();
  EXPECT_FLOAT_EQ(pn.panel.scope.peak, 0.5f);
  for (int i = 0; i < 1536; ++i) pn.push(0.0f, 0.0f);
  pn.frame();
  EXPECT_FLOAT_EQ(pn.panel.scope.peak, 0.475f);
  pn.frame();
  EXPECT_FLOAT_EQ(pn.panel.scope.peak, 0.475f * 0.95f);
  for (int i = 0; i < 10; ++i) pn.push(-0.9f, 0.0f);
  pn.frame();
  EXPECT_FLOAT_EQ(pn.panel.scope.peak, 0.9f);
  // Silence for long: the scale stays finite at the 0.001 floor.
  for (int i = 0; i < 2000; ++i) pn.push(0.0f, 0.0f);
  for (int f = 0; f < 400; ++f) pn.frame();
  EXPECT_LT(pn.panel.scope.peak, 1e-6f);
  ASSERT_NE(pn.dots(), nullptr);
  EXPECT_EQ(pn.dot(*pn.dots(), 1535), (ui::Vec2{193, 193}));
}

// The rings are read with one count each: both end at the smaller written count (the writer may
// stand between its left and right push), and a ring that holds fewer values reads zeros in
// front, never another ring's or an overwritten place.
TEST(FxImagerPanel, TheScopePairsSamplesByAgeAcrossRingsOfDifferentSizes) {
  struct Case {
    uint32_t left_cap, right_cap;
    int written, extra_left;
  };
  for (const Case& c : {Case{8192, 8192, 5000, 1}, Case{1024, 8192, 5000, 0}, Case{8192, 2048, 5000, 3},
                        Case{8192, 8192, 100, 0}}) {
    SCOPED_TRACE(testing::Message() << c.left_cap << " " << c.right_cap << " " << c.written << " " << c.extra_left);
    Panel pn;
    pn.make_tap(0.9f, -120, c.left_cap, c.right_cap);
    for (int i = 0; i < c.written; ++i) {
      const float v = 0.001f * float(i % 700 + 1);
      pn.push(v, v);
    }
    for (int i = 0; i < c.extra_left; ++i) pn.tap->rings[0]->push(0.7f);  // right not yet pushed
    pn.frame();
    const std::vector<float>& l = pn.panel.scope.left;
    const std::vector<float>& r = pn.panel.scope.right;
    ASSERT_EQ(l.size(), 1536u);
    ASSERT_EQ(r.size(), 1536u);
    const size_t held_l = std::min<size_t>({1536, size_t(c.left_cap), size_t(c.written)});
    const size_t held_r = std::min<size_t>({1536, size_t(c.right_cap), size_t(c.written)});
    for (size_t i = 0; i < 1536; ++i) {
      const size_t age = 1535 - i;  // 0 for the newest common sample
      const float v = age < size_t(c.written) ? 0.001f * float((c.written - 1 - int(age)) % 700 + 1) : 0.0f;
      EXPECT_EQ(l[i], age < held_l ? v : 0.0f) << i;
      EXPECT_EQ(r[i], age < held_r ? v : 0.0f) << i;
    }
  }
}

TEST(FxImagerPanel, CorrelationAndWidthReadouts) {
  struct Case {
    float corr, side;
    double width;
    const char* corr_text;
    ui::Color corr_color, bar;
    const char* width_text;
  };
  for (const Case& c : {Case{0.85f, -120, 1, "+0.85", kText, kGreen, "100 %"},
                        Case{-0.3f, -6, 1, "-0.30", kRed, kRed, "side -6.0 dB vs mid"},
                        Case{0.0f, -90, 1.37, "+0.00", kText, kGreen, "137 %"},
                        Case{-0.0f, -89.96f, 0, "+0.00", kText, kGreen, "side -90.0 dB vs mid"},
                        Case{1.0f, 3.26f, 2, "+1.00", kText, kGreen, "side +3.3 dB vs mid"}}) {
    SCOPED_TRACE(c.corr_text);
    Panel pn;
    pn.set("width", c.width);
    pn.make_tap(c.corr, c.side);
    for (int i = 0; i < 100; ++i) pn.push(0.1f, 0.05f);
    pn.frame();
    const Shape* t = pn.text(c.corr_text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color, c.corr_color);
    EXPECT_EQ(t->family, ui::Family::Num);
    EXPECT_EQ(t->size, 10.0f);
    const Shape* w = pn.text(c.width_text);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->color, ui::Color::hex(0x9AA0A9));
    // The bar runs from the centre toward the correlation.
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
      if (s.points[0].y == 12 + 25 && (s.color == kGreen || s.color == kRed)) {
        EXPECT_EQ(s.color, c.bar);
        EXPECT_NEAR(s.points[1].x - s.points[0].x, std::fabs(c.corr) * (398.0f / 2 - 1), 1e-3);
      }
  }
}

TEST(FxImagerPanel, TheWidthGaugeDrawsALineAWedgeOrTheHalfDisc) {
  struct Case {
    double width;
    float half_angle;  // degrees; 0 for the vertical line
  };
  for (const Case& c : {Case{0, 0}, Case{0.01, 0}, Case{1, 45}, Case{2, 90}, Case{3, 90}}) {
    SCOPED_TRACE(c.width);
    Panel pn;
    pn.set("width", c.width);
    pn.frame();
    const std::vector<Shape> edges = pn.rig.polylines(1.5f, kCyan);
    bool line = false;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Line))
      line |= s.width == 2.0f && s.color == kCyan && s.points[0] == (ui::Vec2{595, 344}) &&
              s.points[1] == (ui::Vec2{595, 145});
    if (c.half_angle == 0) {
      EXPECT_TRUE(line);
      EXPECT_TRUE(edges.empty());
      continue;
    }
    EXPECT_FALSE(line);
    ASSERT_EQ(edges.size(), 1u);
    const Shape& e = edges[0];
    ASSERT_EQ(e.points.size(), 42u);
    EXPECT_TRUE(e.closed);
    EXPECT_EQ(e.points[0], (ui::Vec2{595, 344}));
    const float a = c.half_angle * float(M_PI) / 180;
    EXPECT_NEAR(e.points[1].x, 595 - 199 * std::sin(a), 1e-3);
    EXPECT_NEAR(e.points[1].y, 344 - 199 * std::cos(a), 1e-3);
    EXPECT_NEAR(e.points[41].x, 595 + 199 * std::sin(a), 1e-3);
    EXPECT_NEAR(e.points[21].y, 344 - 199, 1e-3);  // the middle point straight up
    // The wedge's fill: one fan of 40 triangles at opacity 56.
    bool fan = false;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Mesh))
      fan |= s.points.size() == 42 && s.indices.size() == 120 && s.colors[0] == ui::at_opacity(kCyan, 56);
    EXPECT_TRUE(fan);
  }
}

TEST(FxImagerPanel, TheBassMonoBarSpansTwentyHertzToTwentyKilohertz) {
  struct Case {
    double hz;
    const char* label;
  };
  for (const Case& c : {Case{0, nullptr}, Case{19.99, nullptr}, Case{20, "MONO BELOW 20.0 HZ"},
                        Case{400, "MONO BELOW 400 HZ"}, Case{120, "MONO BELOW 120 HZ"}}) {
    SCOPED_TRACE(c.hz);
    Panel pn;
    pn.set("mono_below", c.hz);
    pn.frame();
    const Shape* off = pn.text("BASS MONO OFF");
    const Shape* fill = nullptr;
    for (const Shape& s : pn.rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.color == kAmber && s.points[0] == (ui::Vec2{396, 374 - 20})) fill = &s;
    if (!c.label) {
      ASSERT_NE(off, nullptr);
      EXPECT_EQ(off->color, kGrey);
      EXPECT_EQ(fill, nullptr);
      EXPECT_NE(pn.text("off"), nullptr);  // the knob's value text
      continue;
    }
    EXPECT_EQ(off, nullptr);
    ASSERT_NE(fill, nullptr);
    const float xb = 396 + 398 * float(std::log(c.hz / 20) / std::log(1000.0));
    EXPECT_NEAR(fill->points[1].x, xb, 1e-3);
    if (c.hz == 400) {
      EXPECT_NEAR((fill->points[1].x - 396) / 398, 0.434, 5e-4);
    }
    const Shape* label = pn.text(c.label);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color, kAmber);
    EXPECT_NEAR(label->points[0].x, xb + 6, 1e-3);
  }
}

TEST(FxImagerPanel, TheSecondFlagGreysTheAccentButNotTheBassMonoKnob) {
  Panel pn;
  pn.model.bypass = 1;
  pn.make_tap(0.5f, -120);
  for (int i = 0; i < 2000; ++i) pn.push(0.3f, 0.1f);
  pn.frame();
  ASSERT_NE(pn.dots(), nullptr);
  EXPECT_EQ(pn.dots()->colors.back(), ui::at_opacity(kGrey, 191));
  EXPECT_TRUE(pn.rig.polylines(1.5f, kCyan).empty());
  EXPECT_EQ(pn.rig.polylines(1.5f, kGrey).size(), 1u);  // the wedge's edge
}

TEST(FxImagerPanel, AFrameReusesTheDotsAndAllocatesTheSameAtAnySize) {
  Panel pn;
  pn.make_tap(0.3f, -10);
  auto count = [&](ui::Rect r) {
    pn.rect = r;
    for (int i = 0; i < 800; ++i) pn.push(0.2f * float(std::sin(i * 0.1)), 0.1f);
    pn.frame();  // the recorder's own lists grow to this frame's shapes
    const ui::MeshVertex* before = pn.panel.scope.vertices.data();
    for (int i = 0; i < 800; ++i) pn.push(0.2f * float(std::sin(i * 0.1)), 0.1f);
    testing_support::AllocCounter c;
    pn.frame();
    const uint64_t n = c.allocations();
    EXPECT_EQ(pn.panel.scope.vertices.data(), before);
    return n;
  };
  const uint64_t small = count({{0, 0}, {820, 480}});
  EXPECT_EQ(count({{0, 0}, {1600, 600}}), small);
}

TEST(FxImagerPanel, AFrameRendersOffscreen) {
  Panel pn({820, 480});
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 820, 480, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.set("width", 1.4);
  pn.set("mono_below", 120);
  pn.make_tap(0.62f, -4.5f);
  for (int i = 0; i < 4000; ++i) {
    const double t = i / 48000.0;
    const float m = 0.5f * float(std::sin(2 * M_PI * 220 * t)), s = 0.25f * float(std::sin(2 * M_PI * 331 * t));
    pn.push(m + s, m - s);
  }
  pn.rig.record = false;
  for (int i = 0; i < 2; ++i) pn.frame();
  ui::Ui u = pn.rig.h.begin_frame({});
  dyn::imager_panel(pn.fx, u, pn.rect, pn.model, pn.tap.get(), pn.panel.scope);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_imager_panel.png").string(), px));
  size_t cyan = 0;
  for (size_t i = 0; i + 3 < px.rgba.size(); i += 4)
    cyan += px.rgba[i] == 0x4F && px.rgba[i + 1] == 0xB3 && px.rgba[i + 2] == 0xC8;
  EXPECT_GT(cyan, 200u);  // the knobs' arcs and the wedge's edge
}

}  // namespace
