// The filter card with a fake host, a recording painter and scripted headless frames: the
// ladder's response on the graph (the 24 dB slope at its cutoff, bass compensation at full
// resonance), the cache that recomputes only on a changed key, the shown cutoff's approach and the
// glow, the readouts, the graph's drag over the whole range and with Shift, the compact slope
// button and choice, the full layout's controls and the cutoff dot of the defaults. Last, both
// sound views drawn once with every parameter they name, each of which must be a synth row.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/dsp/zorvik/params.h"
#include "panels/zorvik/envelopes.h"
#include "panels/zorvik/filter.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/zorvik/rows.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using ui::Shape;

struct Filter : zorvik_test::Gestures<Filter> {
  zorvik_test::AskedHost host{zorvik_test::rows()};
  model::Plugin model;
  zorvik::ZorvikUi st;
  std::shared_ptr<dsp::tap::FxTap> tap;
  bool live = false, full = false;
  testing_host::Rig rig{{620, 420}};
  ui::Rect rect{{0, 0}, {400, 300}};
  std::set<std::string> exposed;

  Filter() {
    model.instance_id = "plugin";
    rig.record = true;
  }
  ui::Rect content() const { return {{rect.min.x + 10, rect.min.y + 28}, {rect.max.x - 10, rect.max.y - 8}}; }
  ui::Rect graph() const { return zorvik::filter_layout(content(), full).graph; }
  void frame(std::optional<ui::Vec2> p = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(p, down, [&](const ui::Ui& base) {
      ui::Ui u = base;
      u.set_exposer([](void* to, std::string_view n, ui::Rect) { static_cast<Filter*>(to)->exposed.emplace(n); }, this);
      zorvik::qw_filter(host, u, rect, model, st, tap.get(), live, full);
    }, false, shift);
  }
  // The cutoff dot (radius 5.5).
  const Shape* dot() const {
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::CircleFilled && s.radius == 5.5f) return &s;
    return nullptr;
  }
  const std::vector<std::array<float, 2>>& points() const { return st.filter_curve->points; }
};

TEST(ZorvikFilter, TheFourPoleCurveIsFlatAtTwentyHertzAndTwelveDecibelsDownAtItsCutoff) {
  Filter f;
  f.host.values["cutoff"] = 1200;
  f.host.values["resonance"] = 0;
  f.host.values["slope"] = 3;
  f.host.values["bass_comp"] = 0;
  f.frame();
  ASSERT_TRUE(f.st.filter_curve);
  ASSERT_EQ(f.points().size(), 161u);
  EXPECT_FLOAT_EQ(f.points()[0][0], 20);
  EXPECT_NEAR(f.points()[160][0], 20000, 0.01);
  EXPECT_NEAR(f.points()[0][1], 0, 0.01);
  EXPECT_NEAR(zorvik::filter_db(3, 1200, 1200, 0, 0), -12.04, 0.005);  // -3 dB from each stage
  ASSERT_TRUE(f.dot());
  EXPECT_NEAR(f.dot()->points[0].y, zorvik::filter_y(f.graph(), -12.04), 0.01);
  // Each slope below has a stage less.
  EXPECT_NEAR(zorvik::filter_db(0, 1200, 1200, 0, 0), -3.01, 0.005);
}

TEST(ZorvikFilter, BassCompensationKeepsTheLowEndAtFullResonance) {
  struct Case {
    double comp, low_db;
  };
  for (const Case& c : {Case{1, 0.0}, Case{0, 20 * std::log10(1 / 5.5)}}) {
    Filter f;
    f.host.values["resonance"] = 1;
    f.host.values["bass_comp"] = c.comp;
    f.frame();
    EXPECT_NEAR(f.points()[0][1], c.low_db, 0.02) << c.comp;
  }
  EXPECT_NEAR(20 * std::log10(1 / 5.5), -14.8, 0.01);
}

TEST(ZorvikFilter, TheCurveIsRecomputedOnlyWhenItsKeyChanges) {
  Filter f;
  f.host.values["cutoff"] = 1200.005;
  f.frame();
  EXPECT_EQ(f.st.filter_curve->computed, 1u);
  f.host.values["cutoff"] = 1200.015;  // within the dropped 8 bits of the float pattern
  for (int i = 0; i < 5; ++i) f.frame();
  EXPECT_EQ(f.st.filter_curve->computed, 1u);
  EXPECT_GT(f.st.shown_cutoff, 1200.005f);
  f.rect.max.y += 1;  // the graph one point taller
  f.frame();
  EXPECT_EQ(f.st.filter_curve->computed, 2u);
  f.frame();
  EXPECT_EQ(f.st.filter_curve->computed, 2u);
  f.host.values["cutoff"] = 1300;
  f.frame();
  EXPECT_EQ(f.st.filter_curve->computed, 3u);
}

TEST(ZorvikFilter, TheShownCutoffCoversFortyFivePercentOfTheLogDistanceEachFrame) {
  Filter f;
  f.host.values["cutoff"] = 1000;
  f.frame();
  EXPECT_FLOAT_EQ(f.st.shown_cutoff, 1000);  // the first frame shows the target
  f.host.values["cutoff"] = 10000;
  f.frame();
  EXPECT_NEAR(f.st.shown_cutoff, 1000 * std::pow(10.0, 0.45), 0.05);
  f.frame();
  EXPECT_NEAR(f.st.shown_cutoff, 1000 * std::pow(10.0, 0.45 + 0.55 * 0.45), 0.05);
}

TEST(ZorvikFilter, TheGlowDecaysAndWhileLiveFollowsTheEngine) {
  Filter f;
  f.st.filter_glow = 1;
  f.frame();
  EXPECT_FLOAT_EQ(f.st.filter_glow, 0.85f);
  f.tap = dsp::tap::FxTap::make(1, 64);
  f.live = true;
  f.tap->store(3, 0.5f);   // the filter envelope
  f.tap->store(4, 3000);   // the engine's cutoff
  f.tap->store(17, 0.6f);  // and resonance
  f.frame();
  EXPECT_FLOAT_EQ(f.st.filter_glow, 0.765f);  // 0.85 x 0.9 is above the envelope
  for (int i = 0; i < 10; ++i) f.frame();
  EXPECT_FLOAT_EQ(f.st.filter_glow, 0.5f);
  // The curve follows the engine's resonance, and a line marks its cutoff away from the knob's.
  EXPECT_EQ(f.st.filter_curve->key.resonance, std::bit_cast<uint32_t>(0.6f) >> 8);
  const float x = zorvik::filter_x(f.graph(), f.st.shown_cutoff);
  bool marked = false;
  for (const Shape& s : f.rig.shapes_of(Shape::Kind::Line))
    marked = marked || (s.points[0].x == x && s.color == zorvik::alpha(palette::kZorvikAmber, 0.6f) && s.clip);
  EXPECT_TRUE(marked);
  // The engine at the knob's cutoff: no line.
  f.tap->store(4, 1200);
  for (int i = 0; i < 40; ++i) f.frame();
  for (const Shape& s : f.rig.shapes_of(Shape::Kind::Line))
    EXPECT_NE(s.color, zorvik::alpha(palette::kZorvikAmber, 0.6f));
}

TEST(ZorvikFilter, TheResonanceReadoutTurnsToTheAccentAndSaysSelfOscillatingFrom89Percent) {
  struct Case {
    double res;
    std::string text;
    ui::Color colour;
  };
  for (const Case& c : {Case{0.89, "res 89%  \xC2\xB7  24 dB  \xC2\xB7  self-oscillating", palette::kZorvikAmber},
                        Case{0.88, "res 88%  \xC2\xB7  24 dB", palette::kZorvikQuiet}}) {
    Filter f;
    f.host.values["resonance"] = c.res;
    f.frame();
    const Shape* t = f.rig.text_shape(c.text);
    ASSERT_TRUE(t) << c.res;
    EXPECT_EQ(t->color, c.colour);
  }
}

TEST(ZorvikFilter, TheDriveLabelShowsAboveTwoPercent) {
  Filter f;
  f.host.values["drive"] = 0.02;
  f.frame();
  for (const std::string& t : f.rig.texts()) EXPECT_EQ(t.rfind("DRIVE ", 0), std::string::npos) << t;
  f.host.values["drive"] = 0.03;
  f.frame();
  const Shape* t = f.rig.text_shape("DRIVE 3");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->color, zorvik::drive_colour(0.03));
  EXPECT_EQ(zorvik::drive_colour(0), palette::kZorvikQuiet);
  EXPECT_EQ(zorvik::drive_colour(1), palette::kZorvikOrange);
}

TEST(ZorvikFilter, DraggingAcrossTheWholeGraphCoversTwentyHertzToTwentyKilohertz) {
  struct Case {
    bool shift;
    double want;
  };
  // Shift: a quarter of the three decades, 20 x 1000^0.25 = 112.5 Hz, quantised to 112.
  for (const Case& c : {Case{false, 20000}, Case{true, 112}}) {
    Filter f;
    f.host.values["cutoff"] = 20;
    const ui::Rect g = f.graph();
    f.drag({g.min.x + 20, g.centre().y}, {g.width(), 0}, c.shift);
    EXPECT_DOUBLE_EQ(f.host.values["cutoff"], c.want) << c.shift;
    EXPECT_EQ(f.host.log.front(), (Event{Event::Begin, "cutoff"}));
    EXPECT_EQ(f.host.log.back(), (Event{Event::End, "resonance"}));  // it moved not, but was held
  }
}

TEST(ZorvikFilter, DraggingUpTheGraphRaisesTheResonanceInAGestureOfItsOwn) {
  Filter f;
  f.host.values["resonance"] = 0.2;
  const ui::Rect g = f.graph();
  f.drag(g.centre(), {0, -g.height() / 2});
  EXPECT_DOUBLE_EQ(f.host.values["resonance"], 0.7);
  std::set<std::string> values;
  for (const Event& e : f.host.log)
    if (e.kind == Event::Value) values.insert(e.name);
  EXPECT_EQ(values, std::set<std::string>{"resonance"});
}

TEST(ZorvikFilter, ANarrowCompactColumnShowsTheSlopeButtonAndAClickStepsToTheNextSlope) {
  Filter f;  // 400 wide: the fifth column is 72 points
  f.frame();
  ASSERT_TRUE(f.rig.text_shape("24 dB"));
  const ui::Rect c = f.content();
  const float w = c.width() / 5, y = f.graph().max.y + 30;
  f.click({c.min.x + 4.5f * w, y});
  EXPECT_EQ(f.host.log, (std::vector<Event>{{Event::Begin, "slope"}, {Event::Value, "slope", 0}, {Event::End, "slope"}}));

  Filter wide;  // 600 wide: the column is 112 points, the choice
  wide.rect = {{0, 0}, {600, 300}};
  wide.frame();
  EXPECT_FALSE(wide.rig.text_shape("24 dB"));
  EXPECT_TRUE(wide.rig.text_shape("18"));
  EXPECT_TRUE(wide.exposed.count("slope"));
}

// The level lines across the graph where its scale puts them: +24 dB at the top and -48 dB at
// the bottom, 8 points in from each edge, so +12, 0, -12, -24 and -36 dB fall at 1/6, 2/6 .. 5/6
// of the span; the 0 dB line in its own colour. In the compact card and the full layout.
TEST(ZorvikFilter, TheDecibelGridLinesSitWhereTheScalePutsThem) {
  for (const bool full : {false, true}) {
    Filter f;
    f.full = full;
    if (full) f.rect = {{0, 0}, {600, 400}};
    f.frame();
    const ui::Rect g = f.graph();
    std::vector<std::pair<float, ui::Color>> lines;
    for (const Shape& l : f.rig.shapes_of(Shape::Kind::Line))
      if (l.points[0].y == l.points[1].y && l.points[0].x == g.min.x + 4 && l.points[1].x == g.max.x - 4)
        lines.emplace_back(l.points[0].y, l.color);
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(lines.size(), 5u) << full;
    const float top = g.min.y + 8, span = g.height() - 16;
    const double dbs[] = {12, 0, -12, -24, -36};
    for (size_t k = 0; k < 5; ++k) {
      EXPECT_NEAR(lines[k].first, top + span * float(k + 1) / 6, 1e-3f) << dbs[k] << " dB, full " << full;
      EXPECT_EQ(lines[k].second, dbs[k] == 0 ? palette::kZorvikZeroDb : palette::kZorvikGrid) << dbs[k] << " dB";
    }
  }
}

TEST(ZorvikFilter, TheCutoffDotOfTheDefaultsInA400By300CompactCard) {
  Filter f;
  f.frame();
  ASSERT_TRUE(f.dot());
  EXPECT_NEAR(f.dot()->points[0].x, 234.1f, 0.05f);
  EXPECT_EQ(f.dot()->color, palette::kZorvikAmber);
}

TEST(ZorvikFilter, TheFullLayoutHasFiveKnobsAndTheSlopeKeyTrackAndKeepBassColumn) {
  Filter f;
  f.full = true;
  f.rect = {{0, 0}, {470, 386}};
  f.tap = dsp::tap::FxTap::make(1, 64);
  f.live = true;
  f.tap->store(4, 4000);
  f.frame();
  for (const char* t : {"CUTOFF", "RESONANCE", "ENV AMT", "DRIVE", "VEL", "SLOPE dB/OCT", "KEY TRACK", "KEEP BASS", "1k",
                        "10k", "\xE2\x85\x94"})
    EXPECT_TRUE(f.rig.text_shape(t)) << t;
  // While live the cutoff knob marks the shown cutoff with its dot.
  const ui::Rect c = f.content();
  const float w = 0.68f * c.width() / 5, y = f.graph().max.y + 40;
  bool dot = false;
  for (const Shape& s : f.rig.shapes_of(Shape::Kind::CircleFilled))
    dot = dot || (s.color == palette::kZorvikAmber && std::fabs(s.points[0].x - (c.min.x + 0.5f * w)) < 27 &&
                  std::fabs(s.points[0].y - y) < 27 && s.radius < 3);
  EXPECT_TRUE(dot);
  // A click on the key-track choice's last segment sends 3.
  const float x0 = c.min.x + 0.68f * c.width() + 8;
  f.click({c.max.x - (c.max.x - x0) / 8, y + 26});
  ASSERT_EQ(f.host.log.size(), 3u);
  EXPECT_EQ(f.host.log[1], (Event{Event::Value, "keytrack", 3}));
}

TEST(ZorvikSoundViews, EveryParameterBothViewsNameIsASynthRow) {
  // Both views in each layout, live: a name that is no synth row fails here instead of drawing a
  // control that does nothing.
  Filter f;
  f.tap = dsp::tap::FxTap::make(1, 64);
  f.live = true;
  for (const bool full : {false, true}) {
    f.full = full;
    f.frame();
  }
  f.rect = {{0, 0}, {600, 300}};
  f.full = false;
  f.frame();
  f.rig.frame(std::nullopt, false, [&](const ui::Ui& base) {
    ui::Ui u = base;
    u.set_exposer([](void* to, std::string_view n, ui::Rect) { static_cast<Filter*>(to)->exposed.emplace(n); }, &f);
    zorvik::qw_envelopes(f.host, u, {{0, 0}, {400, 300}}, f.model, f.tap.get());
  });
  std::set<std::string> named(f.host.asked.begin(), f.host.asked.end());
  for (const std::string& n : f.exposed)
    if (n.rfind("qw_", 0) != 0) named.insert(n);
  for (const std::string& n : named) EXPECT_TRUE(zorvik::spec(n)) << n;
  std::set<std::string> want{"cutoff", "resonance", "slope", "bass_comp", "drive", "env_amount", "filter_velocity",
                             "keytrack"};
  for (const zorvik::EnvRow& r : zorvik::kEnvRows)
    for (std::string_view n : {r.attack, r.decay, r.sustain, r.release, r.loop}) want.emplace(n);
  EXPECT_EQ(named, want);
}

}  // namespace
