// The oscillator section and the modulation card with a fake host, a recording painter and
// scripted headless frames: wave descriptors, the wave pictures' clicks, dark and glowing waves
// and note names, the card's layout; the depth bars' fill, drag and reset, the rate knob that only
// free LFOs show, the wheel switch, the LFO lights without a tap, the matrix rows' height, a
// choice past its labels; and every control of both cards bound to a real row.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/dsp/zorvik/params.h"
#include "panels/zorvik/modulation.h"
#include "panels/zorvik/oscillators.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/zorvik/rows.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using ui::Shape;

using zorvik_test::rows;

// Draws one card per frame against a fake host, `modulation` choosing which. The names that the
// card exposes pile up in `exposed` from frame to frame until a test clears them.
struct Cards {
  FakeHost host{rows()};
  model::Plugin model;
  std::shared_ptr<dsp::tap::FxTap> tap;
  bool live = false;
  testing_host::Rig rig{{400, 320}};
  ui::Rect osc_rect{{0, 0}, {320, 300}};
  ui::Rect mod_rect{{0, 0}, {380, 320}};
  std::set<std::string> exposed;
  bool modulation = false;

  Cards() {
    model.instance_id = "plugin";
    rig.record = true;
  }
  // Fills a tap as a sounding synth would: the note names expected below, A4 for 69 and C4 for 60,
  // show that words 9 and 10 hold MIDI note numbers.
  void keys_held(float pitch1 = 69, float pitch2 = 60) {
    tap = dsp::tap::FxTap::make(1, 64);
    tap->store(8, 1);
    tap->store(9, pitch1);
    tap->store(10, pitch2);
    live = true;
  }
  void frame(std::optional<ui::Vec2> p = std::nullopt, bool down = false, bool secondary = false, bool shift = false) {
    rig.frame(p, down, [&](const ui::Ui& base) {
      // The exposer is set on a copy because the rig hands out a const Ui. Its lambda captures
      // nothing, so the fixture travels as the void pointer and is cast back.
      ui::Ui u = base;
      u.set_exposer([](void* to, std::string_view n, ui::Rect) { static_cast<Cards*>(to)->exposed.emplace(n); }, this);
      if (modulation)
        zorvik::qw_modulation(host, u, mod_rect, model, tap.get());
      else
        zorvik::qw_oscillators(host, u, osc_rect, model, tap.get(), live);
    }, secondary, shift);
  }
  // Hover, press, release. `secondary` swaps the button that goes down in the middle frame, so the
  // two are never down together.
  void click(ui::Vec2 at, bool secondary = false) {
    frame(at);
    frame(at, !secondary, secondary);
    frame(at);
  }
  // The wave polylines (97 points) in drawing order; glows are the 4-point-wide ones.
  std::vector<Shape> waves(bool glows) const {
    std::vector<Shape> out;
    // A width of exactly 4 marks a glow; comparing that answer with `glows` lets one test pick
    // either the glows or the plain lines.
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Polyline && s.points.size() == 97 && (s.width == 4.0f) == glows) out.push_back(s);
    return out;
  }
  std::vector<std::string> texts() const { return rig.texts(); }
  bool has_text(std::string_view t) const { return rig.text_shape(t) != nullptr; }
};

void expect_wave(zorvik::Wave got, zorvik::Wave want) {
  EXPECT_NEAR(got.tri, want.tri, 1e-6);
  EXPECT_NEAR(got.saw, want.saw, 1e-6);
  EXPECT_NEAR(got.pulse, want.pulse, 1e-6);
  EXPECT_NEAR(got.pw, want.pw, 1e-6);
}

TEST(ZorvikOscillators, WaveDescriptorsFollowTheWaveAndItsShape) {
  struct Case {
    double wave, shape;
    zorvik::Wave want;
  };
  // Wave 6 blends by shape: the first weight alone at 0, the second and third by halves at 0.5,
  // the third alone at 1. Wave 3 moves only the pulse width, from 0.12 to 0.88. The waves 9 and -2
  // lie past the ends and must still give a usable descriptor.
  for (const Case& c : {Case{6, 0, {1, 0, 0, 0.5f}}, Case{6, 0.5, {0, 0.5f, 0.5f, 0.5f}}, Case{6, 1, {0, 0, 1, 0.06f}},
                        Case{9, 1, {0, 0, 1, 0.06f}}, Case{3, 0, {0, 0, 1, 0.12f}}, Case{3, 1, {0, 0, 1, 0.88f}},
                        Case{5, 0, {0, 0, 1, 0.03f}}, Case{4, 0.5, {0, 0, 1, 0.3f}}, Case{1, 0.2, {0.5f, 0.5f, 0, 0.5f}},
                        Case{-2, 0.7, {1, 0, 0, 0.5f}}}) {
    SCOPED_TRACE(std::to_string(c.wave) + " " + std::to_string(c.shape));
    expect_wave(zorvik::wave_desc(c.wave, c.shape), c.want);
  }
}

TEST(ZorvikOscillators, ACardOf320By300HasRowsOf88WithPicturesOf102) {
  // The 320 by 300 card less 10 at each side, 28 above and 8 below. That leaves 264 points of
  // height, so three rows get 88 each and row 1 starts at 28 + 88 = 116.
  const ui::Rect content{{10, 28}, {310, 292}};
  const zorvik::OscLayout l = zorvik::osc_layout(content, 1);
  EXPECT_FLOAT_EQ(l.top, 28 + 88);
  EXPECT_FLOAT_EQ(l.picture.width(), 102);
  EXPECT_FLOAT_EQ(l.picture.height(), 82);
  EXPECT_NEAR(l.knob, 32.76f, 1e-4);
  EXPECT_NEAR(l.y - l.top, 45.46f, 1e-4);
  EXPECT_NEAR(l.cw, (310 - 122) / 3.9f, 1e-4);
}

TEST(ZorvikOscillators, ClicksOnAPictureCycleItsWaveBothWaysInOneShotSends) {
  Cards c;
  // Both waves start at an end of their range, so each click has to wrap: the secondary one takes
  // oscillator 3 from 0 back to 5, the primary one takes oscillator 1 from 6 on to 0.
  c.host.values["osc3_wave"] = 0;
  c.host.values["osc1_wave"] = 6;
  const zorvik::OscLayout l1 = zorvik::osc_layout({{10, 28}, {310, 292}}, 0), l3 = zorvik::osc_layout({{10, 28}, {310, 292}}, 2);
  c.click(l3.picture.centre(), true);
  for (int i = 0; i < 30; ++i) c.frame(l1.picture.centre());  // past the double-click time
  c.click(l1.picture.centre());
  EXPECT_EQ(c.host.log, (std::vector<Event>{{Event::Begin, "osc3_wave"}, {Event::Value, "osc3_wave", 5}, {Event::End, "osc3_wave"},
                                            {Event::Begin, "osc1_wave"}, {Event::Value, "osc1_wave", 0}, {Event::End, "osc1_wave"}}));
}

TEST(ZorvikOscillators, ASilentOscillatorIsDarkAndOnlySoundingOnesGlowAndNameTheirNotes) {
  Cards c;
  c.host.values["mix_osc3"] = 0;
  c.frame();
  // Plain lines are drawn for silent oscillators too, so there are three, and the index is the
  // oscillator's place in drawing order.
  std::vector<Shape> lines = c.waves(false);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].color, ui::mix(palette::kZorvikRed, palette::kZorvikGround, 0.6f));
  EXPECT_EQ(lines[0].color, palette::kZorvikLamp);
  EXPECT_TRUE(c.waves(true).empty());
  EXPECT_FALSE(c.has_text("A4"));

  c.keys_held(69, 60);
  c.frame();
  EXPECT_EQ(c.waves(true).size(), 2u);  // oscillators 1 and 2; the silent third never glows
  EXPECT_TRUE(c.has_text("A4"));
  EXPECT_TRUE(c.has_text("C4"));
  size_t names = 0;
  // Counts short texts starting with A or C, which would also catch a third oscillator repeating
  // either pitch.
  for (const std::string& t : c.texts()) names += !t.empty() && (t[0] == 'A' || t[0] == 'C') && t.size() <= 3 && t != "CUTOFF";
  EXPECT_EQ(names, 2u);  // oscillator 3 shows none

  // The tap still holds its gate and pitches here, so `live` alone must take the glows and names
  // away.
  c.live = false;  // asleep: no glow, no names
  c.frame();
  EXPECT_TRUE(c.waves(true).empty());
  EXPECT_FALSE(c.has_text("A4"));
  c.live = true;
  // Awake again, but with oscillator 1 mixed out: its name goes while oscillator 2 keeps its own.
  c.host.values["mix_osc1"] = 0;
  c.frame();
  EXPECT_FALSE(c.has_text("A4"));
  EXPECT_TRUE(c.has_text("C4"));
}

// The depth bar of matrix row i in the card drawn at mod_rect.
ui::Rect depth_bar(const Cards& c, size_t i) {
  // Repeats the card's insets. The default `mod_rect` gives content 284 points high, enough for
  // the full row height of 26.
  const ui::Rect content{{c.mod_rect.min.x + 10, c.mod_rect.min.y + 28}, {c.mod_rect.max.x - 10, c.mod_rect.max.y - 8}};
  const zorvik::MatrixLayout m = zorvik::matrix_layout(content);
  // A row runs from t to b with 4 points left free below it. The bar then gives up 3 more at top
  // and bottom, so a row of 26 has a bar of 16.
  const float t = m.y0 + float(i) * m.rh, b = t + m.rh - 4;
  return {{content.min.x + 2 * m.sw + 26, t + 3}, {content.max.x - 28, b - 3}};
}

TEST(ZorvikModulation, ADepthBarFillsFromItsCentreAndDimsWithoutASource) {
  Cards c;
  c.modulation = true;
  c.host.values["mod1_amount"] = -0.5;
  c.host.values["mod1_src"] = 0;
  c.frame();
  const ui::Rect bar = depth_bar(c, 0);
  const Shape* fill = nullptr;
  // A negative depth ends at the centre, so the fill is known by its right edge there and its top
  // 2 points inside the bar. The floats are compared exactly, so the sums here must match the
  // card's.
  for (const Shape& s : c.rig.rec.shapes())
    if (s.kind == Shape::Kind::RectFilled && s.points[1].x == bar.centre().x && s.points[0].y == bar.min.y + 2) fill = &s;
  ASSERT_TRUE(fill);
  // Half of full depth covers half of the left half, a quarter of the bar's width.
  EXPECT_FLOAT_EQ(fill->points[0].x, bar.centre().x - bar.width() / 4);
  EXPECT_EQ(fill->color, palette::kZorvikDim);
  bool dim_arrow = false;
  // The height window ties the arrow to the first row, since the other rows can draw the same
  // text.
  for (const Shape& s : c.rig.rec.shapes())
    dim_arrow = dim_arrow || (s.kind == Shape::Kind::Text && s.text == "\xE2\x86\x92" && s.points[0].y < bar.max.y &&
                              s.points[0].y > bar.min.y - 10 && s.color == palette::kZorvikDim);
  EXPECT_TRUE(dim_arrow);
}

TEST(ZorvikModulation, ADragAcrossTheWholeBarCoversTheRangeAndShiftASixth) {
  for (bool shift : {false, true}) {
    Cards c;
    c.modulation = true;
    c.host.values["mod2_amount"] = 0;
    const ui::Rect bar = depth_bar(c, 1);
    const ui::Vec2 from{bar.centre().x, bar.centre().y};
    c.frame(from, false, false, shift);
    c.frame(from, true, false, shift);
    // The pointer passes the bar's right end after the fifth step, so the drag must keep its hold
    // outside the bar.
    for (int i = 1; i <= 10; ++i) c.frame(ui::Vec2{from.x + bar.width() * float(i) / 10, from.y}, true, false, shift);
    c.frame(ui::Vec2{from.x + bar.width(), from.y}, false, false, shift);
    // One bar width is worth the whole span of 2, from -1 to 1. Starting at 0 the plain drag stops
    // at the limit of 1; with shift it moves 2 / 6 = 0.333, which is sent as 0.33.
    EXPECT_DOUBLE_EQ(c.host.values["mod2_amount"], shift ? 0.33 : 1.0);
    EXPECT_EQ(c.host.log.front(), (Event{Event::Begin, "mod2_amount"}));
    EXPECT_EQ(c.host.log.back(), (Event{Event::End, "mod2_amount"}));
  }
}

TEST(ZorvikModulation, ADoubleClickOnADepthBarSendsZeroEvenAtZero) {
  Cards c;
  c.modulation = true;
  c.host.values["mod4_amount"] = 0;
  const ui::Vec2 at = depth_bar(c, 3).centre();
  c.frame(at);
  for (int i = 0; i < 2; ++i) {
    c.frame(at, true);
    c.frame(at);
  }
  // The whole log is compared, so the two presses must add no gesture of their own beside the
  // reset.
  EXPECT_EQ(c.host.log, (std::vector<Event>{{Event::Begin, "mod4_amount"}, {Event::Value, "mod4_amount", 0}, {Event::End, "mod4_amount"}}));
  EXPECT_TRUE(c.has_text("+0%"));  // hovered: the depth in whole percent
  EXPECT_EQ(zorvik::depth_text(0.07), "+7%");
  // A depth of -35.5 percent rounds away from zero.
  EXPECT_EQ(zorvik::depth_text(-0.355), "-36%");
}

TEST(ZorvikModulation, OnlyAFreeRunningLfoShowsItsRateKnob) {
  Cards c;
  c.modulation = true;
  c.host.values["lfo1_sync"] = 6;  // "1/4"
  c.frame();
  EXPECT_FALSE(c.exposed.count("lfo1_rate"));
  EXPECT_TRUE(c.exposed.count("lfo2_rate"));
  // Emptied so that the set holds the next frame's names alone.
  c.exposed.clear();
  c.host.values["lfo1_sync"] = 0;
  c.frame();
  EXPECT_TRUE(c.exposed.count("lfo1_rate"));
}

TEST(ZorvikModulation, TheWheelSwitchLightsCopperAndAClickTurnsItOff) {
  Cards c;
  c.modulation = true;
  c.host.values["mod3_wheel"] = 1;
  // With the other five switches off, the single copper dot can only belong to row 3.
  for (int n : {1, 2, 4, 5, 6}) c.host.values["mod" + std::to_string(n) + "_wheel"] = 0;
  c.frame();
  const ui::Rect bar = depth_bar(c, 2);
  const float R = c.mod_rect.max.x - 10;
  // Adding the bar's 3-point insets back gives the row's own top and bottom, and the switch sits
  // midway between them.
  const ui::Vec2 dot{R - 15, (bar.min.y - 3 + bar.max.y + 3) / 2};
  size_t copper = 0;
  for (const Shape& s : c.rig.shapes_of(Shape::Kind::CircleFilled))
    if (s.color == zorvik::kWheelCopper) {
      ++copper;
      EXPECT_FLOAT_EQ(s.points[0].y, dot.y);
    }
  EXPECT_EQ(copper, 1u);
  c.click(dot);
  EXPECT_EQ(c.host.log, (std::vector<Event>{{Event::Begin, "mod3_wheel"}, {Event::Value, "mod3_wheel", 0}, {Event::End, "mod3_wheel"}}));
}

TEST(ZorvikModulation, WithoutATapTheLfoLightsRestAtTheirCentres) {
  Cards c;
  c.modulation = true;
  // `keys_held` was not called, so the card is handed a null tap.
  c.frame();
  size_t halos = 0;
  for (const Shape& s : c.rig.shapes_of(Shape::Kind::CircleFilled))
    if (s.radius == 9) {
      ++halos;
      EXPECT_EQ(s.color.a, 57);
    }
  EXPECT_EQ(halos, 2u);
  EXPECT_FLOAT_EQ(zorvik::lfo_halo(1), 0.35f);
  // A NaN reading must fall back to the resting halo.
  EXPECT_FLOAT_EQ(zorvik::lfo_halo(std::nanf("")), zorvik::lfo_halo(0));
}

TEST(ZorvikModulation, MatrixRowsReachTheirFullHeightFrom282Points) {
  EXPECT_FLOAT_EQ(zorvik::matrix_layout({{0, 0}, {300, 282}}).rh, 26);
  EXPECT_FLOAT_EQ(zorvik::matrix_layout({{0, 0}, {300, 400}}).rh, 26);
  // From 216 to 282 points there are 66 more for six rows, 11 each, which takes 15 to 26; past
  // that the height stays put.
  EXPECT_FLOAT_EQ(zorvik::matrix_layout({{0, 0}, {300, 216}}).rh, 15);
  EXPECT_FLOAT_EQ(zorvik::matrix_layout({{0, 0}, {200, 216}}).sw, 64);
}

TEST(ZorvikModulation, AChoicePastItsLabelsShowsNoneAndAPickSendsAValidIndex) {
  Cards c;
  c.modulation = true;
  c.host.values["lfo1_shape"] = 9;
  c.frame();
  EXPECT_TRUE(c.has_text("\xE2\x80\x94"));  // the drop-down shows no entry
  const ui::Rect content{{10, 28}, {370, 312}};
  const ui::Vec2 drop{content.min.x + 60, content.min.y + 33};
  // The first click only opens the list and sends nothing, so the three logged events all come
  // from the pick.
  c.click(drop);
  c.click(testing_host::popup_row(0, zorvik::kLfoShapes.size()));
  ASSERT_EQ(c.host.log.size(), 3u);
  EXPECT_EQ(c.host.log[1], (Event{Event::Value, "lfo1_shape", 0}));
}

TEST(ZorvikVoiceCards, EveryControlOfBothCardsIsBoundToASynthRow) {
  Cards c;
  c.keys_held();
  c.frame();
  EXPECT_EQ(c.exposed.size(), 17u);
  c.modulation = true;
  c.frame();
  // `exposed` was not cleared, so the sum also proves that the cards share no name. The exact
  // counts keep the loop below from passing on an empty set.
  EXPECT_EQ(c.exposed.size(), 17u + 32u);
  for (const std::string& n : c.exposed) EXPECT_TRUE(zorvik::spec(n)) << n;
}

}  // namespace
