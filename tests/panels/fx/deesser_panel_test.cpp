// The de-esser panel against a recording painter, a fake host over the device's rows and a fake
// tap: its layout, the marker, band and label at the split frequency, the panel without a tap,
// the spectra (and none for a silent input), the detector bar and threshold mark, the GR
// column's scale, the marker's drag along the axis in one gesture, the second flag, what a
// frame allocates; and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/deesser_panel.h"
#include "panels/fx/dynamics/head.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;
namespace dyn = fx::dynamics;

// The finders below compare recorded colours for exact equality, alpha included, so these must
// match what the panel draws to the last bit.
const ui::Color kPink = ui::Color::hex(0xD98AC0);
const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kAmber = ui::Color::hex(0xE3A545);
const ui::Color kRed = ui::Color::hex(0xE06A4A);
const ui::Color kTrack{34, 37, 41, 204};
const ui::Color kInLine{55, 60, 67, 127};
const ui::Color kOutLine{71, 161, 180, 229};

// Copies the registered device's own parameter rows, so the fake host works with the real ranges,
// defaults and formats. The tests that never set "freq" rely on its default of 6000 Hz.
std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("deesser");
  return {info->params.begin(), info->params.end()};
}

// Gets the geometry the way the panel does, through dyn::frame. Whatever frame() draws goes to a
// recorder that is thrown away, so it never mixes with the shapes under test.
dyn::DeesserLayout layout(ui::Rect r) {
  ui::Recorder scratch;
  return dyn::deesser_layout(dyn::frame(scratch, r, 1));
}

// One panel with all that it needs between frames. Members are built in declaration order, so host
// and state must stay above fx, which is constructed from them. Without make_tap() the meters hold
// no tap.
struct Panel {
  FakeHost host{rows()};
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "deesser";
    return m;
  }();
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  fx::FxMeters meters;
  Rig rig;
  ui::Rect rect{{0, 0}, {820, 480}};
  uint64_t n = 0;
  explicit Panel(ui::Vec2 size = {1700, 700}) : rig(size) { rig.record = true; }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // A tap of the device's layout: two trace rings, then the input and output sample rings.
  void make_tap(float reduction, float level) {
    // The order matters: feed() pushes to rings 2 and 3, and the two trace rings come first.
    const uint32_t caps[] = {1024, 1024, 8192, 8192};
    meters.tap = dsp::tap::FxTap::make(caps);
    meters.tap->set_rates(48000, 120);
    // Word 0 is the gain reduction that the column shows, word 1 the detector level in dB that the
    // bar shows.
    meters.tap->store(0, reduction);
    meters.tap->store(1, level);
  }
  // A frame's worth of samples: a 7 kHz tone in, half of it out (`gain` 0 for silence).
  void feed(float gain) {
    // 800 samples are 1/60 s at 48 kHz, the same step by which frame() moves the clock. n runs on
    // across calls, so the tone has no phase jump between frames.
    for (int i = 0; i < 800; ++i, ++n) {
      const float v = gain * float(std::sin(2 * M_PI * 7000 * double(n) / 48000));
      meters.tap->rings[2]->push(v);
      meters.tap->rings[3]->push(0.5f * v);
    }
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    // The clock moves before the panel is drawn, so each frame sees a later time than the one
    // before.
    fx.now += 1.0 / 60;
    rig.frame(at, down, [this](const ui::Ui& u) { dyn::deesser_panel(fx, u, rect, model, meters); });
  }
  // Hovers at the start point, presses there, moves in four equal steps with the button held,
  // releases at the end point and draws one more frame. For dx = 46 the steps land at 11.5, 23,
  // 34.5 and 46 points.
  void drag(ui::Vec2 from, float dx) {
    frame(from, false);
    frame(from, true);
    for (int i = 1; i <= 4; ++i) frame(ui::Vec2{from.x + dx * float(i) / 4, from.y}, true);
    frame(ui::Vec2{from.x + dx, from.y}, false);
    frame(ui::Vec2{from.x + dx, from.y}, false);
  }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // Returns the first match in drawing order, or null. The opacity is part of the colour, so the
  // solid bar, the dim bar and the faint band are told apart although all are pink.
  const Shape* filled(ui::Color c) const {
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.color == c) return &s;
    return nullptr;
  }
  // The marker line: the vertical line across G at x.
  const Shape* marker(float x) const {
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Line && s.points[0] == (ui::Vec2{x, 12}) && s.points[1] == (ui::Vec2{x, 374}))
        return &s;
    return nullptr;
  }
  size_t spectra() const {
    return rig.polylines(1.2f, kInLine).size() + rig.polylines(1.2f, kOutLine).size();
  }
};

TEST(FxDeesserPanel, LayoutMarkerBandAndLabel) {
  const dyn::DeesserLayout l = layout({{0, 0}, {820, 480}});
  EXPECT_EQ(l.graph, (ui::Rect{{12, 12}, {766, 374}}));
  EXPECT_EQ(l.column, (ui::Rect{{774, 12}, {808, 374}}));
  // The axis is logarithmic: the octave from 6000 to 12000 Hz takes 111.19 points, so the graph's
  // 754 points span about 6.78 octaves.
  EXPECT_NEAR(dyn::deesser_x(l, 6000), 557.58f, 0.01f);
  EXPECT_NEAR(dyn::deesser_x(l, 12000), 668.77f, 0.01f);
  // 0 Hz has no logarithm, so low frequencies have to be held; 0 and 1 Hz land on the same x.
  EXPECT_FLOAT_EQ(dyn::deesser_x(l, 0), dyn::deesser_x(l, 1));

  struct Case {
    double hz;
    const char* label;
    bool right;  // the label sits right of the marker
  };
  // The label flips when its right end would reach 760, 6 points inside the graph. At 12 kHz the
  // marker is at 668.77 and the text would start at 686.77, leaving about 73 points, too few for
  // it. At 6 kHz there are about 184.
  for (const Case& c : {Case{6000, "SIBILANCE ABOVE 6.00 KHZ", true}, Case{2000, "SIBILANCE ABOVE 2.00 KHZ", true},
                        Case{12000, "SIBILANCE ABOVE 12.0 KHZ", false}}) {
    SCOPED_TRACE(c.hz);
    Panel pn;
    pn.set("freq", c.hz);
    pn.frame();
    const float x = dyn::deesser_x(l, c.hz);
    const Shape* m = pn.marker(x);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, 1.5f);
    EXPECT_EQ(m->color, kPink);
    const Shape* band = pn.filled(ui::at_opacity(kPink, 17));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->points[0], (ui::Vec2{x, 12}));
    EXPECT_EQ(band->points[1], (ui::Vec2{766, 374}));
    const Shape* t = pn.text(c.label);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color, kPink);
    // The width comes from the panel's own recorder, so the placement checks use the same text
    // metrics as the drawing.
    const float w = dyn::text_w(pn.rig.rec, c.label, ui::Family::Ui, 9.5f, 0.9f).width;
    if (c.right) {
      EXPECT_NEAR(t->points[0].x, x + 18, 1e-3);
      EXPECT_LT(x + 18 + w, 766 - 6);
    } else {
      EXPECT_GE(x + 18 + w, 766 - 6);
      EXPECT_LT(t->points[0].x, x - 8 - w + 3);  // ends 8 points left of the marker
      EXPECT_GT(t->points[0].x, x - 8 - w - 3);
    }
    const Shape* sp = pn.text("SPECTRUM");
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->color, kGrey);
  }
}

TEST(FxDeesserPanel, WithoutATapOnlyTheMarkerBandAndLabelAreLive) {
  Panel pn;
  pn.frame();
  EXPECT_EQ(pn.spectra(), 0u);
  EXPECT_EQ(pn.filled(kTrack), nullptr);  // no detector meter
  // Both colour and width identify the threshold mark, so amber lines of another width do not fail
  // the test.
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Line)) EXPECT_FALSE(s.color == kAmber && s.width == 1.5f);
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Text)) EXPECT_NE(s.color, kAmber) << s.text;  // no mark's text
  const Shape* gr = pn.text("0.0");
  ASSERT_NE(gr, nullptr);
  EXPECT_NE(pn.marker(dyn::deesser_x(layout(pn.rect), 6000)), nullptr);
  EXPECT_NE(pn.filled(ui::at_opacity(kPink, 17)), nullptr);
  EXPECT_NE(pn.text("SIBILANCE ABOVE 6.00 KHZ"), nullptr);
  // ... and the marker drags.
  const float x = dyn::deesser_x(layout(pn.rect), 6000);
  // The marker is a control and not a meter: its drag has to reach the host with no tap present.
  pn.drag({x, 200}, 46);
  ASSERT_FALSE(pn.host.log.empty());
  EXPECT_NEAR(pn.host.model("freq"), 7990, 1e-9);
}

TEST(FxDeesserPanel, SpectraAreDrawnFromTheSampleRingsUnlessTheInputIsSilent) {
  for (float gain : {0.0f, 0.3f}) {
    SCOPED_TRACE(gain);
    Panel pn;
    pn.make_tap(0, -120);
    // 20 frames of 800 samples are 16000, enough to fill the 8192-sample rings almost twice. With
    // gain 0 the rings are just as full, but of zeros, so the missing spectra come from silence
    // and not from a lack of samples.
    for (int f = 0; f < 20; ++f) {
      pn.feed(gain);
      pn.frame();
    }
    EXPECT_EQ(pn.rig.polylines(1.2f, kInLine).size(), gain > 0 ? 1u : 0u);
    EXPECT_EQ(pn.rig.polylines(1.2f, kOutLine).size(), gain > 0 ? 1u : 0u);
    if (gain > 0) {
      // n = clamp(floor(754 / 2), 64, 560) points across G.
      EXPECT_EQ(pn.rig.polylines(1.2f, kInLine)[0].points.size(), 377u);
      // The area under the curve is a mesh with a colour per vertex; the first vertex's colour is
      // enough to recognise it.
      bool fill = false;
      for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Mesh))
        fill |= !s.colors.empty() && s.colors[0] == (ui::Color{16, 36, 40, 51});
      EXPECT_TRUE(fill);
    }
  }
  // A tap without the sample rings draws no spectra and no harm.
  Panel pn;
  // Two rings only, so the sample rings at indices 2 and 3 do not exist and the panel must check
  // for them before reading.
  pn.meters.tap = dsp::tap::FxTap::make(2, 1024);
  pn.frame();
  EXPECT_EQ(pn.spectra(), 0u);
}

TEST(FxDeesserPanel, TheDetectorBarAndTheThresholdMark) {
  struct Case {
    float level;
    bool live;
    bool bright;
  };
  const dyn::DeesserLayout l = layout({{0, 0}, {820, 480}});
  const float x = dyn::deesser_x(l, 6000);
  // The meter sits 6 points right of the marker and is 6 wide. It runs from y = 34 to 358, 324
  // points for 72 dB, or 4.5 points per dB.
  const ui::Rect t{{x + 6, 12 + 22}, {x + 12, 374 - 16}};
  // Bright means strictly above the -30 dB threshold: -29.9 is bright, -30 itself is dim. -80 lies
  // below the scale and gives a bar of no height that is still drawn. When the panel is not live
  // the track stays but neither bar appears.
  for (const Case& c : {Case{-10, true, true}, Case{-29.9f, true, true}, Case{-30, true, false}, Case{-80, true, false},
                        Case{-10, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.live);
    Panel pn;
    pn.fx.live = c.live;
    pn.make_tap(4, c.level);
    pn.frame();
    const Shape* track = pn.filled(kTrack);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->points[0], t.min);
    EXPECT_EQ(track->points[1], t.max);
    const Shape* bright = pn.filled(kPink);
    const Shape* dim = pn.filled(ui::at_opacity(kPink, 114));
    const Shape* bar = c.bright ? bright : dim;
    if (!c.live) {
      EXPECT_EQ(bright, nullptr);
      EXPECT_EQ(dim, nullptr);
    } else {
      ASSERT_NE(bar, nullptr);
      EXPECT_EQ(c.bright ? dim : bright, nullptr);
      // For -10 dB this is 62 / 72, a bar 279 points high measured up from the bottom of the
      // track.
      const float frac = std::clamp((c.level + 72) / 72, 0.0f, 1.0f);
      EXPECT_NEAR(bar->points[0].y, t.max.y - t.height() * frac, 1e-3);
      EXPECT_EQ(bar->points[1], t.max);
    }
    // The threshold mark at -30 dB with its text.
    const float ty = t.max.y - t.height() * (42.0f / 72);
    bool mark = false;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Line))
      mark |= s.color == kAmber && s.width == 1.5f && s.points[0] == (ui::Vec2{x + 3, ty}) &&
              s.points[1] == (ui::Vec2{x + 58, ty});
    EXPECT_TRUE(mark);
    // Searches by colour as well as by string, because text() takes the string alone.
    const Shape* text = nullptr;
    for (const Shape& s : pn.rig.rec.shapes())
      if (s.kind == Shape::Kind::Text && s.text == "-30.0 dB" && s.color == kAmber) text = &s;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->size, 9.0f);
    EXPECT_NEAR(text->points[0].x, x + 18, 1e-3);
  }
}

TEST(FxDeesserPanel, TheGainReductionColumnKeepsSixDecibelsAtLeast) {
  struct Case {
    double amount;
    float gr;
    float range;
  };
  // The full scale is the larger of the set amount and 6 dB, so small amounts do not blow up small
  // reductions. A reduction of 30 on a scale of 24 is held at full height, and a negative one
  // counts as 0.
  for (const Case& c : {Case{3, 3, 6}, Case{0, 1.5f, 6}, Case{12, 3, 12}, Case{24, 30, 24}, Case{8, -2, 8}}) {
    SCOPED_TRACE(c.amount);
    Panel pn;
    pn.set("amount_db", c.amount);
    pn.make_tap(c.gr, -40);
    pn.frame();
    // The meter in C: (cx - 7, y0 + 16, cx + 7, y1 - 18), its bar growing down from the top.
    const float inner = (374 - 18) - (12 + 16) - 2;
    const Shape* bar = nullptr;
    // 791 is the middle of the column, (774 + 808) / 2, so the bar's top left corner is (785, 29).
    for (const Shape& s : pn.rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.color == kRed && s.points[0] == (ui::Vec2{791 - 7 + 1, 12 + 16 + 1}))
        bar = &s;
    const float f = std::clamp(c.gr / c.range, 0.0f, 1.0f);
    if (f * inner > 0.5f) {
      ASSERT_NE(bar, nullptr);
      EXPECT_NEAR(bar->points[1].y - bar->points[0].y, f * inner, 1e-3);
    } else {
      EXPECT_EQ(bar, nullptr);
      EXPECT_NE(pn.text("0.0"), nullptr);
    }
  }
}

TEST(FxDeesserPanel, TheMarkerDragsAlongTheAxisInOneGesture) {
  struct Case {
    float dx;
    double last;
  };
  const float x = dyn::deesser_x(layout({{0, 0}, {820, 480}}), 6000);
  // 400 points are about 3.6 octaves and would reach some 72600 Hz upwards or 496 Hz downwards, so
  // both are held at the parameter's ends. -46 points give about 4504 Hz, which the 10 Hz steps
  // turn into 4500.
  for (const Case& c : {Case{46, 7990}, Case{400, 12000}, Case{-400, 2000}, Case{-46, 4500}}) {
    SCOPED_TRACE(c.dx);
    Panel pn;
    pn.drag({x, 200}, c.dx);
    const auto& log = pn.host.log;
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), (Event{Event::Begin, "freq"}));
    EXPECT_EQ(log.back(), (Event{Event::End, "freq"}));
    size_t begins = 0;
    // Each value must carry a gesture id and all ids must be equal, which ties the whole drag
    // together as one edit.
    std::optional<std::string> gesture;
    for (const Event& e : log) {
      EXPECT_EQ(e.name, "freq");
      begins += e.kind == Event::Begin;
      if (e.kind != Event::Value) continue;
      EXPECT_GE(e.value, 2000);
      EXPECT_LE(e.value, 12000);
      ASSERT_TRUE(e.gesture.has_value());
      if (gesture) EXPECT_EQ(*e.gesture, *gesture);
      gesture = e.gesture;
    }
    EXPECT_EQ(begins, 1u);
    // The last entry is the End event, so the final value is the one just before it.
    EXPECT_NEAR(log[log.size() - 2].value, c.last, 1e-9);
  }
  // The axis: 46 points from 6000 Hz is 7992.7 Hz before the format's 10 Hz steps.
  EXPECT_NEAR(dyn::deesser_drag(layout({{0, 0}, {820, 480}}), 6000, 46), 7992.7, 0.05);
}

TEST(FxDeesserPanel, TheMarkerTurnsWhiteWhileHovered) {
  Panel pn;
  const float x = dyn::deesser_x(layout(pn.rect), 6000);
  // The pointer is 3 points beside the line, further than its drawn width reaches, so this also
  // checks that the area that reacts is wider than the line.
  pn.frame(ui::Vec2{x + 3, 200});
  pn.frame(ui::Vec2{x + 3, 200});
  const Shape* m = pn.marker(x);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->color, ui::Color::hex(0xFFFFFF));
  EXPECT_EQ(m->width, 2.0f);
}

TEST(FxDeesserPanel, TheSecondFlagGreysThePanelColour) {
  Panel pn;
  pn.model.bypass = 1;
  // -10 dB is above the threshold, so the detector bar takes the panel colour at full opacity; a
  // dim bar would not equal kGrey.
  pn.make_tap(2, -10);
  pn.frame();
  const Shape* m = pn.marker(dyn::deesser_x(layout(pn.rect), 6000));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->color, kGrey);
  EXPECT_NE(pn.filled(kGrey), nullptr);  // the detector bar, above the threshold
  EXPECT_EQ(pn.filled(kPink), nullptr);
  const Shape* t = pn.text("SIBILANCE ABOVE 6.00 KHZ");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->color, kGrey);
}

TEST(FxDeesserPanel, AFrameAllocatesByListsNotByPoints) {
  Panel pn;
  pn.make_tap(3, -20);
  // Counts one frame at size r after a first frame at the same size. feed() stays outside the
  // counter, so only the drawing is measured. Equal counts at two widths show that the number of
  // allocations does not grow with the number of points.
  auto count = [&](ui::Rect r) {
    pn.rect = r;
    pn.feed(0.3f);
    pn.frame();  // the analysers and the recorder's own lists grow to this size
    pn.feed(0.3f);
    testing_support::AllocCounter c;
    pn.frame();
    return c.allocations();
  };
  const uint64_t small = count({{0, 0}, {820, 480}});
  EXPECT_EQ(count({{0, 0}, {900, 520}}), small);  // 40 more columns in each spectrum
}

TEST(FxDeesserPanel, AFrameRendersOffscreen) {
  // The window is exactly as large as the panel and the offscreen target, so the PNG shows nothing
  // else.
  Panel pn({820, 480});
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 820, 480, error);
  // A machine without OpenGL skips this test; the checks on recorded shapes above do not need it.
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.make_tap(4.5f, -18);
  for (int f = 0; f < 20; ++f) {
    pn.feed(0.3f);
    pn.frame();
  }
  // Builds the last frame by hand instead of through frame(), because the draw data returned by
  // end_frame() is what gets rendered.
  ui::Ui u = pn.rig.h.begin_frame({});
  dyn::deesser_panel(pn.fx, u, pn.rect, pn.model, pn.meters);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_deesser_panel.png").string(), px));
  size_t pink = 0;
  // Only pixels of exactly this colour count; blended edges and the translucent band do not.
  for (size_t i = 0; i + 3 < px.rgba.size(); i += 4)
    pink += px.rgba[i] == 0xD9 && px.rgba[i + 1] == 0x8A && px.rgba[i + 2] == 0xC0;
  EXPECT_GT(pink, 200u);  // the knobs' arcs, the marker and the detector bar
}

}  // namespace
