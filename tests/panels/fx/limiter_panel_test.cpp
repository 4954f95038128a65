// The limiter panel against a recording painter, a fake host over the limiter's rows and fake
// taps: the readouts' texts and the over-ceiling colour, non-finite readings, the look-ahead note
// at the project's rate, the readout column's width, the ceiling line's drag and the traces; and
// one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/limiter_panel.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

// The readouts are compared with these two by exact equality, so a change of the panel's palette
// has to be made here too.
const ui::Color kOver = ui::Color::hex(0xE05545);
const ui::Color kText = ui::Color::hex(0xD9DCE1);
const float kNan = std::numeric_limits<float>::quiet_NaN();

// The rows come from the registry, so the fake host holds the same names, ranges and defaults as
// the device. The pointer is used without a check: the id must be a registered device.
std::vector<dsp::ParamSpec> lim_rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("limiter");
  return {info->params.begin(), info->params.end()};
}

// One panel with what it needs for a frame. Members are initialised in declaration order and fx is
// built from host and state, so those two must stay above it.
struct Lim {
  FakeHost host{lim_rows()};
  model::Plugin model{.instance_id = "plugin", .device_id = "limiter"};
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  Rig rig{{1300, 676}};
  // Wide: the plot is 504 points high, 12 points per dB.
  ui::Rect rect{{0, 0}, {1300, 643}};
  // Null until make_tap; frame hands the raw pointer on, so a fresh Lim is the case of a panel
  // without a tap.
  std::shared_ptr<dsp::tap::FxTap> tap;
  Lim() { rig.record = true; }

  // Writes the value straight into the map, past the edit calls, so a test that looks at host.log
  // sees the panel's own edits and not this set-up.
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // A three-ring tap with its five meter words.
  void make_tap(float gr, float peak, float mom, float st, float peak_max) {
    // The 300 samples per ring fit in the 1024 places. Ring 0 is the input level, ring 1 the
    // output and ring 2 the reduction in dB; 0.5 against 0.4 is about 1.9 dB, near the 2.0 pushed.
    tap = dsp::tap::FxTap::make(3, 1024);
    for (int i = 0; i < 300; ++i) {
      tap->rings[0]->push(0.5f);
      tap->rings[1]->push(0.4f);
      tap->rings[2]->push(2.0f);
    }
    // A word's index in the tap is its place in this list: reduction, true peak, momentary,
    // short-term, peak maximum.
    const float w[] = {gr, peak, mom, st, peak_max};
    for (int i = 0; i < 5; ++i) tap->store(i, w[i]);
  }
  // Asks the panel's own layout functions instead of repeating their sums. The frame goes into a
  // scratch recorder, so its shapes don't mix with those of the frame under test.
  fx::dynamics::LimiterLayout layout() const {
    ui::Recorder scratch;
    const fx::dynamics::FrameLayout f = fx::dynamics::frame(scratch, rect, 1);
    return fx::dynamics::limiter_layout(f.graph, f.wide);
  }
  // The history less its top 21 points. With the default rect this leaves the 504 points on which
  // the drag test bases its 12 points per dB.
  ui::Rect plot() const {
    const ui::Rect h = layout().history;
    return {{h.min.x, h.min.y + 21}, h.max};
  }
  // Runs one frame of the panel with the given pointer and keys. The tap is looked up inside the
  // call, so a test may replace it between two frames.
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(at, down, [this](const ui::Ui& u) { fx::dynamics::limiter_panel(fx, u, rect, model, tap.get()); }, false,
              shift);
  }
  // Rig::drag decides the pointer's steps; the callback turns each of them into a frame of this
  // panel.
  void drag(ui::Vec2 from, float dy, bool shift = false) {
    Rig::drag(from, dy, shift, [this](std::optional<ui::Vec2> at, bool down, bool sh) { frame(at, down, sh); });
  }
  std::vector<Shape> of(Shape::Kind k) const { return rig.shapes_of(k); }
  // The history's traces: the level lines (1.2 points) and the gain-reduction line (1.3).
  size_t traces() const {
    // The traces are told apart from other polylines by stroke width alone. The widths are
    // compared exactly, so they must be the very literals the panel draws with.
    size_t n = 0;
    for (const Shape& s : of(Shape::Kind::Polyline)) n += s.width == 1.2f || s.width == 1.3f;
    return n;
  }
  // Matches the whole string, so "TRUE PEAK" does not also find "TRUE PEAK MAX". The pointers lead
  // into the recorder's list: use them before the next frame.
  std::vector<const Shape*> texts(std::string_view t) const {
    std::vector<const Shape*> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Text && s.text == t) out.push_back(&s);
    return out;
  }
};

TEST(FxLimiterPanel, WithoutATapOrWhileNotLiveTheReadoutsShowTheDash) {
  for (int k = 0; k < 3; ++k) {  // no tap; a tap but not live; a tap of NaN words
    Lim l;
    if (k > 0) l.make_tap(3, -0.5f, -10, -12, -0.2f);
    if (k == 1) l.fx.live = false;
    // Replaces the tap made two lines up. Its rings hold the same samples and only the meter words
    // are NaN, so the traces must still be there.
    if (k == 2) l.make_tap(kNan, kNan, kNan, kNan, kNan);
    l.frame();
    // Two matches, for the peak and its maximum; the LUFS line likewise stands for momentary and
    // short-term.
    EXPECT_EQ(l.texts("\u2014  dBTP").size(), 2u) << k;
    EXPECT_EQ(l.texts("\u2014  LUFS").size(), 2u) << k;
    for (std::string_view t : {"TRUE PEAK", "TRUE PEAK MAX", "MOMENTARY", "SHORT-TERM"})
      EXPECT_EQ(l.texts(t).size(), 1u) << t;
    if (k == 0) {
      EXPECT_EQ(l.traces(), 0u);
      EXPECT_TRUE(l.texts("-6").empty());  // no grid
    } else {
      EXPECT_EQ(l.traces(), 3u);  // the traces of a present tap
      EXPECT_FALSE(l.texts("-6").empty());
    }
    // In the pass that is not live the column still shows the stored 3 dB, although the readouts
    // show the dash.
    EXPECT_EQ(l.texts(k == 1 ? "-3.0" : "0.0").size(), 1u) << k;  // the column: NaN reads as no reduction
  }
}

TEST(FxLimiterPanel, TruePeaksOverTheCeilingByMoreThanPoint3DbAreRed) {
  struct Case {
    float v;
    const char* text;
    ui::Color color;
  };
  // With the ceiling at -1 the limit is -0.7: -0.6 is over it and red, -0.7 is not, nor is the
  // same limit worked out in float. The last cases fix the readout's floor: -90.0 is still a
  // number, -90.1 is the dash.
  for (const Case& c : {Case{-0.6f, "-0.6 dBTP", kOver}, Case{-0.7f, "-0.7 dBTP", kText},
                        Case{-1.0f + 0.3f, "-0.7 dBTP", kText}, Case{-90.0f, "-90.0 dBTP", kText},
                        Case{-90.1f, "\u2014  dBTP", kText}, Case{2.0f, "2.0 dBTP", kOver}}) {
    Lim l;
    l.set("ceiling_db", -1.0);
    // The value goes into both the peak and the maximum, which is why its text is expected twice
    // below.
    l.make_tap(0, c.v, -14, -16, c.v);
    l.frame();
    const auto t = l.texts(c.text);
    // Stops here on a wrong count, since the colour loop would pass without checking anything if
    // no text were found.
    ASSERT_EQ(t.size(), 2u) << c.v;
    for (const Shape* s : t) EXPECT_EQ(s->color, c.color) << c.v;
    // The loudness stays in the plain text colour, also in the cases where the peaks are red.
    EXPECT_EQ(l.texts("-14.0 LUFS").size(), 1u);
    EXPECT_EQ(l.texts("-14.0 LUFS")[0]->color, kText);
  }
}

TEST(FxLimiterPanel, TheLookAheadNoteFollowsTheProjectRate) {
  struct Case {
    double rate;
    const char* text;
  };
  // The note is 5 ms times the rate: 48000 gives 240 samples and 96000 gives 480. 44100 gives
  // 220.5, which must read 220.
  for (const Case& c : {Case{48000, "5 ms \u00b7 240 smp"}, Case{44100, "5 ms \u00b7 220 smp"},
                        Case{96000, "5 ms \u00b7 480 smp"}}) {
    Lim l;
    auto project = std::make_shared<model::Project>();
    project->sample_rate = c.rate;
    l.fx.project = project;
    l.frame();
    EXPECT_EQ(l.texts(c.text).size(), 1u) << c.rate;
    EXPECT_EQ(l.texts("LOOK-AHEAD").size(), 1u);
  }
  Lim none;  // no project: the default rate
  none.frame();
  EXPECT_EQ(none.texts("5 ms \u00b7 240 smp").size(), 1u);
}

TEST(FxLimiterPanel, TheReadoutColumnIs104NarrowAnd150Wide) {
  // One width on either side of the 780-point switch. At 1300 the margin is 12 and the readouts
  // start at 1300 - 12 - 150 = 1138; at 700 they start at 700 - 8 - 104 = 588.
  for (float w : {700.0f, 1300.0f}) {
    Lim l;
    l.rect = {{0, 0}, {w, 500}};
    l.frame();
    const fx::dynamics::LimiterLayout lay = l.layout();
    const float margin = w >= 780 ? 12 : 8;
    EXPECT_EQ(w - margin - lay.readout_x, w >= 780 ? 150.0f : 104.0f);
    const auto label = l.texts("TRUE PEAK");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0]->points[0].x, lay.readout_x + 8);
    // Going left from the readouts, the reduction column ends 8 points before them and the history
    // 50 points before them: 1130 and 1088 in the wide case.
    EXPECT_EQ(lay.column.max.x, lay.readout_x - 8);
    EXPECT_EQ(lay.history.max.x, lay.readout_x - 50);
  }
}

TEST(FxLimiterPanel, TheCeilingLineSitsOnTheScaleAndDragsAtPlotHeightOver42) {
  Lim l;
  const ui::Rect p = l.plot();
  ASSERT_EQ(p.height(), 504.0f);
  // 504 points over 42 dB are 12 points per dB. 0 dB lies 36 dB above the bottom edge, so the
  // scale runs from -36 to +6.
  EXPECT_FLOAT_EQ(fx::dynamics::limiter_ceiling_y(p, 0), p.max.y - 36 * 12);
  EXPECT_FLOAT_EQ(fx::dynamics::limiter_ceiling_y(p, -12), p.max.y - 24 * 12);
  for (bool shift : {false, true}) {
    // A fresh panel for each pass, so the log holds the events of one drag.
    Lim d;
    d.set("ceiling_db", -6);
    // 24 points down: 2 dB lower, a quarter of that with Shift.
    d.drag({p.centre().x, fx::dynamics::limiter_ceiling_y(p, -6)}, 24, shift);
    EXPECT_NEAR(d.host.model("ceiling_db"), shift ? -6.5 : -8, 1e-6) << shift;
    // Begin, at least one value and End. All must carry the ceiling's name: a drag on the line may
    // not touch another parameter.
    ASSERT_GE(d.host.log.size(), 3u);
    EXPECT_EQ(d.host.log.front().kind, testing_host::Event::Begin);
    EXPECT_EQ(d.host.log.back().kind, testing_host::Event::End);
    for (const testing_host::Event& e : d.host.log) EXPECT_EQ(e.name, "ceiling_db");
  }
  l.set("ceiling_db", -3);
  l.frame();
  // The line's label includes the value, so it does not count as a second "CEILING" beside the
  // knob's caption in the loop below.
  EXPECT_EQ(l.texts("CEILING " + kit::Fmt::show(kit::Fmt::Db, -3)).size(), 1u);
  for (std::string_view t : {"GAIN", "CEILING", "RELEASE"}) EXPECT_EQ(l.texts(t).size(), 1u) << t;
}

TEST(FxLimiterPanel, AFrameRendersOffscreen) {
  Lim l;
  std::string error;
  l.rect = {{0, 0}, {1200, 600}};
  auto off = ui::Offscreen::create(l.rig.h.context(), 1300, 676, error);
  // A machine without OpenGL skips the test; the other tests need no renderer.
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  l.tap = dsp::tap::FxTap::make(3, 1024);
  for (int i = 0; i < 300; ++i) {
    // The input swings between 0.05 and 0.95 and the output is cut at 0.89. The input never
    // reaches zero, so the logarithm below stays finite, and the reduction runs from 0 to about
    // 0.57 dB.
    const float in = 0.5f + 0.45f * float(std::sin(i * 0.05));
    const float out = std::fmin(in, 0.89f);
    l.tap->rings[0]->push(in);
    l.tap->rings[1]->push(out);
    l.tap->rings[2]->push(20 * std::log10(in / out));
  }
  const float w[] = {1.2f, -1.0f, -9.4f, -10.2f, -0.4f};
  for (int i = 0; i < 5; ++i) l.tap->store(i, w[i]);
  // The frame is run by hand here because the renderer takes what end_frame returns.
  ui::Ui u = l.rig.h.begin_frame({});
  fx::dynamics::limiter_panel(l.fx, u, l.rect, l.model, l.tap.get());
  ui::Pixels px = off->render(l.rig.h.end_frame(), 0x070A12);
  // Pixel (6, 6), four bytes each in rows of 1300, lies inside the panel's 12-point margin and
  // must come out in the clear colour given to render.
  const uint8_t* c = &px.rgba[(size_t(6) * 1300 + 6) * 4];
  EXPECT_EQ((ui::Color{c[0], c[1], c[2], c[3]}), ui::Color::hex(0x070A12));
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_limiter_panel.png").string(), px));
}

}  // namespace
