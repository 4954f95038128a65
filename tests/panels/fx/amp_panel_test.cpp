// The amp panel against a recording painter, a fake host over the amp's rows and fake taps: the
// stage boxes per model, the used part of each stage's curve, the drive smoothing, the heading
// notes, the cabinet rule, the narrow layout of the model choice; and one offscreen frame kept as
// a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/amp_panel.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

// The colours are compared exactly, so the highlight is derived with the same mix call and not
// written out as a rounded hex value.
const ui::Color kAccent = ui::Color::hex(0xE3A545);
const ui::Color kUsed = ui::mix(kAccent, ui::Color::hex(0xFFFFFF), 0.3f);

// Copies the rows from the registry, so the fake host starts from the amp's real defaults and
// ranges. The result of the lookup is dereferenced directly, so the device must be registered
// under this name.
std::vector<dsp::ParamSpec> amp_rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("amp");
  return {info->params.begin(), info->params.end()};
}

// Everything one panel needs, fresh for each case. The host and state are declared before fx
// because members initialise in declaration order and fx is built from them. amp_drive and curves
// live here since the panel carries them from one frame to the next.
struct Amp {
  FakeHost host{amp_rows()};
  model::Plugin model{.instance_id = "plugin", .device_id = "amp"};
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  fx::FxMeters meters;
  float amp_drive = 0.0f;
  fx::dynamics::AmpCurves curves;
  Rig rig{{1300, 676}};
  ui::Rect rect{{0, 0}, {1200, 600}};
  // The helpers below search the recorded shapes, so recording has to be on before the first
  // frame.
  Amp() { rig.record = true; }

  // Writes the live value directly, past the clamping and event log of a send. A misspelt name
  // adds a new entry without complaint, and the panel keeps the old value of the one intended.
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // Each call replaces the tap with a new one. Words 0, 1 and 2 carry input level, drive and
  // output level, the levels as linear amplitudes: 0.5 shows as -6 dB. The ring gets about 71
  // periods of a sine at 0.3.
  void tap(float in, float drive, float out) {
    meters.tap = dsp::tap::FxTap::make(1, 16384);
    meters.tap->set_rates(48000, 120);
    for (int i = 0; i < 9000; ++i) meters.tap->rings[0]->push(0.3f * float(std::sin(i * 0.05)));
    meters.tap->store(0, in);
    meters.tap->store(1, drive);
    meters.tap->store(2, out);
  }
  // Steps the clock by a sixtieth of a second and draws once, without a pointer. Drive smoothing
  // and curve reuse depend on the same amp_drive and curves being passed in each time.
  void frame() {
    fx.now += 1.0 / 60;
    rig.frame(std::nullopt, false,
              [this](const ui::Ui& u) { fx::dynamics::amp_panel(fx, u, rect, model, meters, amp_drive, curves); });
  }
  // Picks out curves by point count and line width: 121 points at 1.5 is a full stage curve, 61
  // points at 2.5 its used part. Drawing order is kept, so the results run from V1 onwards.
  std::vector<Shape> polylines(size_t points, float width) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Polyline && s.points.size() == points && s.width == width) out.push_back(s);
    return out;
  }
  // Null means the text was not drawn, which the tests use to check absence as well.
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The used part's input range of one highlight: the curve's x span back in input units.
  float reach(const Shape& s) const {
    // The layout is worked out on a separate recorder, so that the shapes being examined stay as
    // they are.
    ui::Recorder scratch;
    const ui::Rect l = fx::dynamics::amp_layout(fx::dynamics::frame(scratch, rect, 1).graph).stages;
    // Distance from the centre of a stage plot to its edge, which stands for 3 input units. It
    // must follow the panel's own box geometry. A highlight spanning 0.4 * hw reaches 0.2 * hw to
    // each side, so 0.2 * 3 = 0.6 units.
    const float hw = (l.width() - 16) / 2 - 6;
    return (s.points.back().x - s.points.front().x) / 2 / hw * 3;
  }
};

// Model 0 draws V1 alone, model 1 adds V2 and model 2 adds CLIP, hence m + 1 curves and names.
TEST(FxAmpPanel, OneStageBoxPerGainStageOfTheModel) {
  for (int m : {0, 1, 2}) {
    Amp a;
    a.set("model", m);
    a.frame();
    EXPECT_EQ(a.polylines(121, 1.5f).size(), size_t(m + 1)) << m;
    for (std::string_view name : {"V1", "V2", "CLIP"})
      EXPECT_EQ(a.text(name) != nullptr, (name == "V1") || (name == "V2" && m >= 1) || (name == "CLIP" && m == 2));
  }
  // The model value is rounded to the nearest whole number and then held within 0 to 2.
  EXPECT_EQ(fx::dynamics::amp_model(1.4), 1);
  EXPECT_EQ(fx::dynamics::amp_model(1.6), 2);
  EXPECT_EQ(fx::dynamics::amp_model(7), 2);
  EXPECT_EQ(fx::dynamics::amp_model(-1), 0);
}

// A stage is tanh(x + bias) - tanh(bias), with biases 0.15, -0.1 and 0. For the first, an input of
// 1 gives about 0.818 - 0.149 = 0.669. Subtracting the second term keeps silence at exactly 0 in
// spite of the bias.
TEST(FxAmpPanel, TheStageCurvesFollowTheirBias) {
  EXPECT_NEAR(fx::dynamics::amp_stage(0, 1), std::tanh(1.15) - std::tanh(0.15), 1e-6);
  EXPECT_NEAR(fx::dynamics::amp_stage(1, 1), std::tanh(0.9) - std::tanh(-0.1), 1e-6);
  EXPECT_NEAR(fx::dynamics::amp_stage(2, 1), std::tanh(1.0), 1e-6);
  for (int s : {0, 1, 2}) EXPECT_EQ(fx::dynamics::amp_stage(s, 0), 0.0f);
}

TEST(FxAmpPanel, TheUsedPartOfEachStageFollowsTheDrive) {
  struct Case {
    int model;
    float drive;
    std::vector<float> reach;  // V1, V2, CLIP highlights in input units
  };
  // V1 reaches as far as the drive. In model 1, V2 reaches 2.5 times that, so 0.6 gives 1.5.
  // Reaches stop at the plot edge, 3, as with a drive of 5. CLIP stays at 2.5 whatever the drive,
  // so it is the one highlight left in model 2 at drive 0.
  for (const Case& c : {Case{1, 0.6f, {0.6f, 1.5f}}, Case{2, 0.6f, {0.6f, 3.0f, 2.5f}}, Case{0, 0.0f, {}},
                        Case{2, 0.0f, {2.5f}}, Case{2, 5.0f, {3.0f, 3.0f, 2.5f}}}) {
    Amp a;
    a.set("model", c.model);
    a.amp_drive = c.drive;  // held: the tap feeds the same drive
    a.tap(0.1f, c.drive, 0.2f);
    a.frame();
    const std::vector<Shape> used = a.polylines(61, 2.5f);
    // Stages without reach draw nothing, so an index counts the drawn highlights, not the stages.
    // The counts must agree before c.reach is indexed.
    ASSERT_EQ(used.size(), c.reach.size()) << c.model << " " << c.drive;
    for (size_t i = 0; i < used.size(); ++i) {
      EXPECT_EQ(used[i].color, kUsed);
      EXPECT_NEAR(a.reach(used[i]), c.reach[i], 1e-3) << c.model << " " << i;
    }
  }
  // Without a tap, or while not live, nothing is highlighted.
  Amp none;
  // Model 2 is the telling choice here: its CLIP highlight does not depend on the drive, yet it
  // too must vanish.
  none.set("model", 2);
  none.frame();
  EXPECT_TRUE(none.polylines(61, 2.5f).empty());
  Amp off;
  off.set("model", 2);
  off.tap(0.1f, 0.6f, 0.2f);
  off.fx.live = false;
  off.frame();
  EXPECT_TRUE(off.polylines(61, 2.5f).empty());
}

TEST(FxAmpPanel, TheDriveRisesAtOnceAndFallsEightPercentAFrame) {
  Amp a;
  a.tap(0.1f, 1.0f, 0.2f);
  a.frame();
  EXPECT_EQ(a.amp_drive, 1.0f);
  a.meters.tap->store(1, 0.0f);
  // Falling multiplies by 0.92 per frame: 0.92^8 is about 0.513 and 0.92^9 about 0.472, so one
  // half is crossed exactly at the ninth frame.
  for (int f = 1; f <= 9; ++f) {
    a.frame();
    if (f == 8) EXPECT_GE(a.amp_drive, 0.5f);
    if (f == 9) EXPECT_LT(a.amp_drive, 0.5f);
  }
  // A NaN taken into the kept drive would survive every later multiplication, so it has to be
  // stopped on the way in.
  a.meters.tap->store(1, std::numeric_limits<float>::quiet_NaN());
  a.frame();
  EXPECT_TRUE(std::isfinite(a.amp_drive));
  Amp dead;
  dead.amp_drive = 1.0f;
  dead.tap(0.1f, 1.0f, 0.2f);
  dead.fx.live = false;
  dead.frame();
  EXPECT_NEAR(dead.amp_drive, 0.92f, 1e-6);  // heading for 0 while not live
}

TEST(FxAmpPanel, HeadingNotesAndTheCabinetRule) {
  Amp a;
  // 24 dB is a factor of 10^(24/20), about 15.8, shown rounded as x16. With no tap yet, both
  // levels read the floor of -140 dB.
  a.set("gain_db", 24);
  a.frame();
  EXPECT_NE(a.text("x16 into V1"), nullptr);
  EXPECT_NE(a.text("in -140 dB   out -140 dB"), nullptr);
  // A tap of NaN words reads as silence.
  a.tap(std::numeric_limits<float>::quiet_NaN(), 0.5f, std::numeric_limits<float>::quiet_NaN());
  a.frame();
  EXPECT_NE(a.text("in -140 dB   out -140 dB"), nullptr);
  a.tap(0.5f, 0.5f, 1.0f);
  a.frame();
  EXPECT_NE(a.text("in -6 dB   out 0 dB"), nullptr);
  a.fx.live = false;
  a.frame();
  EXPECT_EQ(a.text("in -6 dB   out 0 dB"), nullptr);

  // The cabinet counts as on only above 0.5; exactly 0.5 is still off.
  for (double cab : {0.5, 0.51, 0.0, 1.0}) {
    Amp c;
    c.set("cab", cab);
    c.frame();
    const bool on = cab > 0.5;
    EXPECT_EQ(c.text("THROUGH THE CABINET") != nullptr, on) << cab;
    EXPECT_NE(c.text("TONE STACK"), nullptr);
    // One accent curve of width 2 is drawn in either state; the thin teal one joins it only with
    // the cabinet on.
    size_t accent2 = 0, teal = 0;
    for (const Shape& s : c.rig.rec.shapes()) {
      if (s.kind != Shape::Kind::Polyline) continue;
      accent2 += s.width == 2.0f && s.color == kAccent;
      teal += s.width == 1.2f && s.color == ui::at_opacity(ui::Color::hex(0x4FB3C8), 230);
    }
    EXPECT_EQ(accent2, 1u) << cab;
    EXPECT_EQ(teal, on ? 1u : 0u) << cab;
  }
}

// The builds counter shows when the kept curves are recomputed: on a changed tone value, cabinet,
// sample rate or panel size, but not on a plain redraw.
TEST(FxAmpPanel, TheResponseCurvesAreKeptUntilATonePartChanges) {
  Amp a;
  a.frame();
  a.frame();
  EXPECT_EQ(a.curves.builds, 1u);
  a.tap(0.2f, 0.5f, 0.3f);  // new meter values are no new curve
  a.frame();
  EXPECT_EQ(a.curves.builds, 1u);
  const std::vector<ui::Vec2> flat = a.curves.stack;
  a.set("bass", 6);
  a.frame();
  EXPECT_EQ(a.curves.builds, 2u);
  EXPECT_NE(a.curves.stack, flat);
  a.set("cab", 0);
  a.frame();
  EXPECT_EQ(a.curves.builds, 3u);
  // With the cabinet off this curve is emptied, not left over from the previous build.
  EXPECT_TRUE(a.curves.all.empty());
  auto project = std::make_shared<model::Project>();
  project->sample_rate = 44100;
  a.fx.project = project;
  a.frame();
  EXPECT_EQ(a.curves.builds, 4u);
  a.rect = {{0, 0}, {1000, 600}};
  a.frame();
  EXPECT_EQ(a.curves.builds, 5u);
}

TEST(FxAmpPanel, ANarrowPanelPutsTheModelChoiceOverTheTonePlot) {
  // One pixel either side of the switch: 780 already takes the wide layout.
  for (float w : {779.0f, 780.0f}) {
    Amp a;
    a.rect = {{0, 0}, {w, 500}};
    a.frame();
    ui::Recorder scratch;
    const fx::dynamics::FrameLayout f = fx::dynamics::frame(scratch, a.rect, 1);
    const ui::Rect t = fx::dynamics::amp_layout(f.graph).tone;
    const Shape* clean = a.text("Clean");
    ASSERT_NE(clean, nullptr);
    // The narrow layout uses shorter names, drops the MODEL heading and sets the choice 22 to 40
    // pixels above the bottom of the graph; the wide one puts it in the strip below.
    if (w < 780) {
      EXPECT_NE(a.text("High"), nullptr);
      EXPECT_NE(a.text("Cab"), nullptr);
      EXPECT_GT(clean->points[0].x, t.min.x);
      EXPECT_GT(clean->points[0].y, f.graph.max.y - 40);
      EXPECT_LT(clean->points[0].y, f.graph.max.y - 22);
      EXPECT_EQ(a.text("MODEL"), nullptr);
    } else {
      EXPECT_NE(a.text("High Gain"), nullptr);
      EXPECT_NE(a.text("Cabinet"), nullptr);
      EXPECT_NE(a.text("MODEL"), nullptr);
      EXPECT_GT(clean->points[0].y, f.strip.min.y);
    }
    for (std::string_view k : {"GAIN", "BASS", "MID", "TREBLE", "PRESENCE", "LEVEL"}) EXPECT_NE(a.text(k), nullptr) << k;
  }
}

TEST(FxAmpPanel, TheSecondFlagGreysTheAccent) {
  Amp a;
  a.model.bypass = 1;
  a.frame();
  for (const Shape& s : a.polylines(121, 1.5f)) EXPECT_EQ(s.color, ui::at_opacity(ui::Color::hex(0x6E757F), 153));
}

TEST(FxAmpPanel, AFrameRendersOffscreen) {
  Amp a;
  std::string error;
  // Without OpenGL the test is skipped, not failed. The renderer is made on the rig's own context,
  // whose frames it has to draw.
  auto off = ui::Offscreen::create(a.rig.h.context(), 1300, 676, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  a.set("model", 2);
  a.tap(0.4f, 0.7f, 0.8f);
  for (int i = 0; i < 3; ++i) a.frame();
  // The last frame is opened and closed by hand because the renderer needs the draw data that
  // end_frame returns.
  ui::Ui u = a.rig.h.begin_frame({});
  fx::dynamics::amp_panel(a.fx, u, a.rect, a.model, a.meters, a.amp_drive, a.curves);
  ui::Pixels px = off->render(a.rig.h.end_frame(), 0x070A12);
  // Four bytes per pixel, row by row: pixel (6, 6) starts at byte (6 * 1300 + 6) * 4 = 31224. It
  // must still show the clear colour.
  const uint8_t* c = &px.rgba[(size_t(6) * 1300 + 6) * 4];
  EXPECT_EQ((ui::Color{c[0], c[1], c[2], c[3]}), ui::Color::hex(0x070A12));
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_amp_panel.png").string(), px));
}

}  // namespace
