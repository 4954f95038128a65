// The clipper panel against a recording painter, a fake host over the clipper's rows and fake
// taps: the drawn curve against the clipping law and its cache, the ceiling drag, the smoothed
// level and its operating point, the bar, the history's floor, the knobs' texts, the delta
// toggle and the oversampling note; and one offscreen frame of the panel kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/classic/clipper_panel.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

const ui::Color kAccent = ui::Color::hex(0x9A7BD8);
const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kRed = ui::Color::hex(0xE06A4A);
const float kNan = std::numeric_limits<float>::quiet_NaN();

std::vector<dsp::ParamSpec> clip_rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("clipper");
  return {info->params.begin(), info->params.end()};
}

struct Clip {
  FakeHost host{clip_rows()};
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "clipper";
    return m;
  }();
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  fx::FxMeters meters;
  float input_level = 0.0f;  // the panel's smoothed input level
  Rig rig{{1300, 676}};
  ui::Rect rect{{0, 0}, {1200, 600}};
  Clip() { rig.record = true; }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // A three-ring tap with its two meter words.
  void tap(float gr, float peak, float out_level = 0.0f) {
    meters.tap = dsp::tap::FxTap::make(3, 1024);
    for (int i = 0; i < 300; ++i) meters.tap->rings[1]->push(out_level);
    meters.tap->store(0, gr);
    meters.tap->store(1, peak);
  }
  // The area under the bar, the curve box and its plot, as the panel lays them out.
  ui::Rect area() const {
    ui::Recorder scratch;
    const fx::classic::PanelFrame pf = fx::classic::panel_layout(scratch, rect, 0);
    return fx::classic::gr_bar(scratch, pf.hero.middle, "", false, std::nullopt, 0, 12);
  }
  fx::classic::CurveBox box() const { return fx::classic::curve_box(area()); }

  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(at, down, [this](const ui::Ui& u) { fx::classic::clipper_panel(fx, u, rect, model, meters, input_level); }, false,
              shift);
  }
  void drag(ui::Vec2 from, float dy, bool shift = false) {
    Rig::drag(from, dy, shift, [this](std::optional<ui::Vec2> at, bool down, bool sh) { frame(at, down, sh); });
  }

  std::vector<Shape> of(Shape::Kind k) const { return rig.shapes_of(k); }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The 161-point curve: the only 2-point-wide polyline.
  std::vector<ui::Vec2> curve() const {
    for (const Shape& s : of(Shape::Kind::Polyline))
      if (s.width == 2.0f && s.points.size() == 161) return s.points;
    return {};
  }
  // The white dots of radius 4 (the operating point).
  std::vector<Shape> dots() const {
    std::vector<Shape> out;
    for (const Shape& s : of(Shape::Kind::CircleFilled))
      if (s.radius == 4.0f && s.color == ui::Color::hex(0xFFFFFF)) out.push_back(s);
    return out;
  }
};

TEST(FxClipperPanel, TheCurveFollowsTheClippingLaw) {
  // Ceiling -1 dB and shape 0.3 (the defaults): a tanh knee from 0.624 into 0.891.
  const float c = std::pow(10.0f, -1.0f / 20.0f);
  EXPECT_NEAR(fx::classic::clip_out(1.0f, c, 0.3f), 0.8610f, 5e-5);
  EXPECT_NEAR(fx::classic::clip_out(2.0f, c, 0.3f), 0.8912f, 5e-5);
  EXPECT_FLOAT_EQ(fx::classic::clip_out(0.5f, c, 0.3f), 0.5f);

  struct Case {
    double ceiling_db, shape;
  };
  for (const Case& k : {Case{-1, 0.3}, Case{-1, 0}, Case{-6, 1}}) {
    Clip cl;
    cl.set("ceiling_db", k.ceiling_db);
    cl.set("shape", k.shape);
    cl.frame();
    const fx::classic::AmpPlot plot = cl.box().plot;
    const std::vector<ui::Vec2> pts = cl.curve();
    ASSERT_EQ(pts.size(), 161u);
    const float ceil = std::pow(10.0f, float(k.ceiling_db) / 20.0f);
    auto out_at = [&](size_t i) { return (plot.r.max.y - pts[i].y) / plot.r.height() * 2; };
    for (size_t i = 0; i <= 160; ++i) {
      const float a = 2.0f * float(i) / 160.0f;
      EXPECT_NEAR(pts[i].x, plot.x(a), 1e-3);
      if (k.shape == 0) {
        EXPECT_NEAR(out_at(i), std::min(a, ceil), 1e-5) << i;  // the diagonal, then flat
      } else if (k.shape == 1 && i > 0) {
        EXPECT_LT(out_at(i), a) << i;  // bends from 0 on
      }
      EXPECT_LE(out_at(i), ceil + 1e-5f) << i;
    }
    if (k.shape == 0.3) {
      EXPECT_NEAR(out_at(80), 0.8610f, 1e-4);
      EXPECT_NEAR(out_at(160), 0.8912f, 1e-4);
    }
  }
}

TEST(FxClipperPanel, GridDiagonalFillAndColours) {
  Clip cl;
  cl.frame();
  const fx::classic::AmpPlot plot = cl.box().plot;
  std::vector<Shape> grid;
  for (const Shape& s : cl.of(Shape::Kind::Line))
    if (s.points[0] == (ui::Vec2{plot.x(0), plot.y(0.5f)}) || s.points[0] == (ui::Vec2{plot.x(1), plot.y(0)}) ||
        s.points[0] == (ui::Vec2{plot.x(0), plot.y(0)}))
      grid.push_back(s);
  ASSERT_EQ(grid.size(), 3u);
  EXPECT_EQ(grid[0].color, ui::Color::hex(0x1A1C20));  // the horizontal line at 0.5
  EXPECT_EQ(grid[1].color, ui::Color::hex(0x25282D));  // the vertical line at 1
  EXPECT_EQ(grid[2].color, ui::Color::hex(0x3A3E45));  // the unity diagonal
  EXPECT_EQ(grid[2].points[1], (ui::Vec2{plot.x(2), plot.y(2)}));
  bool curve_drawn = false;
  for (const Shape& s : cl.of(Shape::Kind::Polyline)) curve_drawn |= s.width == 2.0f && s.color == kAccent;
  EXPECT_TRUE(curve_drawn);
  EXPECT_FALSE(cl.of(Shape::Kind::Mesh).empty());  // the gradient under the curve
  cl.model.bypass = 1;
  cl.frame();
  for (const Shape& s : cl.of(Shape::Kind::Polyline))
    if (s.width == 2.0f && s.points.size() == 161) {
      EXPECT_EQ(s.color, kGrey);
    }
}

TEST(FxClipperPanel, TheSameKeyReusesTheCachedCurve) {
  Clip cl;
  cl.frame();
  const uint64_t built = fx::classic::CLIP_CURVE.builds;
  cl.tap(2.0f, 1.2f);  // a new operating point is not a new key
  cl.frame();
  cl.frame();
  EXPECT_EQ(fx::classic::CLIP_CURVE.builds, built);
  cl.set("shape", 0.5);
  cl.frame();
  EXPECT_EQ(fx::classic::CLIP_CURVE.builds, built + 1);
  cl.set("ceiling_db", -3);
  cl.frame();
  EXPECT_EQ(fx::classic::CLIP_CURVE.builds, built + 2);
  cl.rect = {{0, 0}, {1000, 600}};
  cl.frame();
  EXPECT_EQ(fx::classic::CLIP_CURVE.builds, built + 3);
  cl.frame();
  EXPECT_EQ(fx::classic::CLIP_CURVE.builds, built + 3);
}

TEST(FxClipperPanel, TheCeilingDragMovesTheLinearCeilingAndStopsAt0063) {
  struct Case {
    const char* what;
    float dy;  // in plot heights, downward
    bool shift;
    double want;
  };
  // From 0 dB (amplitude 1, the plot's middle): a quarter of the plot down is 0.5 of amplitude
  // (-6.02 dB), a sixteenth of it while fine (0.875, -1.16 dB). The pointer moves in whole points
  // and the value keeps one decimal, hence the tolerance.
  for (const Case& c : {Case{"down", 0.25f, false, -6.02}, Case{"fine", 0.25f, true, -1.16},
                        Case{"up", -0.25f, false, 0.0}, Case{"far below", 2.0f, false, -24.0}}) {
    Clip cl;
    cl.set("ceiling_db", 0);
    const fx::classic::AmpPlot plot = cl.box().plot;
    cl.drag({plot.r.centre().x, std::round(plot.y(1))}, std::round(c.dy * plot.r.height()), c.shift);
    EXPECT_NEAR(cl.host.model("ceiling_db"), c.want, c.want == -24 || c.want == 0 ? 1e-9 : 0.1) << c.what;
    EXPECT_NEAR(cl.host.model("ceiling_db") * 10, std::round(cl.host.model("ceiling_db") * 10), 1e-9) << c.what;
    ASSERT_FALSE(cl.host.log.empty()) << c.what;
    EXPECT_EQ(cl.host.log.front().kind, testing_host::Event::Begin);
    EXPECT_EQ(cl.host.log.back().kind, testing_host::Event::End);
  }
  EXPECT_NEAR(fx::classic::ceiling_drag(0, 1000, false, 100), 20 * std::log10(0.063), 1e-9);
  // The line sits at the ceiling, dashed, with its value; it thickens under the pointer.
  Clip cl;
  cl.frame();
  const fx::classic::AmpPlot plot = cl.box().plot;
  const float yc = plot.y(std::pow(10.0f, -1.0f / 20.0f));
  auto dashes = [&](float width) {
    int n = 0;
    for (const Shape& s : cl.rig.rec.shapes())
      n += (s.kind == Shape::Kind::Line || s.kind == Shape::Kind::Polyline) && s.width == width &&
           s.points.front().y == yc && s.points.back().y == yc;
    return n;
  };
  EXPECT_GT(dashes(1.0f), 10);
  ASSERT_NE(cl.text("ceiling -1.0 dB"), nullptr);
  EXPECT_EQ(cl.text("ceiling -1.0 dB")->color, kAccent);
  cl.frame(ui::Vec2{plot.r.centre().x, yc + 3});
  cl.frame(ui::Vec2{plot.r.centre().x, yc + 3});
  EXPECT_GT(dashes(1.5f), 10);
  EXPECT_EQ(dashes(1.0f), 0);
}

TEST(FxClipperPanel, TheSmoothedLevelRisesAtOnceAndFalls12PercentAFrame) {
  Clip cl;
  EXPECT_EQ(cl.input_level, 0.0f);
  cl.tap(0, 1.0f);
  cl.frame();
  EXPECT_EQ(cl.input_level, 1.0f);
  const fx::classic::AmpPlot plot = cl.box().plot;
  const float c = std::pow(10.0f, -1.0f / 20.0f);
  ASSERT_EQ(cl.dots().size(), 1u);
  EXPECT_NEAR(cl.dots()[0].points[0].x, plot.x(1), 1e-3);
  EXPECT_NEAR(cl.dots()[0].points[0].y, plot.y(fx::classic::clip_out(1, c, 0.3f)), 1e-3);
  bool stem = false;  // the red line from the diagonal down to the curve
  for (const Shape& s : cl.of(Shape::Kind::Line))
    stem |= s.color == kRed && s.width == 2.0f && s.points[0] == (ui::Vec2{plot.x(1), plot.y(1)});
  EXPECT_TRUE(stem);

  // The input stops: 46 frames take the level from 1 below 0.003, and the point goes with it.
  cl.meters.tap->store(1, 0.0f);
  int frames = 0;
  while (!cl.dots().empty() && frames < 100) {
    cl.frame();
    ++frames;
  }
  EXPECT_EQ(frames, 46);
  EXPECT_LE(cl.input_level, 0.003f);
  EXPECT_NEAR(cl.input_level, std::pow(0.88, 46), 1e-6);

  // A louder input moves it up at once; above 2 the point stays at the plot's edge.
  cl.meters.tap->store(1, 2.5f);
  cl.frame();
  EXPECT_EQ(cl.input_level, 2.5f);
  ASSERT_EQ(cl.dots().size(), 1u);
  EXPECT_NEAR(cl.dots()[0].points[0].x, plot.x(2), 1e-3);
}

TEST(FxClipperPanel, WhileNotActiveTheLevelDecaysAndNoPointIsDrawn) {
  for (int which : {0, 1}) {
    Clip cl;
    cl.tap(0, 1.0f);
    cl.frame();
    if (which == 0) cl.model.bypass = 1;
    else cl.fx.live = false;
    cl.frame();
    EXPECT_NEAR(cl.input_level, 0.88f, 1e-6) << which;
    EXPECT_TRUE(cl.dots().empty()) << which;
  }
}

TEST(FxClipperPanel, MeterWordsThatAreNotNumbersReadZero) {
  for (float bad : {kNan, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    Clip cl;
    cl.tap(bad, bad);
    cl.frame();
    EXPECT_EQ(cl.input_level, 0.0f) << bad;
    EXPECT_TRUE(cl.dots().empty()) << bad;
    EXPECT_NE(cl.text("0.0 dB"), nullptr) << bad;
    for (const Shape& s : cl.of(Shape::Kind::RectFilled))  // no bar (the legend's GR swatch is 4 high)
      EXPECT_FALSE(s.color == kRed && s.points[1].y - s.points[0].y > 5) << bad;
  }
  // Without a tap the bar reads 0 and the level falls.
  Clip cl;
  cl.input_level = 0.5f;
  cl.frame();
  EXPECT_NE(cl.text("0.0 dB"), nullptr);
  EXPECT_NEAR(cl.input_level, 0.44f, 1e-6);
}

TEST(FxClipperPanel, TheBarReadsWhatWasClippedOffAndTagsTheDelta) {
  Clip cl;
  cl.tap(3.24f, 0.5f);
  cl.frame();
  EXPECT_NE(cl.text("CLIPPED OFF"), nullptr);
  ASSERT_NE(cl.text("-3.2 dB"), nullptr);
  EXPECT_EQ(cl.text("-3.2 dB")->color, kRed);
  EXPECT_EQ(cl.text("LISTENING TO WHAT IS CLIPPED"), nullptr);
  cl.set("delta", 1);
  cl.frame();
  ASSERT_NE(cl.text("LISTENING TO WHAT IS CLIPPED"), nullptr);
  EXPECT_EQ(cl.text("LISTENING TO WHAT IS CLIPPED")->color, kAccent);
  cl.model.bypass = 1;
  cl.frame();
  EXPECT_NE(cl.text("0.0 dB"), nullptr);
  EXPECT_EQ(cl.text("-3.2 dB"), nullptr);
}

TEST(FxClipperPanel, TheHistoryBesideTheBoxHasItsFloorAt36dB) {
  Clip cl;
  cl.tap(0, 0, 1.0f);  // OUT at 0 dB
  cl.frame();
  const ui::Rect a = cl.area();
  const ui::Rect h{{cl.box().box.max.x + 8, a.min.y}, a.max};
  bool head = false;
  for (const Shape& s : cl.of(Shape::Kind::Line))
    head |= s.points[0] == (ui::Vec2{h.min.x, h.min.y + 20.5f}) && s.points[1] == (ui::Vec2{h.max.x, h.min.y + 20.5f});
  EXPECT_TRUE(head);
  EXPECT_NE(cl.text("LEVEL \xC2\xB7 GAIN REDUCTION"), nullptr);
  EXPECT_EQ(cl.text("KEY"), nullptr);
  const float g0 = h.min.y + 21, gh = h.max.y - g0;
  bool out_at_0db = false;
  for (const Shape& s : cl.of(Shape::Kind::Polyline))
    if (s.color == ui::at_opacity(ui::Color::hex(0x4FB3C8), 242))
      out_at_0db = std::fabs(s.points.back().y - (h.max.y - 36.0f / 42.0f * gh)) < 1e-3f;
  EXPECT_TRUE(out_at_0db);
}

TEST(FxClipperPanel, KnobTextsCaptionsAndTheDeltaToggle) {
  EXPECT_EQ(fx::classic::shape_text(0.29), "29 %");
  EXPECT_EQ(fx::classic::shape_text(0.125), "12.5 %");
  struct Case {
    double shape;
    const char* text;
  };
  for (const Case& c : {Case{0.01, "hard"}, Case{0, "hard"}, Case{0.99, "soft"}, Case{1, "soft"}, Case{0.29, "29 %"},
                        Case{0.3, "30 %"}, Case{0.57, "57 %"}}) {
    Clip cl;
    cl.set("shape", c.shape);
    cl.frame();
    EXPECT_NE(cl.text(c.text), nullptr) << c.shape;
  }
  Clip cl;
  cl.set("input_db", 6);
  cl.frame();
  for (std::string_view t : {"INPUT", "CEILING", "DRIVE IN", "NEVER ABOVE", "SHAPE", "OUTPUT TRIM", "Delta",
                             "HEAR CLIPPING", "CURVE", "drive +6.0 dB", "4X OVERSAMPLED"})
    EXPECT_NE(cl.text(t), nullptr) << t;
  // A click on the toggle turns delta on in one one-shot send.
  const ui::Rect k = fx::dynamics::frame(cl.rig.rec, cl.rect, 1).strip;
  const float cy = k.min.y + 8 + 44.0f / 2;
  const ui::Vec2 at{k.min.x + 0.64f * k.width() + 60, cy + 2};
  cl.frame(at);
  cl.frame(at, true);
  cl.frame(at);
  EXPECT_EQ(cl.host.model("delta"), 1.0);
  EXPECT_EQ(cl.host.log.size(), 3u);
}

TEST(FxClipperPanel, TheOversamplingNoteFollowsTheSampleRateAndNeedsRoom) {
  struct Case {
    double rate;
    float width;
    const char* note;  // null: left out
  };
  for (const Case& c : {Case{48000, 1200, "1.0 ms \xC2\xB7 48 smp"}, Case{44100, 1200, "1.1 ms \xC2\xB7 48 smp"},
                        Case{96000, 900, "0.5 ms \xC2\xB7 48 smp"}, Case{48000, 420, nullptr}}) {
    Clip cl;
    auto project = std::make_shared<model::Project>();
    project->sample_rate = c.rate;
    cl.fx.project = project;
    cl.rect = {{0, 0}, {c.width, 400}};
    cl.frame();
    if (c.note) {
      ASSERT_NE(cl.text(c.note), nullptr) << c.rate;
      EXPECT_NE(cl.text("4X OVERSAMPLED"), nullptr);
    } else {
      EXPECT_EQ(cl.text("4X OVERSAMPLED"), nullptr);
      for (const Shape& s : cl.of(Shape::Kind::Text)) EXPECT_EQ(s.text.find("smp"), std::string::npos) << s.text;
    }
  }
}

TEST(FxClipperPanel, AFrameRendersOffscreen) {
  Clip cl;
  std::string error;
  auto off = ui::Offscreen::create(cl.rig.h.context(), 1300, 676, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  cl.set("delta", 1);
  cl.meters.tap = dsp::tap::FxTap::make(3, 1024);
  for (int i = 0; i < 300; ++i) {
    const float in = 0.6f + 0.5f * float(std::sin(i * 0.05));
    const float out = fx::classic::clip_out(in, std::pow(10.0f, -1.0f / 20.0f), 0.3f);
    cl.meters.tap->rings[0]->push(in);
    cl.meters.tap->rings[1]->push(out);
    cl.meters.tap->rings[2]->push(20 * std::log10(in / out));
  }
  cl.meters.tap->store(0, 2.1f);
  cl.meters.tap->store(1, 1.1f);
  ui::Ui u = cl.rig.h.begin_frame({});
  fx::classic::clipper_panel(cl.fx, u, cl.rect, cl.model, cl.meters, cl.input_level);
  ui::Pixels px = off->render(cl.rig.h.end_frame(), 0x070A12);
  auto at = [&](float x, float y) {
    const uint8_t* c = &px.rgba[(size_t(y) * 1300 + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  const ui::Rect box = cl.box().box;
  EXPECT_EQ(at(box.min.x + 3, box.min.y + 14), ui::Color::hex(0x0D0E10));  // the curve box's well
  EXPECT_EQ(at(1250, 650), ui::Color::hex(0x070A12));                     // outside the panel
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_clipper_panel.png").string(), px));
}

}  // namespace
