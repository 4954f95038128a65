// The transient shaper panel against a recording painter, a fake host over the device's rows and
// a fake tap: its layout, the one-hit curves under the attack and sustain gains, the gain lane
// with and without a tap, the knobs, what a frame allocates; and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/transient_panel.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;
namespace dyn = fx::dynamics;

const ui::Color kGreen = ui::Color::hex(0x57B894);
const ui::Color kGain = ui::Color::hex(0xE3A545);

std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("transient");
  return {info->params.begin(), info->params.end()};
}

dyn::TransientLayout layout(ui::Rect r) {
  ui::Recorder scratch;
  return dyn::transient_layout(dyn::frame(scratch, r, 1));
}

struct Panel {
  FakeHost host{rows()};
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "transient";
    return m;
  }();
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  fx::FxMeters meters;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  Panel() { rig.record = true; }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // A three-ring tap: levels in rings 0 and 1, the gain in ring 2 and meter word 0.
  void tap(float gain_db) {
    meters.tap = dsp::tap::FxTap::make(3, 1024);
    for (int i = 0; i < 300; ++i) {
      meters.tap->rings[0]->push(0.5f);
      meters.tap->rings[1]->push(0.25f);
      meters.tap->rings[2]->push(gain_db);
    }
    meters.tap->store(0, gain_db);
  }
  void frame() {
    rig.frame(std::nullopt, false, [this](const ui::Ui& u) { dyn::transient_panel(fx, u, rect, model, meters.tap.get()); });
  }
  std::vector<Shape> polylines(float width, ui::Color c) const { return rig.polylines(width, c); }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
};

TEST(FxTransientPanel, Layout) {
  const dyn::TransientLayout l = layout({{0, 0}, {820, 480}});
  EXPECT_NEAR(l.left.min.x, 12, 1e-3);
  EXPECT_NEAR(l.left.min.y, 12, 1e-3);
  EXPECT_NEAR(l.left.max.x, 346.32f, 1e-2);
  EXPECT_NEAR(l.left.max.y, 374, 1e-3);
  EXPECT_NEAR(l.right.min.x, 354.32f, 1e-2);
  EXPECT_NEAR(l.right.max.x, 808, 1e-3);
  EXPECT_NEAR(l.right.max.y, 374, 1e-3);
  EXPECT_NEAR(l.xm, 122.13f, 1e-2);
  EXPECT_NEAR(l.ga, 33, 1e-3);
  EXPECT_NEAR(l.gb, 121.66f, 1e-2);
  EXPECT_NEAR(l.gy, 77.33f, 1e-2);
  EXPECT_NEAR(l.kd, 3.361f, 1e-3);
  EXPECT_NEAR(l.knob_a.x, 343, 1e-3);
  EXPECT_NEAR(l.knob_s.x, 477, 1e-3);
  // A narrow panel keeps the hit box at least 150 points wide.
  const dyn::TransientLayout n = layout({{0, 0}, {300, 300}});
  EXPECT_NEAR(n.left.width(), 150, 1e-3);
}

TEST(FxTransientPanel, TheHitFollowsAttackAndSustain) {
  const dyn::TransientLayout l = layout({{0, 0}, {820, 480}});
  EXPECT_FLOAT_EQ(dyn::hit_norm(0), 0.896f);
  EXPECT_FLOAT_EQ(dyn::hit_norm(-12), 0.896f);
  EXPECT_NEAR(dyn::hit_norm(12), 3.567f, 1e-3);

  const dyn::HitCurves flat = dyn::hit_curves(l, 0, 0);
  const size_t n = size_t(std::floor(l.cw / 1.5f)) + 1;
  ASSERT_EQ(flat.plain.size(), n);
  EXPECT_EQ(flat.plain.capacity(), n);
  EXPECT_EQ(flat.shaped.capacity(), n);
  for (size_t j = 0; j < n; ++j) EXPECT_EQ(flat.shaped[j], flat.plain[j]) << j;
  EXPECT_FLOAT_EQ(flat.plain.front().x, l.cx0);
  EXPECT_FLOAT_EQ(flat.plain.back().x, l.cx0 + l.cw);
  EXPECT_FLOAT_EQ(flat.plain.front().y, l.yb);  // the hit starts from silence

  // The boosted peak still fits the box: nothing is held at the top.
  const dyn::HitCurves loud = dyn::hit_curves(l, 12, 0);
  for (const ui::Vec2& v : loud.shaped) EXPECT_GT(v.y, l.yt);

  // Sustain moves the curve only from u = 0.03 s, fully from 0.08 s.
  const dyn::HitCurves sus = dyn::hit_curves(l, 0, 6);
  const float span = l.yb - l.yt, g = std::pow(10.0f, 6.0f / 20.0f);
  for (size_t j = 0; j < n; ++j) {
    const float t = float(j) / float(n - 1), u = 0.3f * t * t;
    if (u <= 0.03f) {
      EXPECT_EQ(sus.shaped[j], sus.plain[j]) << j;
    } else if (u >= 0.08f) {
      const float e = (l.yb - sus.plain[j].y) / span * 0.896f;
      EXPECT_NEAR(l.yb - sus.shaped[j].y, span * std::min(e * g / 0.896f, 1.0f), 1e-3) << j;
    } else {
      EXPECT_LT(sus.shaped[j].y, sus.plain[j].y) << j;
    }
  }
}

TEST(FxTransientPanel, TheGainLaneWithAndWithoutATap) {
  Panel pn;
  pn.frame();
  const dyn::TransientLayout l = layout(pn.rect);
  ASSERT_NE(pn.text("GAIN 0.0 dB"), nullptr);
  EXPECT_NE(pn.text("+12"), nullptr);
  EXPECT_NE(pn.text("-12"), nullptr);
  EXPECT_NE(pn.text("ATTACK"), nullptr);
  EXPECT_NE(pn.text("SUSTAIN"), nullptr);
  EXPECT_TRUE(pn.polylines(1.3f, kGain).empty());
  // Nothing traced in the right box but the guides (lines, no polylines; the knobs are below it).
  for (const Shape& s : pn.rig.rec.shapes())
    if (s.kind == Shape::Kind::Polyline)
      for (const ui::Vec2& v : s.points) EXPECT_FALSE(v.x >= l.right.min.x && v.y <= l.right.max.y) << v.x << " " << v.y;
  // The shaped hit in the panel colour, 2 points wide.
  ASSERT_EQ(pn.polylines(2.0f, kGreen).size(), 1u);

  for (float db : {20.0f, -20.0f, 3.0f}) {
    pn.tap(db);
    pn.frame();
    const std::vector<Shape> band = pn.polylines(1.3f, kGain);
    ASSERT_EQ(band.size(), 1u) << db;
    ASSERT_EQ(band[0].points.size(), 240u);
    const float want = l.gy - std::clamp(db, -12.0f, 12.0f) * l.kd;
    EXPECT_NEAR(band[0].points.back().y, want, 1e-3) << db;
    EXPECT_NEAR(band[0].points.back().x, l.right.max.x, 1e-3);
    EXPECT_NE(pn.text("GAIN " + kit::Fmt::show(kit::Fmt::Db, db)), nullptr) << db;
  }
  // The second flag greys the panel.
  pn.model.bypass = true;
  pn.frame();
  EXPECT_TRUE(pn.polylines(2.0f, kGreen).empty());
  EXPECT_EQ(pn.polylines(2.0f, ui::Color::hex(0x6E757F)).size(), 1u);
}

TEST(FxTransientPanel, AFrameAllocatesByListsNotByPoints) {
  Panel pn;
  pn.tap(4);
  auto count = [&](ui::Rect r) {
    pn.rect = r;
    pn.frame();  // the recorder's own lists grow to this frame's shapes
    testing_support::AllocCounter c;
    pn.frame();
    return c.allocations();
  };
  const uint64_t small = count({{0, 0}, {820, 480}});
  EXPECT_EQ(count({{0, 0}, {860, 480}}), small);  // 27 more points in each hit curve
}

TEST(FxTransientPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 520, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.set("attack_db", 6);
  pn.set("sustain_db", -4);
  pn.meters.tap = dsp::tap::FxTap::make(3, 1024);
  for (int i = 0; i < 300; ++i) {
    const float env = float(std::exp(-double(i % 60) / 12.0));
    pn.meters.tap->rings[0]->push(0.6f * env);
    pn.meters.tap->rings[1]->push(0.6f * env * (i % 60 < 8 ? 1.8f : 0.7f));
    pn.meters.tap->rings[2]->push(i % 60 < 8 ? 5.0f : -3.0f);
  }
  pn.meters.tap->store(0, -3.0f);
  ui::Ui u = pn.rig.h.begin_frame({});
  dyn::transient_panel(pn.fx, u, pn.rect, pn.model, pn.meters.tap.get());
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  auto at = [&](float x, float y) {
    const uint8_t* c = &px.rgba[(size_t(y) * 900 + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(at(870, 500), ui::Color::hex(0x070A12));  // outside the panel
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_transient_panel.png").string(), px));
}

}  // namespace
