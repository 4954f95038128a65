// The modulation panel kit against a recording painter, a fake host over the LFO devices' rows
// and a fake tap: the tempo-sync selector's choices and sends, the note knob's stepping, the
// control rows' layout and rate, and the LFO display's ticks, playhead and cache.
#include "panels/fx/space/mod_kit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/model/project.h"
#include "panels/fx/space/lfo_panels.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using fx::space::kModNotes;
using fx::space::Subdivision;
using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;
namespace sp = fx::space;

// Copies the device's parameter rows into a vector of its own for the fake host. The lookup result
// is dereferenced without a check, so the id must name a registered built-in device.
std::vector<dsp::ParamSpec> rows_of(std::string_view id) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(id);
  return {info->params.begin(), info->params.end()};
}

// One device's panel world: the host, its model, the drawer and a recording rig; every control
// reports its rectangle under its name.
struct World {
  FakeHost host;
  model::Plugin model;
  fx::FxUi state;
  // Declared after the host and the state because members are built in declaration order and its
  // initialiser uses both.
  fx::Fx<FakeHost> fx;
  std::shared_ptr<dsp::tap::FxTap> tap;
  Rig rig{{900, 520}};
  // Holds the last frame's rectangles only: frame() empties it before each draw, so a control that
  // stops being drawn also disappears from here.
  std::map<std::string, ui::Rect> exposed;

  explicit World(std::string_view id) : host(rows_of(id)), fx{0.0, host, nullptr, state, 0.0, true} {
    model.instance_id = "plugin";
    model.device_id = std::string(id);
    rig.record = true;
  }
  // Writes straight into the host's values and past its log, so setting up a case never looks like
  // an edit sent by a control.
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  double get(std::string_view name) const { return host.model(name); }
  void frame(const std::function<void(const ui::Ui&)>& body, std::optional<ui::Vec2> at = std::nullopt,
             bool down = false, bool shift = false) {
    rig.frame(
        at, down,
        [&](const ui::Ui& u) {
          // The rig hands out a const Ui, so the exposer is set on a copy and the body draws
          // through that copy.
          ui::Ui e = u;
          exposed.clear();
          // The callback captures nothing and gets the map back through the untyped pointer, which
          // is why the cast must name exactly the type of `exposed`.
          e.set_exposer([](void* to, std::string_view name, ui::Rect r) {
            (*static_cast<std::map<std::string, ui::Rect>*>(to))[std::string(name)] = r;
          }, &exposed);
          body(e);
        },
        false, shift);
  }
  // Frames without a pointer for longer than a double-click takes, so the next press is a new click.
  void rest(const std::function<void(const ui::Ui&)>& body) {
    for (int i = 0; i < 25; ++i) frame(body);
  }
  // Hovers first, so that the second frame is a fresh press at a point the pointer already rests
  // on, then releases at the same point.
  void click(const std::function<void(const ui::Ui&)>& body, ui::Vec2 at) {
    frame(body, at, false);
    frame(body, at, true);
    frame(body, at, false);
  }
  // Drops the begin and end events, leaving the values in the order they were sent.
  std::vector<Event> values() const {
    std::vector<Event> v;
    for (const Event& e : host.log)
      if (e.kind == Event::Value) v.push_back(e);
    return v;
  }
};

const ui::Color kGreen = palette::kPhaserAccent;

// ---- the selector ----

TEST(ModKit, TheSelectorsChoiceComesFromTheSyncValue) {
  struct Case {
    double beats;
    std::optional<size_t> row;
    std::optional<Subdivision> kind;
  };
  // A length is a row's beats times 1, 1.5 or 2/3: 12 is 8 dotted, in row 4. Zero and negative
  // lengths both mean row 0, which has no kind. 0.667 still counts as the triplet of 1 although it
  // isn't exactly 2/3, while 0.7 is too far off to match any row.
  const Case cases[] = {
      {0, 0, std::nullopt},         {-1, 0, std::nullopt},       {0.7, std::nullopt, std::nullopt},
      {1, 1, Subdivision::Straight}, {1.5, 1, Subdivision::Dotted}, {2.0 / 3, 1, Subdivision::Triplet},
      {0.667, 1, Subdivision::Triplet}, {12, 4, Subdivision::Dotted}, {16, 5, Subdivision::Straight},
  };
  for (const Case& c : cases) {
    const sp::SyncChoice s = sp::sync_choice(kModNotes, c.beats);
    EXPECT_EQ(s.row, c.row) << c.beats;
    EXPECT_EQ(s.kind, c.kind) << c.beats;
  }
}

// The selector of a phaser in its panel place; clicks on a segment of row 1 or row 2 send.
struct Selector : World {
  const ui::Rect r{{22, 321}, {308.56f, 387}};
  Selector() : World("phaser") {}
  void draw(const ui::Ui& u) {
    sp::sync_select(fx, u, model, r, 16, "sync", kModNotes, kGreen, sp::Extra{"rate_hz", 0.5});
  }
  // The centre of one of six equal segments in a row 20 points high. The rectangle is 286.56 wide,
  // so a segment is 47.76 and segment 1 is clicked at x = 22 + 1.5 × 47.76 = 93.64.
  ui::Vec2 row1(size_t i) const { return {r.min.x + (float(i) + 0.5f) * r.width() / 6.0f, r.min.y + 10}; }
  // The kinds share the same width in three segments, and their row starts 25 points below the
  // first, so its middle is 35 down.
  ui::Vec2 row2(size_t i) const { return {r.min.x + (float(i) + 0.5f) * r.width() / 3.0f, r.min.y + 35}; }
  // The segments drawn in the selected look of `accent`.
  size_t selected(ui::Color accent) const {
    size_t n = 0;
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled)) n += s.color == kit::selected_look(accent).fill;
    return n;
  }
};

TEST(ModKit, TheSelectorSendsWhatTheUserPicks) {
  struct Case {
    const char* what;
    double sync;
    bool row2;
    size_t segment;
    // Compared in order as well as by value, so choosing Free has to send the rate before the
    // sync.
    std::vector<std::pair<std::string, double>> sent;
  };
  // Picking a length keeps the current kind, and picking a kind keeps the current length. From
  // 1.5, a dotted 1/4, 2 bars gives 8 × 1.5 = 12, but 4 bars would give 24, past the limit of 16,
  // and falls back to the straight 16. A kind needs a matched length to act on, so at 0 and at 0.7
  // nothing is sent.
  const Case cases[] = {
      {"a length matching no row, then 1/4", 0.7, false, 1, {{"sync", 1}}},
      {"Dotted at 4 bars would be 24 beats", 16, true, 1, {}},
      {"4 bars while dotted: the straight 16", 1.5, false, 5, {{"sync", 16}}},
      {"2 bars while dotted", 1.5, false, 4, {{"sync", 12}}},
      {"Triplet at 1/4 is exactly 2/3", 1, true, 2, {{"sync", 2.0 / 3.0}}},
      {"1/2 while triplet", 2.0 / 3.0, false, 2, {{"sync", 4.0 / 3.0}}},
      {"Straight at 1/4 triplet", 2.0 / 3.0, true, 0, {{"sync", 1}}},
      {"a kind while free does nothing", 0, true, 1, {}},
      {"a kind while nothing matched does nothing", 0.7, true, 1, {}},
      {"Free sends the sync at 0 and the rate heard", 4, false, 0, {{"rate_hz", 0.5}, {"sync", 0}}},
  };
  Selector s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.rest([&](const ui::Ui& u) { s.draw(u); });
    // Cleared after the idle frames, so that the log holds nothing but what this case's click
    // sends.
    s.host.log.clear();
    s.set("sync", c.sync);
    s.click([&](const ui::Ui& u) { s.draw(u); }, c.row2 ? s.row2(c.segment) : s.row1(c.segment));
    std::vector<std::pair<std::string, double>> sent;
    for (const Event& e : s.values()) sent.emplace_back(e.name, e.value);
    EXPECT_EQ(sent, c.sent);
    // Each send is one complete one-shot edit.
    for (const Event& e : s.values()) EXPECT_FALSE(e.gesture.has_value());
    EXPECT_TRUE(s.host.open.empty());
  }
}

TEST(ModKit, TheSelectorShowsTheChoiceAndGreysTheKindsWhileFree) {
  Selector s;
  s.set("sync", 0.7);
  s.frame([&](const ui::Ui& u) { s.draw(u); });
  EXPECT_EQ(s.selected(kGreen), 0u);  // neither row shows a choice
  s.set("sync", 1.5);
  s.frame([&](const ui::Ui& u) { s.draw(u); });
  EXPECT_EQ(s.selected(kGreen), 2u);  // 1/4 and Dotted
  s.set("sync", 0);
  s.frame([&](const ui::Ui& u) { s.draw(u); });
  EXPECT_EQ(s.selected(kGreen), 1u);  // Free alone
  // The kinds' labels in the grey row.
  for (std::string_view t : {"Straight", "Dotted", "Triplet"}) EXPECT_NE(s.rig.text_shape(t), nullptr) << t;
  // Each segment is exposed as its row's name, a dot and its index. These are the last of the six
  // lengths and the last of the three kinds, so the kinds still report their places while greyed.
  EXPECT_EQ(s.exposed.count("sync_n.5"), 1u);
  EXPECT_EQ(s.exposed.count("sync_m.2"), 1u);
}

TEST(ModKit, FreeSendsNullForARateThatIsNotANumber) {
  // JSON has no NaN, so the unusable rate goes out as null while the sync still goes to 0. Without
  // an extra parameter the edit holds the sync alone.
  const nlohmann::json e = sp::free_edit("sync", sp::Extra{"rate_hz", std::nan("")});
  EXPECT_EQ(e, (nlohmann::json{{"sync", 0.0}, {"rate_hz", nullptr}}));
  EXPECT_EQ(sp::free_edit("sync", std::nullopt), (nlohmann::json{{"sync", 0.0}}));
}

// ---- the note knob ----

struct Knob : World {
  // Five lengths of 1, 2, 4, 8 and 16 beats in three kinds make 15 values; the dotted 16 would be
  // 24, past the limit given here, which leaves 14. They ascend from 2/3 at index 0 to 16 at index
  // 13, and Free is not among them.
  std::vector<double> notes = sp::note_values(kModNotes, 16);
  // A member rather than a literal, so a test can point the knob at a row the device lacks.
  std::string name = "sync";
  Knob() : World("phaser") {}
  void draw(const ui::Ui& u) { sp::note_knob(fx, u, model, name, "RATE", kGreen, 200, 200, 54, notes); }
  // Starts at the knob's centre, where draw() puts it. A negative dy is a drag upwards, which
  // raises the value.
  void drag(float dy, bool shift) {
    Rig::drag({200, 200}, dy, shift, [&](std::optional<ui::Vec2> at, bool down, bool sh) {
      frame([&](const ui::Ui& u) { draw(u); }, at, down, sh);
    });
  }
};

TEST(ModKit, TheNoteKnobStepsThroughTheNoteValues) {
  struct Case {
    size_t from;
    float dy;
    bool fine;
    size_t to;
  };
  // A step takes 16 points of drag, or 60 when fine. Down 17 from index 1 gives 1 - 17 / 16, just
  // below 0, and is held there; up 130 fine from index 5 gives 5 + 2.17, cut to 7.
  const Case cases[] = {
      {2, -40, false, 4},   // 2 + 2.5, truncated
      {2, 200, false, 0},   // down past the first value stays on it
      {2, -400, false, 13}, // up past the last stays on it
      {2, -40, true, 2},    // fine: 40 / 60 of a step
      {5, -130, true, 7},
      {1, 17, false, 0},    // 1/4 down to its triplet, exactly 2/3
  };
  Knob k;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.dy << (c.fine ? " fine" : ""));
    k.rest([&](const ui::Ui& u) { k.draw(u); });
    k.host.log.clear();
    // Guards the indexing below, which reaches up to entry 13.
    ASSERT_EQ(k.notes.size(), 14u);
    k.set("sync", k.notes[c.from]);
    k.drag(c.dy, c.fine);
    EXPECT_DOUBLE_EQ(k.get("sync"), k.notes[c.to]);
    // One gesture: begin first, end last, every value a note value.
    if (c.from != c.to) {
      // The shortest complete gesture is a begin, one value and an end. Cases that finish where
      // they started skip this, since they need not have sent a value.
      ASSERT_GE(k.host.log.size(), 3u);
      EXPECT_EQ(k.host.log.front().kind, Event::Begin);
      EXPECT_EQ(k.host.log.back().kind, Event::End);
      // Found by exact equality: the knob has to send the list's own numbers and not lengths it
      // worked out again with a rounding error.
      for (const Event& e : k.values()) EXPECT_TRUE(std::find(k.notes.begin(), k.notes.end(), e.value) != k.notes.end()) << e.value;
    }
    EXPECT_TRUE(k.host.open.empty());
  }
}

TEST(ModKit, TheNoteKnobShowsTheNoteAndAMissingRowDrawsNothing) {
  Knob k;
  k.set("sync", 1.5);
  k.frame([&](const ui::Ui& u) { k.draw(u); });
  EXPECT_NE(k.rig.text_shape("1/4 D"), nullptr);
  EXPECT_NE(k.rig.text_shape("RATE"), nullptr);
  const Shape* v = k.rig.text_shape("1/4 D");
  EXPECT_EQ(v->color, sp::note_text_colour(kGreen));
  // The expected channels fit a blend 55 % of the way to white. Blue 0x94 is 148, and 148 + 0.55 ×
  // 107 = 206.85, which is cut to 206, or 0xCE.
  EXPECT_EQ(sp::note_text_colour(ui::Color::hex(0x57B894)), ui::Color::rgb(0xB3, 0xDF, 0xCE));  // truncated, not rounded (0xCF)
  // The note is written under the knob: the centre at 200, half of the 54 points of size, then
  // about 24 more, with some slack for the font.
  EXPECT_NEAR(v->points[0].y, 200 + 27 + 24, 8);

  // No row has this name, so the knob may not draw, report a rectangle or answer a drag. The log
  // was not cleared since the start, so the empty check at the end also shows that drawing the
  // valid knob sent nothing.
  k.name = "nope";
  k.frame([&](const ui::Ui& u) { k.draw(u); });
  EXPECT_TRUE(k.rig.rec.shapes().empty());
  k.drag(-100, false);
  EXPECT_TRUE(k.host.log.empty());
  EXPECT_TRUE(k.exposed.empty());
}

// ---- the control rows ----

TEST(ModKit, TheRateFollowsTheTempoWhileSynced) {
  // The arguments are the sync in beats, the free rate, the tempo and the row's maximum. Four
  // beats at 120 BPM last 2 s, hence 0.5 Hz, and the free 3 Hz is ignored.
  EXPECT_DOUBLE_EQ(sp::lfo_rate(4, 3, 120, 10), 0.5);
  EXPECT_DOUBLE_EQ(sp::lfo_rate(0, 3, 120, 10), 3);
  EXPECT_DOUBLE_EQ(sp::lfo_rate(0.125, 3, 240, 10), 10);  // 32 Hz held to the row
  // Sixteen beats at 15 BPM last 64 s, about 0.0156 Hz, so the result is raised to the least rate,
  // 0.02. A free rate that is not a number lands on the same floor.
  EXPECT_DOUBLE_EQ(sp::lfo_rate(16, 0, 15, 10), 0.02);
  EXPECT_DOUBLE_EQ(sp::lfo_rate(0, std::nan(""), 120, 10), 0.02);
  EXPECT_EQ(sp::rate_fmt(0.4), "0.40 Hz");
  EXPECT_EQ(sp::rate_fmt(1), "1.0 Hz");
  model::Project song;
  song.tempo = 90;
  EXPECT_DOUBLE_EQ(sp::tempo_at(&song, 3), 90);
  // Beat 30 lies after the last tempo point, whose 150 then holds. Without a project the tempo
  // falls back to 120.
  song.tempo_points = {{0.0, 90.0, false}, {8.0, 150.0, false}};
  EXPECT_NEAR(sp::tempo_at(&song, 30), 150, 1e-9);
  EXPECT_DOUBLE_EQ(sp::tempo_at(nullptr, 3), 120);
}

// The rows are static: every modulation device's rate row allows the least rate the controls
// hold a synced rate to, so the clamp always has a range.
TEST(ModKit, EveryModulationRateRowReachesTheLeastRate) {
  for (std::string_view id : {"phaser", "flanger", "tremolo"}) {
    const dsp::BuiltinInfo* info = dsp::builtin_info(id);
    ASSERT_NE(info, nullptr) << id;
    // Without this flag a device that has no rate row at all would pass the loop unnoticed.
    bool found = false;
    for (const dsp::ParamSpec& r : info->params)
      if (r.name == "rate_hz") {
        found = true;
        EXPECT_GE(r.max, 0.02) << id;
      }
    EXPECT_TRUE(found) << id;
  }
}

TEST(ModKit, TheControlRowsOfAWidePanel) {
  World w("phaser");
  auto draw = [&](const ui::Ui& u) { sp::phaser_panel(w.fx, u, {{0, 0}, {820, 480}}, w.model, nullptr); };
  w.frame(draw);
  // A separate recorder keeps anything lay() draws out of the rig's recording. The rectangle has
  // to be the one the panel was drawn in for the areas to agree.
  ui::Recorder scratch;
  const sp::SpaceAreas a = sp::lay(scratch, {{0, 0}, {820, 480}});
  const ui::Rect pl = sp::lfo_plot(a.graph);
  EXPECT_FLOAT_EQ(pl.min.x, 60);
  EXPECT_FLOAT_EQ(pl.min.y, 44);
  EXPECT_FLOAT_EQ(pl.max.x, 796);
  EXPECT_FLOAT_EQ(pl.max.y, 279);
  auto near = [](ui::Rect r, ui::Rect want) {
    EXPECT_NEAR(r.min.x, want.min.x, 0.01);
    EXPECT_NEAR(r.min.y, want.min.y, 0.01);
    EXPECT_NEAR(r.max.x, want.max.x, 0.01);
    EXPECT_NEAR(r.max.y, want.max.y, 0.01);
  };
  near(w.exposed.at("sync_n"), {{22, 321}, {308.56f, 341}});
  near(w.exposed.at("sync_m"), {{22, 346}, {308.56f, 366}});
  // Hides the note knob fixture of the same name inside this test.
  struct Knob {
    const char* name;
    float x, y, size;
  };
  // Centre and size of each knob. The three large ones stand 144 points apart in the upper row,
  // the four small ones 104 apart in the lower.
  for (const Knob& k : {Knob{"rate_hz", 419.28f, 338, 54}, Knob{"depth", 563.28f, 338, 54}, Knob{"mix", 707.28f, 338, 54},
                        Knob{"stages", 254, 422, 34}, Knob{"feedback", 358, 422, 34}, Knob{"center_hz", 462, 422, 34},
                        Knob{"spread", 566, 422, 34}}) {
    SCOPED_TRACE(k.name);
    near(w.exposed.at(k.name), ui::Rect::centred({k.x, k.y}, k.size));
  }
  EXPECT_NE(w.rig.text_shape("TEMPO SYNC"), nullptr);
  EXPECT_NE(w.rig.text_shape("0.40 Hz"), nullptr);  // the free rate knob

  // Synced, the rate knob steps through the notes under the sync's name.
  w.set("sync", 4);
  w.frame(draw);
  EXPECT_EQ(w.exposed.count("rate_hz"), 0u);
  near(w.exposed.at("sync"), ui::Rect::centred({419.28f, 338}, 54));
  EXPECT_NE(w.rig.text_shape("1 bar"), nullptr);
}

TEST(ModKit, ChoosingFreeKeepsTheSyncedRateAtTheProjectTempo) {
  World w("phaser");
  auto song = std::make_shared<model::Project>();
  song->tempo = 120;
  w.fx.project = song;
  w.set("sync", 4);
  const ui::Rect r{{22, 321}, {308.56f, 341}};
  w.click([&](const ui::Ui& u) { sp::phaser_panel(w.fx, u, {{0, 0}, {820, 480}}, w.model, nullptr); },
          {r.min.x + r.width() / 12, r.min.y + 10});
  EXPECT_DOUBLE_EQ(w.get("sync"), 0);
  // One bar at 120 BPM is 0.5 Hz. The phaser's own default reads 0.40 Hz, so this value can only
  // have come with the click.
  EXPECT_DOUBLE_EQ(w.get("rate_hz"), 0.5);
}

// ---- the LFO display ----

TEST(ModKit, TickLabelsKeepThirteenPointsApart) {
  const sp::Axis hz{50, 16000, true};
  for (float h : {60.0f, 30.0f}) {
    const ui::Rect plot{{0, 0}, {100, h}};
    std::vector<float> ys;
    for (double t : {100.0, 1000.0, 10000.0}) ys.push_back(sp::axis_y(plot, hz, t));
    // On this logarithmic axis a decade takes 1 / log10(16000 / 50) = 0.3992 of the height.
    EXPECT_NEAR(ys[0] - ys[1], 0.3992 * h, 0.01);
    // Bit i stands for tick i. At 60 points the ticks are 23.95 apart and all get a label; at 30
    // they are only 11.98 apart, so the middle one gives way and the third, 23.95 from the first,
    // keeps its own.
    EXPECT_EQ(sp::labelled_ticks(ys), h == 60 ? 0b111u : 0b101u) << h;
  }
  EXPECT_DOUBLE_EQ(sp::axis_pos(hz, 0), 0);  // below the axis (and the log of 0) held to the bottom
  EXPECT_DOUBLE_EQ(sp::axis_pos({0, 1.05, false}, 2), 1);
}

TEST(ModKit, ThePlayheadSitsAtTheTapsPhaseInTheFirstCycle) {
  World w("phaser");
  w.tap = dsp::tap::FxTap::make(2, 1024);
  const ui::Rect r{{12, 12}, {808, 291}};
  const ui::Rect pl = sp::lfo_plot(r);
  const std::array<double, 1> values{1};
  const sp::LfoView view{{0, 1, false}, values, {}, nullptr, sp::View::Phaser};
  // The left curve, channel 0, returns the time itself, so its ring's height reveals the phase it
  // was evaluated at. The right one is constant.
  auto shape = [](double t, int c) { return float(c == 0 ? t : 0.5); };
  struct Case {
    float phase;
    double at;  // the share of the plot's width
  };
  // The plot spans two cycles and the phase counts whole cycles, so only its fraction matters and
  // it lands in the left half: 1.25 becomes 0.25, an eighth of the width, and -0.25 wraps to 0.75,
  // three eighths. A phase that is not a number counts as 0.
  for (const Case& c : {Case{1.25f, 0.125}, Case{-0.25f, 0.375}, Case{0.0f, 0.0}, Case{std::nanf(""), 0.0}}) {
    SCOPED_TRACE(c.phase);
    w.tap->store(0, c.phase);
    w.frame([&](const ui::Ui& u) { sp::lfo_display(u.painter(), view, true, w.tap.get(), r, "plugin", kGreen, shape); });
    const std::vector<Shape> rings = w.rig.shapes_of(Shape::Kind::Circle);
    ASSERT_EQ(rings.size(), 2u);
    const float x = pl.min.x + float(c.at) * pl.width();
    EXPECT_NEAR(rings[0].points[0].x, x, 1e-3);
    EXPECT_EQ(rings[0].color, palette::kRight);
    EXPECT_NEAR(rings[0].points[0].y, sp::axis_y(pl, view.axis, 0.5), 1e-3);
    EXPECT_EQ(rings[1].color, kGreen);
    // The share of the width times two cycles gives back the wrapped phase, which is what the left
    // curve returns.
    EXPECT_NEAR(rings[1].points[0].y, sp::axis_y(pl, view.axis, c.at * 2), 1e-3);
    ASSERT_TRUE(rings[1].clip.has_value());
    EXPECT_EQ(*rings[1].clip, r.inset(1));
  }
  // Not live, or without a tap: no playhead.
  w.frame([&](const ui::Ui& u) { sp::lfo_display(u.painter(), view, false, w.tap.get(), r, "plugin", kGreen, shape); });
  EXPECT_TRUE(w.rig.shapes_of(Shape::Kind::Circle).empty());
  w.frame([&](const ui::Ui& u) { sp::lfo_display(u.painter(), view, true, nullptr, r, "plugin", kGreen, shape); });
  EXPECT_TRUE(w.rig.shapes_of(Shape::Kind::Circle).empty());
}

TEST(ModKit, TheDisplayIsRebuiltOnlyWhenItsValuesOrRectangleChange) {
  // The cache is shared by the tests, and they use the same plugin id. An entry left from before
  // could make the first frame here skip the build that is being counted.
  sp::CACHE.clear();
  World w("phaser");
  std::array<double, 2> values{1, 2};
  ui::Rect r{{12, 12}, {808, 291}};
  int calls = 0;
  // Counts evaluations. A build samples the curves through this function, so a frame served from
  // the cache leaves the count at 0.
  auto shape = [&](double t, int) {
    ++calls;
    return float(t);
  };
  auto frame = [&] {
    calls = 0;
    const sp::LfoView view{{0, 2, false}, values, {}, nullptr, sp::View::Tremolo};
    // Drawn as not live, because a playhead would evaluate the curves too and spoil the count.
    w.frame([&](const ui::Ui& u) { sp::lfo_display(u.painter(), view, false, nullptr, r, "plugin", kGreen, shape); });
    return calls;
  };
  const int built = frame();
  // The plot is 736 points wide here, so each curve has 369 points and a build makes 738 calls.
  EXPECT_EQ(built, 2 * (int(sp::lfo_plot(r).width() / 2) + 1));  // both curves, half a point per point of width
  EXPECT_EQ(frame(), 0);
  values[1] = 3;
  EXPECT_EQ(frame(), built);
  EXPECT_EQ(frame(), 0);
  r.max.x = 700;
  EXPECT_GT(frame(), 0);
  EXPECT_EQ(frame(), 0);
  // The left curve is kept for later frames.
  const auto kept = sp::with(sp::key("plugin", uint8_t(sp::View::Tremolo)),
                             [](const sp::Cached& c) { return c.points.size(); });
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, size_t(sp::lfo_plot(r).width() / 2) + 1);
}

TEST(ModKit, TheCachedDrawingHasTicksCyclesAndBothCurves) {
  const ui::Rect r{{12, 12}, {808, 291}};
  const ui::Rect pl = sp::lfo_plot(r);
  const double ticks[] = {0.25, 0.5};
  // Time runs from 0 to 2 cycles across the plot, so halving it makes the left curve rise from the
  // bottom to the top while the right one falls from the top to the middle... at the far end to
  // the bottom.
  const sp::Built b = sp::lfo_build(r, {0, 1, false}, ticks, kGreen, [](double t, int c) { return float(c ? 1 - t / 2 : t / 2); });
  std::vector<float> across, cycles;
  std::vector<ui::Color> cycle_colours;
  std::vector<Shape> curves;
  for (const Shape& s : b.shapes) {
    if (s.kind == Shape::Kind::Line && s.points[0].y == s.points[1].y) across.push_back(s.points[0].y);
    if (s.kind == Shape::Kind::Line && s.points[0].x == s.points[1].x) {
      cycles.push_back(s.points[0].x);
      cycle_colours.push_back(s.color);
    }
    if (s.kind == Shape::Kind::Polyline) curves.push_back(s);
  }
  // Lines are rounded to a whole point and then moved by a half, so a thin line fills one row of
  // pixels. The plot runs from 44 to 279, so the tick at 0.25 goes from 220.25 to 220.5.
  EXPECT_EQ(across, (std::vector<float>{std::round(pl.max.y - 0.25f * pl.height()) + 0.5f,
                                        std::round(pl.max.y - 0.5f * pl.height()) + 0.5f}));
  // The start, the boundary between the two cycles and the end: 60, 428 and 796, each moved by a
  // half. The boundary alone has the stronger role and its own colour.
  EXPECT_EQ(cycles, (std::vector<float>{60.5f, 428.5f, 796.5f}));
  EXPECT_EQ(cycle_colours, (std::vector<ui::Color>{palette::kGridMinor, palette::kLine, palette::kGridMinor}));
  ASSERT_EQ(curves.size(), 2u);
  // An alpha of 90 % is 0.9 × 255 = 229.5, cut to 229, or 0xE5.
  EXPECT_EQ(curves[0].color, (ui::Color{0x47, 0xA1, 0xB4, 0xE5}));  // the right one first, at 90 %
  EXPECT_FLOAT_EQ(curves[0].width, 1.5f);
  EXPECT_EQ(curves[1].color, kGreen);
  EXPECT_FLOAT_EQ(curves[1].width, 2.0f);
  EXPECT_EQ(curves[1].points, b.points);
  EXPECT_FLOAT_EQ(b.points.front().y, pl.max.y);
  EXPECT_FLOAT_EQ(b.points.back().y, pl.min.y);
  EXPECT_FLOAT_EQ(curves[0].points.front().y, pl.min.y);
}

}  // namespace
