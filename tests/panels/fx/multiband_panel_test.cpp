// The multiband panel against a recording painter, a fake host over the multiband's rows and fake
// taps: each band's reduction text, bar and level bar, the threshold scale, the crossovers' rule
// and drag, the spectra's ring check, the narrow knob layout, the second flag; and one offscreen
// frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/multiband_panel.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

// Grey is expected for a reduction that reads 0.0 and for the band's name under the second flag,
// red for a reduction that shows; the third is the low band's own colour.
const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kRed = ui::Color::hex(0xE06A4A);
const ui::Color kLow = ui::Color::hex(0xD46A6A);

// Copies the device's rows, as the host keeps its own list. The id must be registered, since the
// pointer is not checked.
std::vector<dsp::ParamSpec> mb_rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("multiband");
  return {info->params.begin(), info->params.end()};
}

// The panel with its host, clock and meters. fx takes host and state in its initialiser, so they
// have to be declared before it. The meters start without a tap, and the panel must draw in that
// state too.
struct Mb {
  FakeHost host{mb_rows()};
  model::Plugin model{.instance_id = "plugin", .device_id = "multiband"};
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  fx::FxMeters meters;
  Rig rig{{1300, 676}};
  ui::Rect rect{{0, 0}, {1200, 600}};
  Mb() { rig.record = true; }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // Fills a tap in which only the low band does anything. Word 0 is that band's reduction and word
  // 3 its level; the other two bands get no reduction and a level of -120 dB, so a bar found by a
  // test belongs to the low band.
  void tap(size_t rings, float gr_low, float level_low) {
    meters.tap = dsp::tap::FxTap::make(rings, 16384);
    meters.tap->set_rates(48000, 120);
    // Ring r holds a sine of r + 1 times the first ring's frequency, so the rings differ from one
    // another. The 9000 samples fit in the 16384 places.
    for (size_t r = 0; r < rings; ++r)
      for (int i = 0; i < 9000; ++i) meters.tap->rings[r]->push(0.2f * float(std::sin(i * 0.02 * double(r + 1))));
    meters.tap->store(0, gr_low);
    meters.tap->store(3, level_low);
    for (int w : {1, 2}) meters.tap->store(w, 0.0f);
    for (int w : {4, 5}) meters.tap->store(w, -120.0f);
  }
  // The last argument repeats the panel's own switch at 780 points. If the two disagree, the
  // positions the tests look for are no longer where the panel draws.
  ui::Rect graph() const {
    ui::Recorder scratch;
    return fx::dynamics::frame(scratch, rect, rect.width() >= 780 ? 1 : 2).graph;
  }
  fx::dynamics::FrameLayout layout() const {
    ui::Recorder scratch;
    return fx::dynamics::frame(scratch, rect, rect.width() >= 780 ? 1 : 2);
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    // Moves the panel's clock on by a sixtieth of a second before each frame, so several calls in
    // a row are also time passing.
    fx.now += 1.0 / 60;
    rig.frame(at, down, [this](const ui::Ui& u) { fx::dynamics::multiband_panel(fx, u, rect, model, meters); });
  }
  // Hover, press, four moves of a quarter of the way each, release, and one more frame with the
  // button up. The hover comes first because ImGui settles what is under the pointer from frame to
  // frame.
  void drag(ui::Vec2 from, ui::Vec2 d) {
    frame(from, false);
    frame(from, true);
    for (int i = 1; i <= 4; ++i) frame(ui::Vec2{from.x + d.x * float(i) / 4, from.y + d.y * float(i) / 4}, true);
    frame(from + d, false);
    frame(from + d, false);
  }
  std::vector<Shape> of(Shape::Kind k) const { return rig.shapes_of(k); }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The low band's gain-reduction bar.
  const Shape* gr_bar() const {
    // The bar is known by its top left corner alone, 3 points in and 20 down from the graph's.
    // Null means that no bar was drawn, which some cases expect.
    const ui::Rect g = graph();
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.points[0] == (ui::Vec2{g.min.x + 3, g.min.y + 20})) return &s;
    return nullptr;
  }
  // The low band's level bar: 4 points wide ending at G.y1 - 16.
  const Shape* level_bar() const {
    // The horizontal place is not looked at, so another band's bar would match as well; tap()
    // keeps those bands too quiet to have one.
    const ui::Rect g = graph();
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.points[1].y == g.max.y - 16 && s.points[1].x - s.points[0].x == 4)
        return &s;
    return nullptr;
  }
};

TEST(FxMultibandPanel, ReductionTextBarAndLevelBar) {
  struct Case {
    float gr;
    const char* text;
    ui::Color color;
    float bar;  // in graph heights
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The text rounds to a tenth: 0.04 reads 0.0 in grey, 0.06 reads -0.1 in red. The bar is the
  // reduction over 48 of the graph's height and stops at half: 24 gives 0.5, and so does 48. NaN
  // and negative values count as no reduction.
  for (const Case& c : {Case{0.04f, "0.0 dB", kGrey, 0.04f / 48}, Case{0.06f, "-0.1 dB", kRed, 0.06f / 48},
                        Case{24, "-24.0 dB", kRed, 0.5f}, Case{48, "-48.0 dB", kRed, 0.5f}, Case{nan, "0.0 dB", kGrey, 0},
                        Case{-3, "0.0 dB", kGrey, 0}}) {
    Mb m;
    m.tap(8, c.gr, -20);
    m.frame();
    const Shape* t = m.text(c.text);
    ASSERT_NE(t, nullptr) << c.gr;
    EXPECT_EQ(t->color, c.color) << c.gr;
    const float h = c.bar * m.graph().height();
    const Shape* bar = m.gr_bar();
    // A bar of half a point or less is expected to be left out. 0.04 dB is 1/1200 of the graph's
    // height, which is no more than half a point in a panel of 600.
    if (h > 0.5f) {
      ASSERT_NE(bar, nullptr) << c.gr;
      EXPECT_NEAR(bar->points[1].y - bar->points[0].y, h, 1e-3) << c.gr;
    } else {
      EXPECT_EQ(bar, nullptr) << c.gr;
    }
  }
  struct Level {
    float level;
    bool live, shown;
  };
  // The bar needs a live tap and a finite level above -60 dB, the bottom of the scale; a level of
  // exactly -60 has no height to show.
  for (const Level& l : {Level{-20, true, true}, Level{-10, true, true}, Level{-60, true, false}, Level{-70, true, false},
                         Level{-20, false, false}, Level{nan, true, false}}) {
    Mb m;
    m.tap(8, 0, l.level);
    m.fx.live = l.live;
    m.frame();
    const Shape* bar = m.level_bar();
    EXPECT_EQ(bar != nullptr, l.shown) << l.level << l.live;
    // At exactly the threshold the bar is still dim, so the comparison in the panel has to be a
    // strict one.
    if (bar) EXPECT_EQ(bar->color, ui::at_opacity(kLow, l.level > -20 ? 242 : 102));  // over the -20 dB threshold: bright
  }
}

TEST(FxMultibandPanel, ThresholdScaleAndDrag) {
  Mb m;
  const ui::Rect g = m.graph();
  const fx::dynamics::MbScale s{g};
  // The scale puts 0 dB 30 points under the graph's top and -60 dB 16 points above its bottom.
  // Anything lower stays on the bottom line, as the -90 case shows.
  EXPECT_FLOAT_EQ(s.y(-60), g.max.y - 16);
  EXPECT_FLOAT_EQ(s.y(0), g.min.y + 30);
  EXPECT_FLOAT_EQ(s.y(-90), g.max.y - 16);
  m.set("low_threshold_db", -60);
  m.frame();
  const Shape* t = m.text(kit::Fmt::show(kit::Fmt::Db, -60));
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->points[0].y + 4.5f, g.max.y - 16 - 8, 0.5);  // a 9-point text centred there
  // 10 dB up from -40 on the mid band.
  Mb d;
  // The two frequencies must agree with the crossovers the panel draws, as the drag starts in the
  // middle of the band between them.
  const auto b = fx::dynamics::mb_bands(s, 150, 3000);
  // The 46 points are the 30 above the scale and the 16 below it, spread over 60 dB.
  const float per_db = (g.height() - 46) / 60;
  d.set("mid_threshold_db", -40);
  // The pointer moves by whole points and up is negative. The expected value below is worked out
  // from the rounded distance, so the rounding itself is not counted as an error.
  d.drag({(b[1].x0 + b[1].x1) / 2, s.y(-40)}, {0, -std::round(10 * per_db)});
  EXPECT_NEAR(d.host.model("mid_threshold_db"), -40 + std::round(10 * per_db) / per_db, 0.06);
  ASSERT_GE(d.host.log.size(), 3u);
  EXPECT_EQ(d.host.log.front().kind, testing_host::Event::Begin);
  EXPECT_EQ(d.host.log.back().kind, testing_host::Event::End);
}

TEST(FxMultibandPanel, CrossoversKeepTheirOrderAndDragAlongTheAxis) {
  Mb m;
  const fx::dynamics::MbScale s{m.graph()};
  // 800 is more than 1.5 times 500, which is 750, so the border stays where it was asked for; 700
  // is less and is drawn at 750.
  const auto b = fx::dynamics::mb_bands(s, 500, 800);
  EXPECT_FLOAT_EQ(b[1].x1, s.x(800));
  const auto c = fx::dynamics::mb_bands(s, 500, 700);  // below 1.5 x low: the border moves up
  EXPECT_FLOAT_EQ(c[1].x1, s.x(750));
  // The axis is logarithmic: the width from 150 to 1500 Hz, added anywhere, multiplies the
  // frequency by ten.
  EXPECT_NEAR(fx::dynamics::mb_freq_drag(s, 150, s.x(1500) - s.x(150)), 1500, 1e-2);  // float x
  // Through the panel: one decade's width from 150 Hz, clamped to the parameter's 500 Hz.
  const float decade = s.x(1500) - s.x(150);
  // The move aims at about 1500 Hz, so the result of 500 comes from the parameter's range and not
  // from the pointer.
  m.drag({s.x(150), m.graph().min.y + 60}, {std::round(decade), 0});
  EXPECT_NEAR(m.host.model("low_freq"), 500, 1e-9);
  m.set("low_freq", 500);
  m.set("high_freq", 800);
  m.frame();
  // Both labels must be there when the crossovers are close together.
  EXPECT_NE(m.text(kit::fmt_hz(500)), nullptr);
  EXPECT_NE(m.text(kit::fmt_hz(800)), nullptr);
}

TEST(FxMultibandPanel, SpectraNeedEightRings) {
  // No tap at all, one ring too few, and just enough. With eight rings two spectrum lines are
  // expected, told from other polylines by their width of 1.2.
  for (size_t rings : {size_t(0), size_t(7), size_t(8)}) {
    Mb m;
    if (rings) m.tap(rings, 0, -120);
    for (int i = 0; i < 3; ++i) m.frame();
    size_t spectra = 0;
    for (const Shape& s : m.of(Shape::Kind::Polyline)) spectra += s.width == 1.2f;
    EXPECT_EQ(spectra, rings == 8 ? 2u : 0u) << rings;
  }
}

TEST(FxMultibandPanel, ANarrowPanelPutsTheHighBandUnderTheLow) {
  Mb m;
  // 700 points is under the switch at 780, so the knob groups are laid out in two rows.
  m.rect = {{0, 0}, {700, 520}};
  m.frame();
  std::vector<const Shape*> thresh;
  for (const Shape& s : m.rig.rec.shapes())
    if (s.kind == Shape::Kind::Text && s.text == "THRESH") thresh.push_back(&s);
  // The captions come in drawing order: low, mid, high. The count has to be right before the
  // indices below mean anything.
  ASSERT_EQ(thresh.size(), 3u);
  EXPECT_NEAR(thresh[2]->points[0].x, thresh[0]->points[0].x, 1e-3);  // high under low
  EXPECT_GT(thresh[2]->points[0].y, thresh[0]->points[0].y);
  EXPECT_EQ(thresh[1]->points[0].y, thresh[0]->points[0].y);
  const Shape* attack = m.text("ATTACK");
  ASSERT_NE(attack, nullptr);
  EXPECT_NEAR(attack->points[0].y, thresh[2]->points[0].y, 1.01);  // beside the high band (1 point higher)
  EXPECT_GT(attack->points[0].x, m.rect.width() / 2);
}

TEST(FxMultibandPanel, TheSecondFlagGreysTheGraphAndKeepsTheKnobGroups) {
  Mb m;
  // The flag is set on the plugin's model, not among the host's parameter values.
  m.model.bypass = 1;
  m.frame();
  const Shape* low = m.text("LOW");
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->color, kGrey);
  bool fill = false, strip = false;
  const ui::Rect g = m.graph();
  for (const Shape& s : m.of(Shape::Kind::RectFilled)) {
    // The band's faint fill is known by its corner and colour, the knob group's strip by its
    // colour alone. Both keep the low band's colour while the name turns grey.
    fill |= s.points[0] == g.min && s.color == ui::at_opacity(kLow, 5);
    strip |= s.color == ui::at_opacity(kLow, 204);
  }
  EXPECT_TRUE(fill);
  EXPECT_TRUE(strip);
}

TEST(FxMultibandPanel, AFrameRendersOffscreen) {
  Mb m;
  std::string error;
  auto off = ui::Offscreen::create(m.rig.h.context(), 1300, 676, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  m.tap(8, 4.5f, -18);
  // These frames go through the rig and let the clock run. The one that is rendered is built by
  // hand below, as the renderer needs the result of end_frame.
  for (int i = 0; i < 3; ++i) m.frame();
  ui::Ui u = m.rig.h.begin_frame({});
  fx::dynamics::multiband_panel(m.fx, u, m.rect, m.model, m.meters);
  ui::Pixels px = off->render(m.rig.h.end_frame(), 0x070A12);
  // Checks a pixel 6 points in from the corner, which must still have the clear colour, so the
  // panel has painted nothing visible there.
  const uint8_t* c = &px.rgba[(size_t(6) * 1300 + 6) * 4];
  EXPECT_EQ((ui::Color{c[0], c[1], c[2], c[3]}), ui::Color::hex(0x070A12));
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_multiband_panel.png").string(), px));
}

}  // namespace
