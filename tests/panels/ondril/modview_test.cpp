// The wavetable synth panel's envelope and LFO editors and the MOD page's layout in headless
// frames with a recording host: the envelope graph's geometry, curve and handle drags, the
// card's knobs, tabs and routing note; the LFO display's fixed random levels, the step handles
// and their drag, the controls row with and without sync; the stored tabs and steps read within
// their ranges; and where the MOD page puts its cards and its sources strip.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "panels/ondril/modview/mod.h"
#include "tests/panels/ondril/ondril_frame.h"

namespace {

namespace st = ondril::style;
namespace mv = ondril::modview;
using testing_ondril::Host;
using ui::Rect;
using ui::Shape;
using ui::Vec2;
using K = Shape::Kind;
using Ev = host::TestHost::Event;

// The lookup's result is dereferenced unchecked, so a name passed here must be an existing row.
uint32_t row_of(std::string_view name) { return *dsp::ondril::index(name); }

// One card under test in a recording frame.
struct Card {
  Host host;
  ondril::OndrilUi ui;
  // Filled by hand in the tests. Unlike the host's values it is not derived from anything, so
  // setting a mod row's value in the host adds no route here.
  ondril::Live live;
  model::Plugin model{.instance_id = "plugin", .device_id = "ondril"};
  testing_host::Rig rig{{900, 600}};
  testing_ondril::Exposed exposed;
  // The literal coordinates in the card tests below follow from this rectangle, so changing it
  // means recomputing them.
  Rect rect{{20, 20}, {700, 420}};
  bool lfo = false;
  Card() {
    rig.record = true;
    // Live drawing is on by default; the tests of the idle look switch it off before their frame.
    live.live = true;
  }
  void frame(std::optional<Vec2> pointer = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(pointer, down, [&](const ui::Ui& base) {
      const ui::Ui u = testing_ondril::exposing(base, exposed);
      if (lfo)
        mv::ondril_lfo_card(host, u, ui, live, rect, "plugin", model);
      else
        mv::ondril_env_card(host, u, ui, live, rect, "plugin", model);
    }, false, shift);
  }
  // A drag as a user makes it: hover, press, four moves to (dx, dy), release, one frame more.
  void drag(const std::string& id, float dx, float dy) {
    // A first frame without a pointer lays the card out, so that the handle's rectangle is known
    // before anything is pressed.
    frame();
    ASSERT_TRUE(exposed.count(id)) << id;
    // Copied before the press, because the handle moves with its value. The later pointer
    // positions are measured from this fixed point, not from where the handle has got to.
    const Vec2 from = exposed.at(id).centre();
    frame(from);
    frame(from, true);
    for (int i = 1; i <= 4; ++i) frame(Vec2{from.x + dx * float(i) / 4, from.y + dy * float(i) / 4}, true);
    frame(Vec2{from.x + dx, from.y + dy});
    frame(Vec2{from.x + dx, from.y + dy});
  }
  void click(const std::string& id, int times = 1) {
    frame();
    ASSERT_TRUE(exposed.count(id)) << id;
    const Vec2 c = exposed.at(id).centre();
    frame(c);
    // The pointer stays on one spot while press and release repeat, so times = 2 gives a
    // double-click.
    for (int i = 0; i < times; ++i) {
      frame(c, true);
      frame(c);
    }
  }
  void route(uint32_t source, std::string_view dest, double amount) {
    // Routes take the rows from 0 upwards without gaps, in the order of the calls, and the routing
    // note lists them in that order too.
    const uint32_t slot = live.mods.count++;
    live.mods.rows[slot] = dsp::ondril::ModRow{slot, source, row_of(dest), amount, 0};
  }
  std::vector<Ev> of(std::string_view name) const {
    std::vector<Ev> v;
    for (const Ev& e : host.events)
      if (e.param == name) v.push_back(e);
    return v;
  }
  size_t circles(float radius, ui::Color c) const {
    size_t n = 0;
    // Exact comparison works here because the radii are drawn from constants, not computed from
    // the layout.
    for (const Shape& s : rig.shapes_of(K::CircleFilled)) n += s.radius == radius && s.color == c;
    return n;
  }
};

// One gesture: begin, values, end.
void expect_one_gesture(const std::vector<Ev>& ev, double last) {
  // Guards the index of size - 2 below. A failure here leaves this helper but not the test that
  // called it.
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev.front().kind, Ev::Begin);
  EXPECT_EQ(ev.back().kind, Ev::End);
  size_t begins = 0;
  for (const Ev& e : ev) begins += e.kind == Ev::Begin;
  EXPECT_EQ(begins, 1u);
  // The last event is End, so the one before it carries the value the gesture finished on.
  EXPECT_NEAR(ev[ev.size() - 2].value, last, 1e-9);
}

// --- the envelope graph ---

mv::EnvValues env_values(float attack, float hold, float sustain) { return {attack, hold, 300, sustain, 120, 0, 0.5f, 0.5f}; }

TEST(OndrilEnvGraph, HoldAndAttackWidthsAndTheHandles) {
  // The plot is the rectangle less 28 points across and 24 down: 414 - 28 = 386 and 224 - 24 =
  // 200.
  const Rect r{{0, 0}, {414, 224}};
  const mv::EnvGeom g = mv::env_geom(r, 0, env_values(0, 0, 0.5f));
  EXPECT_FLOAT_EQ(g.PW, 386);
  EXPECT_FLOAT_EQ(g.PH, 200);
  EXPECT_FLOAT_EQ(g.attack, 386.0f / 4 * 0.02f);  // the floor keeps the point grabbable
  EXPECT_EQ(g.hold, 0);
  // A hold of zero has no width, so the hold's end falls exactly on the attack point.
  EXPECT_EQ(g.x_h, g.x_a);
  EXPECT_FLOAT_EQ(g.x_s - g.x_d, 386 * 0.14f);
  // The plot starts at 12 and is 200 high, so a sustain of 0.5 lies at 12 + 200 x 0.5 = 112.
  EXPECT_FLOAT_EQ(g.y_s, 112);
  std::array<mv::EnvHandle, 5> hs;
  // With true the hold's handle, segment 1, is included even at zero length, where it shares the
  // attack point's position. With false it is left out and the other four remain.
  ASSERT_EQ(mv::env_handles(g, true, hs), 5u);
  EXPECT_EQ(hs[1].segment, 1u);
  EXPECT_EQ(hs[1].at, (Vec2{g.x_a, 12}));
  // The sustain bar is 54.04 wide here, so its own width wins; 18 is the least a narrow plot may
  // leave to grab.
  EXPECT_FLOAT_EQ(hs[3].hit.width(), std::max(386 * 0.14f, 18.0f));
  EXPECT_FLOAT_EQ(hs[3].hit.height(), 14);
  ASSERT_EQ(mv::env_handles(g, false, hs), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(hs[i].segment, 1u);
  // A hold gives 0.6 of its segment; a full attack a quarter of the plot.
  const mv::EnvGeom h = mv::env_geom(r, 2, env_values(10000, 5000, 0.5f));
  EXPECT_FLOAT_EQ(h.attack, 386.0f / 4);
  // Hold at 5000 takes 0.6 of a 96.5 point quarter, 57.9 points.
  EXPECT_FLOAT_EQ(h.hold, 0.6f * 386.0f / 4);
}

TEST(OndrilEnvGraph, NearlyFlatCurvesDrawStraightSegments) {
  // Curves this close to zero must return the position itself, from either side of zero.
  for (float c : {0.0005f, -0.0005f, 0.0f}) EXPECT_FLOAT_EQ(mv::env_shape(c, 0.3f), 0.3f);
  EXPECT_GT(mv::env_shape(0.5f, 0.3f), 0.3f);
  EXPECT_LT(mv::env_shape(-0.5f, 0.3f), 0.3f);
  const Rect r{{0, 0}, {414, 224}};
  mv::EnvValues v = env_values(500, 0, 0.25f);
  // Entries 5, 6 and 7 are the attack, decay and release curves, in the order of the knobs. Each
  // is small enough to count as flat.
  v[5] = 0.0005f;
  v[6] = -0.0005f;
  v[7] = 0.0009f;
  const mv::EnvGeom g = mv::env_geom(r, 1, v);
  // The points run in one array: 0 to 24 the attack, 25 the hold's end, 26 to 50 the decay, 51 the
  // sustain's end and 52 to 76 the release.
  const auto pts = mv::env_points(g, v);
  for (int i = 0; i <= 24; ++i) {
    const float t = float(i) / 24;
    EXPECT_NEAR(pts[size_t(i)].y, mv::env_y(g, t), 1e-3);
    // The decay falls from 1 to the sustain of 0.25, so halfway along it stands at 1 - 0.75 x 0.5
    // = 0.625.
    EXPECT_NEAR(pts[26 + size_t(i)].y, mv::env_y(g, 1 - 0.75f * t), 1e-3);
    EXPECT_NEAR(pts[52 + size_t(i)].y, mv::env_y(g, 0.25f * (1 - t)), 1e-3);
  }
  EXPECT_EQ(pts[25], (Vec2{g.x_h, g.plot.min.y}));
  EXPECT_EQ(pts[51], (Vec2{g.x_s, g.y_s}));
}

TEST(OndrilEnvGraph, DraggingTheAttackPointFollowsTheTaper) {
  // Card body (30, 48)..(690, 412): knobs of 42, the graph to 336, the plot 632 wide.
  const float quarter = 632.0f / 4;
  // The time grows with the cube of the distance: half the quarter gives 10000 x 0.5^3 = 1250, and
  // 0.31 gives 297.9, sent as 298. The drag counts from the stored 0, not from the small floor
  // width at which the point is drawn.
  struct Case {
    float dx;
    double value;
  } cases[] = {{quarter, 10000}, {quarter / 2, 1250}, {quarter * 0.31f, 298}};
  for (const Case& c : cases) {
    Card k;
    k.host.values["env1_attack_ms"] = 0;
    // In a handle's id the first number is the envelope tab and the second the segment, both
    // counted from 0.
    k.drag("ondril_envh.0.0.1", c.dx, 0);
    expect_one_gesture(k.of("env1_attack_ms"), c.value);
  }
}

TEST(OndrilEnvGraph, TheSustainBarDragsTheLevelAndADoubleClickResets) {
  Card k;
  k.ui.env_tab = 1;
  k.host.values["env2_sustain"] = 0.5;
  // The plot is 264 high, so a quarter of it upwards adds 0.25 to the stored 0.5.
  k.drag("ondril_envh.1.3.1", 0, -264.0f / 4);
  expect_one_gesture(k.of("env2_sustain"), 0.75);
  // Shift drags a fifth as far.
  Card fine;
  fine.host.values["env1_sustain"] = 0.5;
  fine.frame();
  const Vec2 from = fine.exposed.at("ondril_envh.0.3.1").centre();
  // Played frame by frame because Card::drag has no Shift. The key is held from the hover to the
  // release.
  fine.frame(from, false, true);
  fine.frame(from, true, true);
  for (int i = 1; i <= 4; ++i) fine.frame(Vec2{from.x, from.y + 66.0f * float(i) / 4}, true, true);
  fine.frame(Vec2{from.x, from.y + 66}, false, true);
  // 66 points down is 0.25 of the plot; a fifth of that is 0.05, and 0.5 - 0.05 = 0.45.
  EXPECT_NEAR(fine.host.values["env1_sustain"], 0.45, 1e-9);

  Card reset;
  reset.host.values["env1_decay_ms"] = 2000;
  reset.click("ondril_envh.0.2.1", 2);
  const std::vector<Ev> ev = reset.of("env1_decay_ms");
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(reset.host.values["env1_decay_ms"], 300);
}

TEST(OndrilEnvCard, EightKnobsUnderTheGraphAndTheStoredTabClamped) {
  Card k;
  k.ui.env_tab = 9;  // read as ENV 4
  k.frame();
  // The body's 660 points are split into eight equal cells of 82.5, with a knob in the middle of
  // each.
  const float w = 660.0f / 8;
  const char* rows[8] = {"attack_ms", "hold_ms", "decay_ms", "sustain", "release_ms", "attack_curve", "decay_curve", "release_curve"};
  for (int i = 0; i < 8; ++i) {
    const std::string name = std::string("env4_") + rows[i];
    ASSERT_TRUE(k.exposed.count(name)) << name;
    const Rect r = k.exposed.at(name);
    EXPECT_FLOAT_EQ(r.centre().x, 30 + w * (float(i) + 0.5f)) << name;
    // The graph's bottom, a gap of 6 and half a large knob. The smaller curve knobs share this
    // centre line.
    EXPECT_FLOAT_EQ(r.centre().y, 336 + 6 + 21) << name;
    // The exposed rectangle is 6 points wider than the knob: 48 for the first five and 38 for the
    // three curves.
    EXPECT_FLOAT_EQ(r.width(), (i < 5 ? 42.0f : 32.0f) + 6) << name;
  }
  EXPECT_FALSE(k.exposed.count("env1_attack_ms"));
  EXPECT_TRUE(k.exposed.count("ondril_envh.3.1.1"));
  // A tab click stores the tab.
  k.ui.env_tab = 0;
  k.frame();
  // The tabs begin 8 points inside the card and share 300 points, 75 each. Two and a half tabs
  // along is the middle of the third, index 2.
  k.frame(Vec2{20 + 8 + 300.0f / 4 * 2.5f, 34});
  k.frame(Vec2{20 + 8 + 300.0f / 4 * 2.5f, 34}, true);
  k.frame(Vec2{20 + 8 + 300.0f / 4 * 2.5f, 34});
  EXPECT_EQ(k.ui.env_tab, 2u);
}

TEST(OndrilEnvCard, TheRoutingNoteNamesTheRoutesButTheAmpEnvelopeKeepsItsText) {
  struct Case {
    uint64_t tab;
    bool routed;
    const char* text;
    ui::Color colour;
  } cases[] = {{0, true, "SHAPES EVERY NOTE'S LEVEL", st::ENV},
               {0, false, "SHAPES EVERY NOTE'S LEVEL", st::ENV},
               {1, true, "\u2192 FILTER1_CUTOFF, OSC1_POS", st::ENV},
               {1, false, "NOT ROUTED YET", st::TEXT_FAINT}};
  for (const Case& c : cases) {
    Card k;
    k.ui.env_tab = c.tab;
    if (c.routed) {
      // Sources 1 and 2 are the first two envelopes. This route must change neither the amp
      // envelope's fixed text nor the note of ENV 2, which names its own two destinations, the
      // negative depth included.
      k.route(1, "osc1_level", 0.3);
      k.route(2, "filter1_cutoff", 0.3);
      k.route(2, "osc1_pos", -0.2);
    }
    k.frame();
    const Shape* note = k.rig.text_shape(c.text);
    ASSERT_NE(note, nullptr) << c.text;
    EXPECT_EQ(note->color, c.colour);
    EXPECT_EQ(note->spacing, 1.6f);
  }
  // A card too narrow for the note leaves it out.
  Card narrow;
  narrow.rect = {{20, 20}, {220, 420}};
  narrow.frame();
  EXPECT_EQ(narrow.rig.text_shape("SHAPES EVERY NOTE'S LEVEL"), nullptr);
}

TEST(OndrilEnvCard, WithoutLiveValuesNoActivityNorLevelBar) {
  for (bool live : {true, false}) {
    Card k;
    k.live.live = live;
    // Two envelopes are given a level, so two tabs show a dot, while the level bar is drawn once,
    // for the envelope on show.
    k.live.vals[1] = 0.6f;
    k.live.vals[2] = 0.6f;
    k.frame();
    size_t dots = 0;
    for (const Shape& s : k.rig.shapes_of(K::CircleFilled)) dots += s.radius == 2.5f;
    EXPECT_EQ(dots, live ? 2u : 0u);
    size_t bars = 0;
    for (const Shape& s : k.rig.shapes_of(K::Line)) bars += s.width == 3 && s.color == st::HIGHLIGHT;
    EXPECT_EQ(bars, live ? 1u : 0u);
  }
}

// --- the LFO card ---

TEST(OndrilLfoDisplay, RandomShapesDrawFixedLevelsEightACycle) {
  // The display holds two cycles of 120 samples each, which the index offsets below rely on.
  const mv::LfoGeom g = mv::lfo_geom({{0, 0}, {500, 300}}, 40);
  // Shape 5 jumps between the random levels and shape 6 glides through them.
  for (uint64_t shape : {5u, 6u}) {
    mv::LfoShape s;
    s.shape = shape;
    // Computed twice from equal input to show that the levels come from a fixed formula and do not
    // change from one drawing to the next.
    const auto a = mv::lfo_points(g, s);
    const auto b = mv::lfo_points(g, s);
    EXPECT_EQ(a, b);
    for (size_t i = 0; i < 120; ++i) EXPECT_NEAR(a[i].y, a[i + 120].y, 1e-3) << i;  // two equal cycles
    if (shape == 5) {
      std::set<float> levels;
      for (size_t i = 0; i < 120; ++i) levels.insert(a[i].y);
      // Each level covers 15 of the 120 samples. The set collapses them to one entry because equal
      // levels give the very same height.
      EXPECT_EQ(levels.size(), 8u);
      for (uint64_t k = 0; k < 8; ++k) EXPECT_EQ(levels.count(mv::lfo_y(g, mv::lfo_level(k))), 1u) << k;
    } else {
      // Smooth passes through each level at the start of its eighth.
      for (uint64_t k = 0; k < 8; ++k) EXPECT_NEAR(a[15 * k].y, mv::lfo_y(g, mv::lfo_level(k)), 1e-3) << k;
    }
  }
  EXPECT_FLOAT_EQ(mv::lfo_level(0), -1);
  // The remainder is 761, so the level is 761 / 500 - 1 = 0.522.
  EXPECT_FLOAT_EQ(mv::lfo_level(1), float(2654435761ULL % 1000) / 500 - 1);
  // Sine through the synth's own shape: the quarter point is the top.
  mv::LfoShape sine;
  // Sample 30 of 120 is a quarter of the first cycle, where a sine peaks.
  EXPECT_NEAR(mv::lfo_points(g, sine)[30].y, g.Q.min.y, 1e-3);
}

TEST(OndrilLfoCard, SyncRemovesTheRateAndRecentresTheOtherKnobs) {
  for (double sync : {0.0, 3.0}) {
    Card k;
    k.lfo = true;
    k.host.values["lfo1_sync"] = sync;
    k.frame();
    // Body (30, 48)..(690, 412): knobs of 40 in 86-point cells over 502 points.
    const float left = sync > 0 ? 109 : 66;
    EXPECT_EQ(k.exposed.count("lfo1_rate"), sync > 0 ? 0u : 1u);
    const char* names[4] = {"lfo1_phase", "lfo1_fade_ms", "lfo1_smooth", "lfo1_steps"};
    for (int j = 0; j < 4; ++j) {
      // The row of knobs is centred in 502 points. Five cells take 430 and start at 30 + 36 = 66;
      // four take 344 and start at 30 + 79 = 109. Without sync the rate holds the first cell, so
      // the phase knob sits one cell further on: at 195, against 152 with sync.
      const float at = left + 86 * (float(j + (sync > 0 ? 0 : 1)) + 0.5f);
      EXPECT_FLOAT_EQ(k.exposed.at(names[j]).centre().x, at) << names[j];
      EXPECT_FLOAT_EQ(k.exposed.at(names[j]).centre().y, 338 + 6 + 20 + 3) << names[j];
    }
    EXPECT_TRUE(k.exposed.count("lfo1_sync"));
    EXPECT_NE(k.rig.text_shape("RETRIG"), nullptr);
    EXPECT_NE(k.rig.text_shape("POLY"), nullptr);
    EXPECT_NE(k.rig.text_shape("SYNC"), nullptr);
  }
}

TEST(OndrilLfoCard, StepHandlesOnlyForTheStepsShapeAndTheirDrag) {
  Card sine;
  sine.lfo = true;
  // The shape is left at its default, which is not the steps shape.
  sine.frame();
  EXPECT_FALSE(sine.exposed.count("lfo1_s1"));

  // Steps stored outside 2..16 are drawn as 2 or 16.
  struct Case {
    double steps;
    size_t handles;
  } cases[] = {{16, 16}, {40, 16}, {0, 2}, {5.7, 5}};
  for (const Case& c : cases) {
    Card k;
    k.lfo = true;
    k.host.values["lfo1_shape"] = 7;
    k.host.values["lfo1_steps"] = c.steps;
    k.frame();
    size_t n = 0;
    // Counts over the whole range of 16 names, so a handle drawn beyond the expected number would
    // show as well.
    for (int s = 1; s <= 16; ++s) n += k.exposed.count("lfo1_s" + std::to_string(s));
    EXPECT_EQ(n, c.handles) << c.steps;
    // Q is 636 wide: the first cycle holds the columns.
    EXPECT_FLOAT_EQ(k.exposed.at("lfo1_s1").width(), 636.0f / float(2 * c.handles));
    // The two cycles share 636 points, so one is 318 wide and 16 steps give columns of 19.875. The
    // plot starts at 42, so the second column starts one column's width after that.
    EXPECT_FLOAT_EQ(k.exposed.at("lfo1_s2").min.x, 42 + 636.0f / float(2 * c.handles));
  }

  // Half the plot's height up from 0 gives 1; further up stays at 1.
  for (float dy : {-121.0f, -300.0f}) {
    Card k;
    k.lfo = true;
    k.ui.lfo_tab = 7;  // read as LFO 4
    // Needed before the drag: without the steps shape no step handle is exposed and the drag has
    // nothing to grab.
    k.host.values["lfo4_shape"] = 7;
    k.drag("lfo4_s3", 0, dy);
    expect_one_gesture(k.of("lfo4_s3"), 1.0);
  }
  Card k;
  k.lfo = true;
  k.host.values["lfo1_shape"] = 7;
  // Half the plot is 121 points high, so 30.25 down from 0 gives -0.25.
  k.drag("lfo1_s2", 0, 30.25f);  // a quarter of the half height down
  expect_one_gesture(k.of("lfo1_s2"), -0.25);
}

TEST(OndrilLfoCard, TheShapeChoiceSetsTheShapeRow) {
  Card k;
  k.lfo = true;
  k.frame();
  const Rect choice = k.exposed.at("lfo1_shape");
  // The choice is exposed as one rectangle for eight shapes, so the test finds the third cell
  // itself by dividing the width.
  const float w = choice.width() / 8;
  const Vec2 at{choice.min.x + w * 2.5f, choice.centre().y};
  k.frame(at);
  k.frame(at, true);
  k.frame(at);
  EXPECT_EQ(k.host.values["lfo1_shape"], 2);
  EXPECT_NE(k.rig.text_shape("Saw up"), nullptr);
  EXPECT_NE(k.rig.text_shape("S & H"), nullptr);
}

TEST(OndrilLfoCard, WithoutLiveValuesNoActivityNorDot) {
  for (bool live : {true, false}) {
    Card k;
    k.lfo = true;
    k.live.live = live;
    // Source 5 is the first LFO. A negative value must count as activity just as a positive one
    // does.
    k.live.vals[5] = -0.6f;
    k.frame();
    size_t dots = 0;
    for (const Shape& s : k.rig.shapes_of(K::CircleFilled)) dots += s.radius == 2.5f;
    EXPECT_EQ(dots, live ? 1u : 0u);
    EXPECT_EQ(k.circles(3.2f, st::HIGHLIGHT), live ? 1u : 0u);
    // The live dot is drawn as two circles, a solid core and a wider faint halo, and both must
    // disappear together.
    EXPECT_EQ(k.circles(6, st::at_alpha(st::HIGHLIGHT, 38)), live ? 1u : 0u);
    EXPECT_NE(k.rig.text_shape("NOT ROUTED YET"), nullptr);
  }
}

TEST(OndrilLfoCard, AChangedStepRebuildsTheDisplayAndAnUnchangedOneReusesIt) {
  Card k;
  k.lfo = true;
  k.host.values["lfo1_shape"] = 7;
  k.frame();
  // Taken after the first frame, which has to build the display, so the differences below count
  // later rebuilds alone.
  const uint64_t built = k.ui.layers.built;
  k.frame();
  EXPECT_EQ(k.ui.layers.built, built);
  k.host.values["lfo1_s4"] = 0.5;
  k.frame();
  // Exactly one more: the changed step rebuilds a single layer and the rest of the card is reused.
  EXPECT_EQ(k.ui.layers.built, built + 1);
}

// --- the MOD page ---

TEST(OndrilModPage, TheLayoutFollowsTheViewsSize) {
  {
    // The page of a 1300 x 760 panel: the strip holds two rows of 16 columns.
    const mv::ModLayout l = mv::mod_layout({{10, 58}, {1290, 750}});
    ASSERT_TRUE(l.strip);
    EXPECT_FLOAT_EQ(l.strip->min.y, 750 - 94);
    // The strip's 94 points and a gap of 10 come off the bottom, which leaves 588 for the cards.
    const float H = 750 - 104 - 58;
    EXPECT_FLOAT_EQ(l.env.max.x, 10 + 1270 * 0.54f);
    // (588 - 10) x 0.5 = 289; the height is cut to whole points.
    EXPECT_FLOAT_EQ(l.env.height(), std::trunc((H - 10) * 0.5f));
    EXPECT_FLOAT_EQ(l.lfo.min.y, l.env.max.y + 10);
    EXPECT_FLOAT_EQ(l.lfo.max.y, 750 - 104);
    EXPECT_FLOAT_EQ(l.matrix.min.x, l.env.max.x + 10);
  }
  {
    // 900 wide is side by side; 620 high has no strip.
    const mv::ModLayout l = mv::mod_layout({{0, 0}, {900, 620}});
    EXPECT_FALSE(l.strip);
    EXPECT_FLOAT_EQ(l.env.max.y, 305);
    EXPECT_FLOAT_EQ(l.lfo.max.y, 620);
  }
  {
    // One point below the side by side width, the envelope and LFO cards share the top row, 444.5
    // points each, and the matrix goes underneath. The top row takes 0.62 of the 490 points left
    // after the gap, 303.8, so the matrix starts at 313.8.
    const mv::ModLayout l = mv::mod_layout({{0, 0}, {899, 500}});
    EXPECT_FLOAT_EQ(l.env.max.x, 889 * 0.5f);
    EXPECT_FLOAT_EQ(l.lfo.min.x, 889 * 0.5f + 10);
    EXPECT_FLOAT_EQ(l.lfo.max.y, 490 * 0.62f);
    EXPECT_FLOAT_EQ(l.matrix.min.y, 490 * 0.62f + 10);
  }
}

TEST(OndrilModPage, ThePanelsModTabShowsBothCardsAndTheSources) {
  testing_ondril::PanelFrame<> p;
  // The view must be chosen before the frame, since the test draws a single one and reads its
  // texts and rectangles.
  p.ui.view = ondril::kViewMod;
  p.frame();
  for (const char* t : {"AMP ENV", "ENV 4", "LFO 1", "Steps", "ATTACK", "FADE IN", "VELOCITY", "SLIDE"})
    EXPECT_TRUE(p.has(t)) << t;
  EXPECT_TRUE(p.exposed.count("ondril_envh.0.1.1"));
  EXPECT_TRUE(p.exposed.count("lfo1_rate"));
  EXPECT_EQ(p.exposed.count("tsrc.22"), 1u);
}

}  // namespace
