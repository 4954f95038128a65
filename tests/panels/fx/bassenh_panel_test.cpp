// The bass enhancer panel against a recording painter, a fake host over the device's rows and
// fake taps: the crossover and the predicted bars at their places, the bars' rules, the
// crossover's drag and its limits, the ADDED meter and its readout, the head in a narrow panel,
// the spectra's need for a tap, when the bars are rebuilt, the knobs, the dispatcher's route,
// and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/color/bassenh_panel.h"
#include "panels/fx/panel_list.h"
#include "panels/ui/offscreen.h"
#include "panels/widgets/text.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_host::Event;
using ui::Shape;

const ui::Rect kRect{{0, 0}, {820, 480}};
const ui::Color kLow = ui::Color::hex(0x9A7BD8);
const ui::Color kHarm = ui::Color::hex(0xE3A545);
const std::string kDash = "\xE2\x80\x94";

struct Host : testing_host::FakeHost {
  Host() : FakeHost(rows()) {}
  static std::vector<dsp::ParamSpec> rows() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("bassenh");
    return {info->params.begin(), info->params.end()};
  }
  // This clock stands still, so whatever the panel times by the host sees no time pass, and a
  // change between two frames comes from the inputs.
  double now() const { return 1.0; }
};

struct Bar {
  float x, top;
  ui::Color color;
};

// Members are initialised in the order they are declared, so host and state have to stay above fx,
// which is built from them. The level in added lives here and not in the panel: bassenh_panel
// reads and updates it, which lets a test follow the meter from frame to frame.
struct Panel {
  Host host;
  model::Plugin model{.instance_id = "plugin", .device_id = "bassenh"};
  fx::FxUi state;
  fx::FxMeters meters;
  float added = -90.0f;
  fx::Fx<Host> fx{0.0, host, std::make_shared<const model::Project>(), state, 0.0, true};
  testing_host::Rig rig{{900, 560}};
  ui::Rect rect = kRect;

  // CACHE outlives a single panel and is keyed by the instance id, and the panels here share the
  // id "plugin". Without the clear, bars left by an earlier test could be taken for this one's.
  Panel() {
    rig.record = true;
    fx::color::CACHE.clear();
    model.params = dsp::defaults_of(Host::rows());
  }
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    rig.frame(at, down, [this](const ui::Ui& u) { fx::color::bassenh_panel(fx, u, rect, model, meters, added); });
  }
  // A horizontal drag as a user makes it: hover, press, four moves, release, one frame more.
  void drag_x(ui::Vec2 from, float dx) {
    frame(from);
    frame(from, true);
    for (int i = 1; i <= 4; ++i) frame(ui::Vec2{from.x + dx * float(i) / 4, from.y}, true);
    frame(ui::Vec2{from.x + dx, from.y});
    frame(ui::Vec2{from.x + dx, from.y});
  }
  // Lays the frame out again on a scratch recorder, which gives the graph's rectangle without
  // adding shapes to the rig's. The 48 points cut from the right do not belong to the frequency
  // plot.
  ui::Rect plot() const {
    ui::Recorder scratch;
    const ui::Rect c = fx::dynamics::frame(scratch, rect, 1).graph;
    return fx::color::bass_plot({c.min, {c.max.x - 48, c.max.y}});
  }
  // The bars: filled rectangles 10 wide with corner radius 2 resting on the base.
  std::vector<Bar> bars() const {
    // The match is by exact float comparison, so the base, width and radius must be the panel's
    // own numbers. The list keeps the drawing order, which the tests rely on: the note first, then
    // its harmonics upwards.
    std::vector<Bar> out;
    const float yb = plot().max.y - 16;
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (s.radius == 2 && s.points[1].y == yb && s.points[1].x - s.points[0].x == 10)
        out.push_back({(s.points[0].x + s.points[1].x) / 2, s.points[0].y, s.color});
    return out;
  }
  // The x of the crossover's line: the vertical 1.5- or 2-point line across the plot.
  std::optional<float> crossover() const {
    const ui::Rect g = plot();
    for (const Shape& s : rig.shapes_of(Shape::Kind::Line))
      if ((s.width == 1.5f || s.width == 2.0f) && s.points[0].y == g.min.y && s.points[1].y == g.max.y)
        return s.points[0].x;
    return std::nullopt;
  }
};

TEST(FxBassEnhPanel, TheDefaultsOnAnEightHundredTwentyPointPanel) {
  Panel pn;
  pn.frame();
  ASSERT_TRUE(pn.crossover());
  // The log axis from 20 to 2000 Hz covers two decades, so 100 Hz lies log10(5) / 2 = 0.35 of the
  // way along. On a plot about 748 points wide that starts near 12, this is 273.4.
  EXPECT_NEAR(*pn.crossover(), 273.4, 0.1);
  ASSERT_NE(pn.rig.text_shape("100 Hz"), nullptr);
  // The note at 55 Hz, its harmonics at 110, 165 and 220 Hz (-15.2, -16.1 and -22.3 dB).
  const std::vector<Bar> bars = pn.bars();
  ASSERT_EQ(bars.size(), 4u);
  // A bar's base is -54 dB and its full height 0 dB, so the note at -6 dB fills 48 / 54 = 0.89 of
  // the height and the second harmonic at -15.2 dB fills 38.8 / 54 = 0.72.
  const Bar want[] = {{176.3f, 88.7f, ui::at_opacity(kLow, 191)},
                      {288.9f, 140.3f, ui::at_opacity(kHarm, 242)},
                      {354.8f, 145.4f, ui::at_opacity(kHarm, 242)},
                      {401.5f, 180.3f, ui::at_opacity(kHarm, 242)}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(bars[i].x, want[i].x, 1) << i;
    EXPECT_NEAR(bars[i].top, want[i].top, 1) << i;
    EXPECT_EQ(bars[i].color, want[i].color) << i;
  }
  const fx::color::Points p = fx::color::bass_predicted(100, 0.5, 0, 48000);
  const float levels[] = {-6, -15.2f, -16.1f, -22.3f};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(p[i].y, levels[i], 0.05) << i;
  for (std::string_view t : {"LOW END", "BASS", "ADDED HARMONICS", "NOTE", "2\xC3\x97", "3\xC3\x97", "4\xC3\x97",
                             "PHONE SPEAKERS PLAY FROM HERE \xE2\x86\x92", "ADDED", "HARMONICS", "FREQUENCY",
                             "ORIGINAL BASS", "OUTPUT", "50 %"})
    EXPECT_NE(pn.rig.text_shape(t), nullptr) << t;
}

TEST(FxBassEnhPanel, TheBarsFollowTheCrossoverTheAmountAndTheBassLevel) {
  // The note sits at 0.55 of the crossover but not under 25 Hz: 100 gives 55 and 250 gives 137.5,
  // while 40 would give 22 and is held at 25. Its level is -6 dB plus the bass gain, so -24 gives
  // -30 and +6 gives 0, the top of the scale.
  struct Case {
    double freq, harmonics, bass_db;
    float note_hz;      // where the note sits
    double note_db;     // its bar's level
    size_t harm_bars;   // harmonic bars drawn
  };
  const ui::Rect g = Panel().plot();
  const float yb = g.max.y - 16, hb = yb - g.min.y - 22;
  const kitx::FreqAxis axis{g, 20, 2000};
  for (const Case& c : {Case{100, 0, 0, 55, -6, 0}, Case{40, 0.5, 0, 25, -6, 3}, Case{100, 0.5, -24, 55, -30, 3},
                        Case{100, 0.5, 6, 55, 0, 3}, Case{250, 1, 0, 137.5, -6, 3}}) {
    Panel pn;
    pn.set("freq", c.freq);
    pn.set("harmonics", c.harmonics);
    pn.set("bass_db", c.bass_db);
    pn.frame();
    const std::vector<Bar> bars = pn.bars();
    ASSERT_EQ(bars.size(), 1 + c.harm_bars) << c.freq;
    EXPECT_NEAR(bars[0].x, axis.x_of(c.note_hz), 1e-3) << c.freq;
    EXPECT_NEAR(bars[0].top, yb - hb * float((c.note_db + 54) / 54), 1e-3) << c.freq;
    for (size_t k = 1; k < bars.size(); ++k) EXPECT_NEAR(bars[k].x, axis.x_of((k + 1) * c.note_hz), 1e-3) << c.freq;
    // Without harmonics their captions stay at the base.
    if (c.harm_bars == 0)
      for (std::string_view t : {"2\xC3\x97", "3\xC3\x97", "4\xC3\x97"}) {
        const Shape* s = pn.rig.text_shape(t);
        ASSERT_NE(s, nullptr) << t;
        // A recorded text's y depends on the font's metrics. The expected caption is therefore
        // drawn with the same fonts, centred 9 points above the base, and the two recorded
        // positions are compared.
        ui::Recorder at_base(pn.rig.rec.fonts());
        widgets::caps(at_base, {s->points[0].x, yb - 9}, ui::Anchor::center(), t, kHarm);
        EXPECT_FLOAT_EQ(s->points[0].y, at_base.shapes().at(0).points[0].y) << t;
      }
  }
  // With no harmonics the 3x point reads -120 dB, far under the -54 dB base, which leaves no bar
  // to draw.
  EXPECT_EQ(fx::color::bass_predicted(100, 0, 0, 48000)[2].y, -120.0f);
}

TEST(FxBassEnhPanel, TheCrossoverDragsAlongTheAxisWithinItsRange) {
  struct Case {
    double start;
    float dx;
    double want;
  };
  // A drag of 66 points on the 748-point, two-decade axis multiplies the frequency by 10^(2 * 66 /
  // 748) = 1.5, so 100 goes to 150 and 200 goes back to 133, in whole hertz. Drags of 400 points
  // would reach about 1170 Hz or 9 Hz and stop at the limits, 250 and 40.
  for (const Case& c : {Case{100, 66, 150}, Case{100, 400, 250}, Case{100, -400, 40}, Case{200, -66, 133}}) {
    Panel pn;
    pn.set("freq", c.start);
    pn.frame();
    pn.drag_x({*pn.crossover(), pn.plot().centre().y}, c.dx);
    ASSERT_GE(pn.host.log.size(), 3u) << c.dx;
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, "freq"}));
    EXPECT_EQ(pn.host.log.back(), (Event{Event::End, "freq"}));
    EXPECT_NEAR(pn.host.model("freq"), c.want, 1e-9) << c.start << " " << c.dx;
    // The line follows.
    const kitx::FreqAxis axis{pn.plot(), 20, 2000};
    EXPECT_NEAR(*pn.crossover(), axis.x_of(c.want), 1e-3);
  }
}

TEST(FxBassEnhPanel, TheAddedMeterRisesAtOnceAndFallsByAShare) {
  // The dash is decided on the raw level, at -60 and below, before any rounding: -59.6 is still
  // above the limit and so reads "-60".
  EXPECT_EQ(fx::color::bass_added_text(-61), kDash);
  EXPECT_EQ(fx::color::bass_added_text(-60), kDash);
  EXPECT_EQ(fx::color::bass_added_text(-12.4f), "-12");
  EXPECT_EQ(fx::color::bass_added_text(-59.6f), "-60");

  Panel pn;
  pn.meters.tap = dsp::tap::FxTap::make(3, 64);
  // Word 1 carries the added level as a linear amplitude: 20 * log10(0.25) = -12.04 dB. A single
  // frame takes the meter there from its start at -90.
  pn.meters.tap->store(1, 0.25f);
  pn.frame();
  EXPECT_NEAR(pn.added, -12.04f, 0.01);
  EXPECT_NE(pn.rig.text_shape("-12"), nullptr);
  // The fill: a quarter of the level is -12 dB, three quarters of the 48 dB bar.
  const ui::Rect c = [&] {
    ui::Recorder scratch;
    return fx::dynamics::frame(scratch, pn.rect, 1).graph;
  }();
  const float yt = c.min.y + 22, yb = c.max.y - 20;
  bool fill = false;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
    fill |= s.color == kHarm && s.radius == 1 && std::fabs(s.points[0].y - (yb - (yb - yt) * (pn.added + 48) / 48)) < 1e-3;
  EXPECT_TRUE(fill);
  pn.meters.tap->store(1, 0.0f);
  pn.frame();
  // A level of zero counts as -140 dB, and a fall covers 8 % of the remaining distance in a frame:
  // -12.04 + 0.08 * (-127.96) = -22.28.
  EXPECT_NEAR(pn.added, -12.04f + 0.08f * (-140 - -12.04f), 0.01);
  // Without a tap (or with the live flag clear) it falls toward -90 and shows the dash.
  pn.meters.tap.reset();
  for (int i = 0; i < 200; ++i) pn.frame();
  EXPECT_NEAR(pn.added, -90, 0.5);
  EXPECT_NE(pn.rig.text_shape(kDash), nullptr);
}

TEST(FxBassEnhPanel, SpectraNeedATapWithThreeRingsAndSound) {
  struct Case {
    size_t rings;
    bool live;
    size_t meshes;
  };
  // The rings hold the input, the output and the added harmonics, in that order, and the two
  // meshes are the spectra of the last two. With the third ring missing, not even the output is
  // drawn.
  for (const Case& c : {Case{3, true, 2}, Case{2, true, 0}, Case{3, false, 0}}) {
    Panel pn;
    pn.fx.live = c.live;
    pn.meters.tap = dsp::tap::FxTap::make(c.rings, 8192);
    const std::vector<float> x = testing_support::sine(110, 48000, 8192, 0.5);
    for (size_t f = 0; f < 6; ++f) {
      for (size_t i = 0; i < 800; ++i)
        for (auto& r : pn.meters.tap->rings) r->push(x[(f * 800 + i) % x.size()]);
      pn.frame();
    }
    EXPECT_EQ(pn.rig.shapes_of(Shape::Kind::Mesh).size(), c.meshes) << c.rings << c.live;
  }
  // A silent harmonics ring is not drawn; the output is.
  Panel pn;
  pn.meters.tap = dsp::tap::FxTap::make(3, 8192);
  const std::vector<float> x = testing_support::sine(110, 48000, 8192, 0.5);
  for (size_t f = 0; f < 6; ++f) {
    for (size_t i = 0; i < 800; ++i) {
      pn.meters.tap->rings[0]->push(x[(f * 800 + i) % x.size()]);
      pn.meters.tap->rings[1]->push(x[(f * 800 + i) % x.size()]);
      // Zeros are pushed in step with the other rings, so this ring is as full as they are:
      // silence, not a lack of samples, is what keeps its mesh away.
      pn.meters.tap->rings[2]->push(0.0f);
    }
    pn.frame();
  }
  EXPECT_EQ(pn.rig.shapes_of(Shape::Kind::Mesh).size(), 1u);
}

TEST(FxBassEnhPanel, ANarrowPanelDropsTheHarmonicsCaptionThenTheBass) {
  struct Case {
    float width;
    bool bass, harmonics;
  };
  std::vector<Case> cases = {{820, true, true}};
  // Find the widths where each caption stops fitting, narrowing one panel.
  Panel pn;
  // The list gets an entry for the full width, one for the first width without the harmonics
  // caption and one for the first without the bass. Were both to go in the same step, the second
  // entry would have bass false and the check after the loop would fail.
  for (float w = 820; w > 100; w -= 2) {
    pn.rect = {{0, 0}, {w, 480}};
    pn.frame();
    const bool bass = pn.rig.text_shape("BASS") != nullptr, harm = pn.rig.text_shape("ADDED HARMONICS") != nullptr;
    EXPECT_TRUE(bass || !harm) << w;  // the harmonics caption never stays without the bass
    if (!harm && cases.size() == 1) cases.push_back({w, bass, harm});
    if (!bass) {
      cases.push_back({w, bass, harm});
      break;
    }
  }
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_TRUE(cases[1].bass);
  EXPECT_FALSE(cases[2].bass);
  EXPECT_LT(cases[2].width, cases[1].width);
  // Where "ADDED HARMONICS" goes, it would have passed the graph's right edge less 8.
  pn.rect = {{0, 0}, {cases[1].width, 480}};
  pn.frame();
  const Shape* bass = pn.rig.text_shape("BASS");
  ASSERT_NE(bass, nullptr);
  const float bass_end = bass->points[0].x + fx::dynamics::text_w(pn.rig.rec, "BASS", ui::Family::Ui, 9.5f, 0.9f).width;
  const float harm = fx::dynamics::text_w(pn.rig.rec, "ADDED HARMONICS", ui::Family::Ui, 9.5f, 0.9f).width;
  EXPECT_GT(bass_end + 12 + harm, pn.plot().max.x - 8 - 1.0f);
}

TEST(FxBassEnhPanel, BarsAreRebuiltOnlyWhenTheirInputsMove) {
  Panel pn;
  pn.frame();
  const fx::color::Points mark = {{100, -3}};
  // Swaps the cached bars for a marker and leaves the rest of the entry alone, so the panel still
  // takes it for current. Reuse keeps the marker, a rebuild overwrites it. Since at() throws when
  // there is no entry, a frame has to be drawn first.
  auto poison = [&] { fx::color::CACHE.at(fx::color::slot("plugin", 30)).points = mark; };
  auto kept = [&] { return fx::color::CACHE.at(fx::color::slot("plugin", 30)).points == mark; };
  poison();
  pn.set("output_db", 6);
  pn.frame();
  EXPECT_TRUE(kept());
  for (const auto& [name, v] : {std::pair{"freq", 120.0}, {"harmonics", 0.7}, {"bass_db", -3.0}}) {
    poison();
    pn.set(name, v);
    pn.frame();
    EXPECT_FALSE(kept()) << name;
  }
  poison();
  pn.fx.project = std::make_shared<const model::Project>(model::Project{.sample_rate = 44100});
  pn.frame();
  EXPECT_FALSE(kept());
}

TEST(FxBassEnhPanel, TheKnobsDragTheirParameters) {
  Panel pn;
  ui::Recorder scratch;
  const fx::dynamics::FrameLayout f = fx::dynamics::frame(scratch, pn.rect, 1);
  const ui::Rect& s = f.strip;
  // The strip gives its left 32 % to the harmonics knob, centred at 16 %, and the rest to three
  // columns no wider than 0.9 k + 62. The row of three is centred in that rest, so its knobs stand
  // 0.5, 1.5 and 2.5 columns from left.
  const float k = f.knob, x1 = s.min.x + 0.32f * s.width(), sw = std::min((s.max.x - x1) / 3, 0.9f * k + 62);
  const float left = (x1 + s.max.x) / 2 - 1.5f * sw, ky = s.min.y + 8 + 0.45f * k + 2;
  struct Knob {
    ui::Vec2 at;
    std::string_view name;
  };
  for (const Knob& c : {Knob{{s.min.x + 0.16f * s.width(), s.min.y + 8 + k / 2 - 2}, "harmonics"},
                        Knob{{left + 0.5f * sw, ky}, "freq"}, Knob{{left + 1.5f * sw, ky}, "bass_db"},
                        Knob{{left + 2.5f * sw, ky}, "output_db"}}) {
    pn.host.log.clear();
    // A drag of -400 is long enough to take each of the four from its default to its maximum, so
    // it tests the upper limit as well.
    testing_host::Rig::drag(c.at, -400, false, [&](std::optional<ui::Vec2> at, bool down, bool) { pn.frame(at, down); });
    EXPECT_EQ(pn.host.model(c.name), pn.host.row(c.name)->max) << c.name;
    ASSERT_FALSE(pn.host.log.empty()) << c.name;
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, std::string(c.name)}));
    EXPECT_EQ(pn.host.log.back(), (Event{Event::End, std::string(c.name)}));
  }
  EXPECT_NE(pn.rig.text_shape("100 %"), nullptr);
}

TEST(FxBassEnhPanel, TheDispatcherRoutesTheDeviceAndKeepsTheLevel) {
  Panel pn;
  EXPECT_TRUE(fx::has_panel("bassenh"));
  fx::PanelSlot slot;
  slot.meters.tap = dsp::tap::FxTap::make(3, 64);
  slot.meters.tap->store(1, 0.5f);
  bool drawn = false;
  pn.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    drawn = fx::fx_panel(pn.host, u, kRect, "plugin", pn.model, slot, 0.0, true, nullptr);
  });
  EXPECT_TRUE(drawn);
  // The dispatcher keeps the panel's state in the slot, so the level is read there and not from
  // pn.added: 20 * log10(0.5) = -6.02 dB. The type is asserted first because std::get throws on
  // another alternative.
  ASSERT_TRUE(std::holds_alternative<fx::color::BassEnhPanel>(slot.state));
  EXPECT_NEAR(std::get<fx::color::BassEnhPanel>(slot.state).added, -6.02f, 0.01);
  EXPECT_NE(pn.rig.text_shape("LOW END"), nullptr);
}

TEST(FxBassEnhPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 560, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.meters.tap = dsp::tap::FxTap::make(3, 8192);
  const std::vector<float> note = testing_support::sine(55, 48000, 8192, 0.5);
  const std::vector<float> harm = testing_support::sine(110, 48000, 8192, 0.1);
  for (size_t i = 0; i < note.size(); ++i) {
    pn.meters.tap->rings[0]->push(note[i]);
    pn.meters.tap->rings[1]->push(note[i] + harm[i]);
    pn.meters.tap->rings[2]->push(harm[i]);
  }
  pn.meters.tap->store(1, 0.1f);
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::color::bassenh_panel(pn.fx, u, pn.rect, pn.model, pn.meters, pn.added);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  auto at = [&](float x, float y) {
    // Four bytes a pixel in rows of 900: (860, 500) starts at byte (500 * 900 + 860) * 4 =
    // 1803440.
    const uint8_t* c = &px.rgba[(size_t(y) * 900 + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(at(860, 500), ui::Color::hex(0x070A12));  // outside the panel
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_bassenh_panel.png").string(), px));
}

}  // namespace
