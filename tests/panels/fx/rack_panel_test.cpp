// The rack-unit panel against a recording painter, a fake host over each unit's real rows and fake
// taps: the controls each unit's rows give, the knob size rule, choice picks and the shown
// segment, where rows stop when the panel is short, each unit's graph with and without live
// values, the second flag; and one offscreen frame per unit kept as a PNG.
#include "panels/fx/rack/panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/model/project.h"
#include "panels/fx/curves/curves.h"
#include "panels/kit/choice.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using fx::rack::View;
using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

const ui::Color kAccent = ui::Color::hex(0xD46A6A);
const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kDim = ui::Color::hex(0x9AA0A9);
const ui::Color kWhite = ui::Color::hex(0xFFFFFF);
const float kNan = std::numeric_limits<float>::quiet_NaN();

std::vector<dsp::ParamSpec> rows_of(std::string_view id) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(id);
  return info ? std::vector<dsp::ParamSpec>(info->params.begin(), info->params.end()) : std::vector<dsp::ParamSpec>{};
}

// One headless frame source for every case (making one costs more than the frames drawn with it).
Rig& shared_rig() {
  static Rig rig{{1300, 700}};
  rig.record = true;
  return rig;
}

model::Plugin plugin_of(std::string_view device) {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = std::string(device);
  return m;
}

struct Unit {
  std::string id;
  View view;
  FakeHost host;
  model::Plugin model;
  fx::FxUi state;
  fx::Fx<FakeHost> fx;
  fx::FxMeters meters;
  Rig& rig;
  ui::Rect rect{{0, 0}, {1200, 600}};
  std::map<std::string, ui::Rect> exposed;

  Unit(std::string_view device, View v, Rig& r = shared_rig())
      : id(device), view(v), host(rows_of(device)), model(plugin_of(device)), fx{0.0, host, nullptr, state, 0.0, true}, rig(r) {
    rig.record = true;
  }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  void tap(std::initializer_list<std::pair<int, float>> words) {
    meters.tap = dsp::tap::FxTap::make(2, 1024);
    for (auto [w, v] : words) meters.tap->store(w, v);
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    exposed.clear();
    rig.frame(at, down, [this](const ui::Ui& u) {
      ui::Ui v = u;
      v.set_exposer([](void* to, std::string_view n, ui::Rect r) {
        static_cast<Unit*>(to)->exposed.insert_or_assign(std::string(n), r);
      }, this);
      fx::rack::rack_fx_panel(fx, v, rect, model, meters.tap.get(), view);
    });
  }
  void click(ui::Vec2 at) {
    frame(at, false);
    frame(at, true);
    frame(at, false);
  }
  // The content rect inside the card and the graph's plot rect.
  ui::Rect content() const { return {{rect.min.x + 18, rect.min.y + 34}, {rect.max.x - 18, rect.max.y - 16}}; }
  fx::rack::Layout layout() const { return fx::rack::layout(content(), host.rows); }
  ui::Rect plot() const { return fx::rack::plot_of(layout().graph_rect); }

  std::vector<Shape> of(Shape::Kind k) const { return rig.shapes_of(k); }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  std::vector<Shape> polylines(float width, ui::Color c) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Polyline && s.width == width && s.color == c) out.push_back(s);
    return out;
  }
  // The captions in caps style in one colour, in drawing order.
  std::vector<std::string> caps(ui::Color c) const {
    std::vector<std::string> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Text && s.size == 9.5f && s.spacing == 0.9f && s.color == c) out.push_back(s.text);
    return out;
  }
  // The filled circles of one radius and colour (the graphs' dots, not the knobs' parts).
  std::vector<Shape> dots(float radius, ui::Color c) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::CircleFilled && s.radius == radius && s.color == c) out.push_back(s);
    return out;
  }
  // Every text drawn, in drawing order.
  std::vector<std::string> texts() const { return rig.texts(); }
};

struct UnitCase {
  const char* id;
  View view;
};
const UnitCase kUnits[] = {{"ott", View::ott},         {"pump", View::pump},         {"gater", View::gater},
                           {"shimmer", View::shimmer}, {"shifter", View::shifter}, {"autowah", View::autowah},
                           {"distortion", View::distortion}};

using Strings = std::vector<std::string>;

TEST(FxRackPanel, EachUnitsRowsGiveItsKnobsChoicesAndSwitches) {
  const Strings cycle = {"4 bars", "2 bars", "1 bar", "1/2",   "1/2t", "1/4d",  "1/4", "1/4t",
                         "1/8d",   "1/8",    "1/8t",  "1/16d", "1/16", "1/16t", "1/32"};
  struct Case {
    const char* id;
    View view;
    Strings knobs;
    std::vector<std::pair<std::string, Strings>> choices;
    Strings switches;
  };
  const Case cases[] = {
      {"ott", View::ott, {"AMOUNT", "ATTACK", "RELEASE", "MAKEUP", "MIX"}, {}, {}},
      {"pump",
       View::pump,
       {"DEPTH", "SMOOTH", "MIX"},
       {{"RATE", cycle},
        {"SHAPE", {"sidechain", "hard duck", "swell", "reverse", "offbeat", "square", "tremolo"}},
        {"TRIGGER", {"tempo", "sidechain"}}},
       {}},
      {"gater",
       View::gater,
       {"DEPTH", "SMOOTH", "MIX"},
       {{"RATE", cycle},
        {"PATTERN", {"eighths", "sixteenths", "offbeat", "gallop", "tresillo", "syncopated", "broken", "rolling"}}},
       {}},
      {"distortion",
       View::distortion,
       {"DRIVE", "TONE", "MIX", "PRE", "DYNAMICS", "LOW", "HIGH", "LOW", "HIGH"},
       {{"TYPE",
         {"soft", "tube", "hard clip", "fuzz", "fold", "bitcrush", "diode", "sine fold", "downsample", "asymmetric"}},
        {"QUALITY", {"off", "2x", "4x"}}},
       {"BANDS"}},
      {"shimmer",
       View::shimmer,
       {"DECAY", "SIZE", "DAMPING", "SHIMMER", "MOD", "PREDELAY", "LOW CUT", "MIX"},
       {{"PITCH", {"octave up", "fifth up", "two octaves up", "octave down"}}},
       {"FREEZE"}},
      {"shifter",
       View::shifter,
       {"SHIFT", "FEEDBACK", "SPREAD", "MIX"},
       {{"MODE", {"frequency shift", "ring modulator"}}},
       {}},
      {"autowah",
       View::autowah,
       {"LOW", "RANGE", "SENSITIVITY", "RES", "SPEED", "MIX"},
       {{"DIRECTION", {"up", "down"}}, {"TYPE", {"band-pass", "low-pass"}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Unit u(c.id, c.view);
    // From the rows alone.
    Strings knobs, switches;
    std::vector<std::pair<std::string, Strings>> choices;
    for (const dsp::ParamSpec& row : u.host.rows) {
      if (fx::rack::is_knob(row)) knobs.push_back(fx::rack::knob_label(row.name));
      if (fx::rack::is_toggle(row)) switches.push_back(fx::rack::upper(row.name));
      if (fx::rack::is_choice(row)) {
        const auto labels = fx::rack::segment_labels(row);
        choices.emplace_back(fx::rack::upper(row.name), Strings(labels.begin(), labels.end()));
      }
    }
    EXPECT_EQ(knobs, c.knobs);
    EXPECT_EQ(choices, c.choices);
    EXPECT_EQ(switches, c.switches);

    // And as the panel draws them: the title, then the knob captions; the choice captions at the
    // content's left; the switch labels; every segment label, the long one cut with "…".
    u.frame();
    Strings dim = u.caps(kDim);
    ASSERT_FALSE(dim.empty());
    EXPECT_EQ(dim.front(), fx::rack::upper(dsp::builtin_info(c.id)->name));
    EXPECT_EQ(Strings(dim.begin() + 1, dim.end()), c.knobs);
    Strings captions;
    for (const Shape& s : u.rig.rec.shapes())
      if (s.kind == Shape::Kind::Text && s.size == 9.5f && s.color == kGrey && s.points[0].x == u.content().min.x + 2)
        captions.push_back(s.text);
    Strings want_captions;
    for (const auto& [name, labels] : c.choices) want_captions.push_back(name);
    EXPECT_EQ(captions, want_captions);
    for (const std::string& sw : c.switches) EXPECT_NE(u.text(sw), nullptr) << sw;
    for (const auto& [name, labels] : c.choices)
      for (const std::string& l : labels) EXPECT_NE(u.text(l), nullptr) << l;
  }
}

TEST(FxRackPanel, KnobSizeFollowsTheContentWidth) {
  for (auto [width, knob] : {std::pair{700.0f, 32.0f}, std::pair{701.0f, 46.0f}}) {
    Unit u("ott", View::ott);
    u.rect = {{0, 0}, {width + 36, 500}};
    ASSERT_FLOAT_EQ(u.content().width(), width);
    u.frame();
    ASSERT_TRUE(u.exposed.count("amount"));
    EXPECT_FLOAT_EQ(u.exposed["amount"].width(), knob) << width;
    // Five cells of min(W / 5, K + 70), the first centred half a cell in.
    const float cell = std::fmin(width / 5, knob + 70);
    EXPECT_FLOAT_EQ(u.exposed["amount"].centre().x, u.content().min.x + cell / 2);
    EXPECT_FLOAT_EQ(u.exposed["mix"].centre().x, u.content().min.x + 4.5f * cell);
    EXPECT_FLOAT_EQ(u.exposed["amount"].centre().y, u.content().min.y + 42 + knob / 2);
  }
}

TEST(FxRackPanel, AChoicePickSendsTheRowsValueInOneEdit) {
  Unit u("pump", View::pump);
  u.frame();
  const ui::Rect r = u.exposed.at("rate");
  EXPECT_FLOAT_EQ(r.min.x, u.content().min.x + 78);
  EXPECT_FLOAT_EQ(r.width(), std::fmin(u.content().width() - 80, 86.0f * 15));
  const float seg = r.width() / 15;
  u.click({r.min.x + 2.5f * seg, r.centre().y});  // index 2
  const std::vector<Event> want = {{Event::Begin, "rate"}, {Event::Value, "rate", 3.0}, {Event::End, "rate"}};
  EXPECT_EQ(u.host.log, want);

  // A value of 7.4 on a row whose minimum is 1 shows index 6 ("1/4") selected.
  const dsp::ParamSpec* rate = u.host.row("rate");
  EXPECT_EQ(fx::rack::segment_of(*rate, 7.4), 6u);
  EXPECT_EQ(fx::rack::segment_of(*rate, -3), 0u);
  u.set("rate", 7.4);
  u.frame();
  const Shape* quarter = u.text("1/4");
  ASSERT_NE(quarter, nullptr);
  EXPECT_EQ(quarter->color, kit::selected_look(kAccent).text);
  EXPECT_NE(u.text("1/4d")->color, kit::selected_look(kAccent).text);
}

TEST(FxRackPanel, RowsStopWhereTheContentEnds) {
  // The distortion's two choice rows, its switch row and its graph in contents of rising height
  // (32-point knobs: the first choice row starts 118 points down).
  struct Case {
    float height;
    size_t choices;
    bool switches, graph;
  };
  const dsp::BuiltinInfo* info = dsp::builtin_info("distortion");
  for (const Case& c : {Case{139, 0, false, false}, Case{140, 1, false, false}, Case{167, 1, false, false},
                        Case{168, 2, false, false}, Case{195, 2, false, false}, Case{196, 2, true, false},
                        Case{278, 2, true, false}, Case{278.5f, 2, true, true}}) {
    const fx::rack::Layout l = fx::rack::layout({{0, 0}, {600, c.height}}, info->params);
    EXPECT_EQ(l.choice_y.size(), c.choices) << c.height;
    EXPECT_EQ(l.switches, c.switches) << c.height;
    EXPECT_EQ(l.graph, c.graph) << c.height;
  }
  // Through the panel: one choice row, no switches, no graph.
  Unit u("distortion", View::distortion);
  u.rect = {{0, 0}, {636, 140 + 50}};
  u.frame();
  EXPECT_EQ(u.caps(kGrey), Strings{"TYPE"});
  EXPECT_EQ(u.text("BANDS"), nullptr);
  EXPECT_TRUE(u.exposed.count("type"));
  EXPECT_FALSE(u.exposed.count("quality"));
  EXPECT_FALSE(u.exposed.count("bands"));
  EXPECT_EQ(u.text("TRANSFER CURVE  \xC2\xB7  WHITE = THE PART THE SIGNAL IS USING"), nullptr);  // no graph
  EXPECT_TRUE(u.polylines(2.0f, kAccent).empty());
  // A tall panel draws the graph below the switch row, 34 points down.
  u.rect = {{0, 0}, {636, 600}};
  u.frame();
  const fx::rack::Layout l = u.layout();
  ASSERT_TRUE(l.graph);
  EXPECT_FLOAT_EQ(l.graph_rect.min.y, l.switch_y + 34);
  EXPECT_NE(u.text("TRANSFER CURVE  \xC2\xB7  WHITE = THE PART THE SIGNAL IS USING"), nullptr);
}

TEST(FxRackPanel, AnUnknownDeviceDrawsNothing) {
  for (const char* id : {"nosuch", "", "Pump "}) {
    Unit u(id, View::pump);
    u.frame();
    EXPECT_TRUE(u.rig.rec.shapes().empty()) << id;
    EXPECT_TRUE(u.exposed.empty()) << id;
  }
}

TEST(FxRackPanel, PumpAndGaterDrawOneBarOfGain) {
  auto curve = [](const char* id, View v, std::initializer_list<std::pair<const char*, double>> values) {
    Unit u(id, v);
    for (auto [n, x] : values) u.set(n, x);
    u.frame();
    const std::vector<Shape> c = u.polylines(2.0f, kAccent);
    EXPECT_EQ(c.size(), 1u);
    return c.empty() ? std::vector<ui::Vec2>{} : c[0].points;
  };
  // Rates beyond the row's range draw its ends: 0 like 1 (0.25 cycles per bar), 16 like 15 (32).
  EXPECT_EQ(curve("pump", View::pump, {{"rate", 0}, {"shape", 2}}), curve("pump", View::pump, {{"rate", 1}, {"shape", 2}}));
  EXPECT_EQ(curve("gater", View::gater, {{"rate", 16}}), curve("gater", View::gater, {{"rate", 15}}));
  EXPECT_NE(curve("gater", View::gater, {{"rate", 14}}), curve("gater", View::gater, {{"rate", 15}}));
  EXPECT_EQ(curve("gater", View::gater, {{"pattern", 9}}), curve("gater", View::gater, {{"pattern", 7}}));
  // Values between the steps count down to the step below.
  EXPECT_EQ(curve("pump", View::pump, {{"rate", 7.9}, {"shape", 2.6}}), curve("pump", View::pump, {{"rate", 7}, {"shape", 2}}));
  EXPECT_NE(curve("pump", View::pump, {{"shape", 3}}), curve("pump", View::pump, {{"shape", 2}}));

  // Rate 7 is four cycles a bar: shape 0 at depth 0.8 starts at gain 0.2 and is back near 0.76
  // halfway through the first cycle.
  Unit u("pump", View::pump);
  u.set("rate", 7);
  u.set("shape", 0);
  u.set("depth", 0.8);
  u.frame();
  const ui::Rect p = u.plot();
  const std::vector<Shape> c = u.polylines(2.0f, kAccent);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(c[0].points.size(), 601u);
  auto gain = [&](size_t i) { return (p.max.y - c[0].points[i].y) / p.height(); };
  EXPECT_NEAR(gain(0), 0.2f, 1e-5);
  EXPECT_NEAR(gain(75), 0.760f, 0.003f);
  EXPECT_NE(u.text("LEVEL OVER ONE BAR"), nullptr);
  // Five beat lines across the graph, and the playhead only while live: at 1.25 s (2.5 beats at
  // 120 BPM) it is 5/8 across, its dot at the tap's gain.
  u.fx.position = 1.25;
  u.tap({{0, 0.5f}});
  u.frame();
  const std::vector<Shape> head = [&] {
    std::vector<Shape> out;
    for (const Shape& s : u.of(Shape::Kind::Line))
      if (s.color == ui::at_opacity(kWhite, 127)) out.push_back(s);
    return out;
  }();
  ASSERT_EQ(head.size(), 1u);
  EXPECT_FLOAT_EQ(head[0].points[0].x, p.min.x + p.width() * 0.625f);
  const std::vector<Shape> dot = u.dots(4, kWhite);
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_FLOAT_EQ(dot[0].points[0].y, p.max.y - 0.5f * p.height());
  // The project's tempo map places it: at 60 BPM 1.25 s is 1.25 beats.
  auto slow = std::make_shared<model::Project>();
  slow->tempo = 60;
  u.fx.project = slow;
  u.frame();
  size_t heads = 0;
  for (const Shape& s : u.of(Shape::Kind::Line)) {
    if (s.color != ui::at_opacity(kWhite, 127)) continue;
    ++heads;
    EXPECT_FLOAT_EQ(s.points[0].x, p.min.x + p.width() * 1.25f / 4);
  }
  EXPECT_EQ(heads, 1u);
  u.fx.live = false;
  u.frame();
  EXPECT_TRUE(u.dots(4, kWhite).empty());

  // Following the key: live, a tap and word 1 above 0.5.
  u.fx.live = true;
  u.tap({{0, 0.3f}, {1, 1.0f}});
  u.frame();
  EXPECT_NE(u.text("LEVEL  \xC2\xB7  FOLLOWING THE SIDECHAIN KEY"), nullptr);
  EXPECT_EQ(u.polylines(2.0f, ui::at_opacity(kAccent, 89)).size(), 1u);
  for (float w : {0.5f, kNan}) {
    u.tap({{1, w}});
    u.frame();
    EXPECT_NE(u.text("LEVEL OVER ONE BAR"), nullptr) << w;
  }
  // The gater never follows a key.
  Unit g("gater", View::gater);
  g.tap({{1, 1.0f}});
  g.frame();
  EXPECT_NE(g.text("LEVEL OVER ONE BAR"), nullptr);
}

TEST(FxRackPanel, OttGainCurvesAndLiveMarkers) {
  Unit u("ott", View::ott);
  u.set("amount", 1);
  u.frame();
  const ui::Rect p = u.plot();
  const float m = p.centre().y;
  const std::vector<Shape> low = u.polylines(1.5f, ui::at_opacity(kAccent, 178));
  ASSERT_EQ(low.size(), 1u);
  ASSERT_EQ(low[0].points.size(), 81u);
  auto db_at = [&](int level) { return (m - low[0].points[size_t(level + 80)].y) / (p.height() / 2) * 18; };
  EXPECT_NEAR(db_at(-10), -4.5f, 1e-3);
  EXPECT_NEAR(db_at(-50), 9.6f, 1e-3);
  EXPECT_NEAR(db_at(-70), 9.0f, 1e-3);
  EXPECT_EQ(u.polylines(1.5f, ui::at_opacity(ui::Color::hex(0xE3A545), 178)).size(), 1u);
  EXPECT_EQ(u.polylines(1.5f, ui::at_opacity(ui::Color::hex(0x4FB3C8), 178)).size(), 1u);

  const float b = p.width() / 3;
  auto markers = [&] {
    std::vector<Shape> out;
    for (const Shape& s : u.of(Shape::Kind::RectFilled))
      if (s.radius == 2 && s.points[1].x - s.points[0].x == 10) out.push_back(s);
    return out;
  };
  // Live without a tap (and with words that are not numbers): each marker at its band's right end,
  // no height, reading +0.0 dB.
  for (bool with_tap : {false, true}) {
    if (with_tap) u.tap({{0, kNan}, {1, kNan}, {2, kNan}, {3, kNan}, {4, kNan}, {5, kNan}});
    u.frame();
    const std::vector<Shape> mk = markers();
    ASSERT_EQ(mk.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(mk[size_t(k)].points[0].x + 5, p.min.x + float(k) * b + b - 12) << k;
      EXPECT_FLOAT_EQ(mk[size_t(k)].points[0].y, mk[size_t(k)].points[1].y) << k;
    }
    size_t zero = 0;
    for (const std::string& t : u.texts()) zero += t == "+0.0 dB";
    EXPECT_EQ(zero, 3u);
  }
  // Band levels and gains from the tap: 0 reads +0.0 dB, -6 reads -6.0 dB in a red bar below m.
  u.tap({{0, -40}, {1, -20}, {2, -100}, {3, 0}, {4, -6}, {5, 4.5f}});
  u.frame();
  const std::vector<Shape> mk = markers();
  ASSERT_EQ(mk.size(), 3u);
  EXPECT_NE(u.text("+0.0 dB"), nullptr);
  EXPECT_NE(u.text("-6.0 dB"), nullptr);
  EXPECT_NE(u.text("+4.5 dB"), nullptr);
  EXPECT_FLOAT_EQ(mk[0].points[0].x + 5, p.min.x + (b - 12) * 40 / 80);
  EXPECT_FLOAT_EQ(mk[2].points[0].x + 5, p.min.x + 2 * b);  // -100 dB is held at -80
  EXPECT_EQ(mk[1].color, ui::Color::hex(0xE06A4A));
  EXPECT_FLOAT_EQ(mk[1].points[0].y, m);
  EXPECT_FLOAT_EQ(mk[1].points[1].y, m + p.height() / 2 * 6 / 18);
  EXPECT_EQ(mk[2].color, ui::Color::hex(0x58B98A));
  EXPECT_FLOAT_EQ(mk[2].points[0].y, m - p.height() / 2 * 4.5f / 18);
  // Not live: no markers.
  u.fx.live = false;
  u.frame();
  EXPECT_TRUE(markers().empty());
  EXPECT_EQ(u.text("+0.0 dB"), nullptr);
}

TEST(FxRackPanel, ShimmerSpansItsDecayAndHoldsWhenFrozen) {
  struct Case {
    double decay;
    Strings labels;
  };
  for (const Case& c : {Case{1, {"0 s", "1 s", "2 s", "3 s", "4 s"}}, Case{40, {"0 s", "9 s", "18 s", "27 s", "36 s", "45 s"}}}) {
    Unit u("shimmer", View::shimmer);
    u.set("decay_s", c.decay);
    u.frame();
    Strings labels;
    for (const Shape& s : u.of(Shape::Kind::Text))
      if (s.family == ui::Family::Num && s.points[0].y > u.plot().max.y) labels.push_back(s.text);
    EXPECT_EQ(labels, c.labels) << c.decay;
    EXPECT_NE(u.text("TAIL DECAY  \xC2\xB7  WHITE = THE PITCHED-UP HALO"), nullptr);
    EXPECT_EQ(u.polylines(1.5f, ui::at_opacity(kWhite, 178)).size(), 1u);
  }
  Unit u("shimmer", View::shimmer);
  u.set("freeze", 1);
  u.frame();
  const ui::Rect p = u.plot();
  const std::vector<Shape> tail = u.polylines(2.0f, kAccent);
  ASSERT_EQ(tail.size(), 1u);
  ASSERT_EQ(tail[0].points.size(), 101u);
  for (const ui::Vec2& v : tail[0].points) EXPECT_FLOAT_EQ(v.y, p.min.y);
  EXPECT_TRUE(u.polylines(1.5f, ui::at_opacity(kWhite, 178)).empty());
  EXPECT_NE(u.text("FROZEN: THE TAIL IS HELD"), nullptr);

  // The level bar: the tap's tail level (none without a tap), its colour from the freeze word.
  auto bar = [&]() -> const Shape* {
    for (const Shape& s : u.rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.points[0].x == u.content().max.x - 10) return &s;
    return nullptr;
  };
  u.frame();
  ASSERT_NE(bar(), nullptr);
  EXPECT_FLOAT_EQ(bar()->points[0].y, p.max.y);
  u.tap({{0, 0.1f}, {1, 1.0f}});  // -20 dB, frozen
  u.frame();
  ASSERT_NE(bar(), nullptr);
  EXPECT_NEAR(bar()->points[0].y, p.min.y + p.height() / 3, 1e-3);
  EXPECT_EQ(bar()->color, ui::Color::hex(0x4FB3C8));
  u.tap({{0, kNan}, {1, 0.0f}});
  u.frame();
  EXPECT_FLOAT_EQ(bar()->points[0].y, p.max.y);
  EXPECT_EQ(bar()->color, ui::Color::hex(0x4CB87C));
}

TEST(FxRackPanel, ShifterMovesEveryPartial) {
  auto outputs = [](double shift, double mode) {
    Unit u("shifter", View::shifter);
    u.set("shift_hz", shift);
    u.set("mode", mode);
    u.frame();
    const ui::Rect p = u.plot();
    std::vector<float> hz;
    for (const Shape& s : u.dots(3, kAccent)) hz.push_back((s.points[0].x - p.min.x) / p.width() * 2400);
    std::sort(hz.begin(), hz.end());
    return hz;
  };
  // Ring mode splits the 200 Hz partial into 100 and 300 Hz.
  const std::vector<float> ring = outputs(100, 1);
  ASSERT_EQ(ring.size(), 20u);
  EXPECT_NEAR(ring[0], 100, 1e-2);
  EXPECT_NEAR(ring[1], 300, 1e-2);
  // Outputs at or beyond 0 and 2400 Hz are dropped: +400 loses 2400, -400 loses -200 and 0.
  EXPECT_EQ(outputs(400, 1).size(), 17u);
  EXPECT_EQ(outputs(2000, 0).size(), 1u);
  EXPECT_EQ(outputs(-2000, 0).size(), 0u);
  Unit u("shifter", View::shifter);
  u.frame();
  EXPECT_NE(u.text("EVERY PARTIAL MOVES BY THE SAME HZ  \xC2\xB7  GREY = IN"), nullptr);
  size_t in = 0;
  for (const Shape& s : u.of(Shape::Kind::Line)) in += s.color == ui::Color{0x43, 0x48, 0x50, 0x99} && s.width == 2;
  EXPECT_EQ(in, 10u);
}

TEST(FxRackPanel, AutowahDrawsTheFiltersTravel) {
  for (auto [type, kind] : {std::pair{1.0, 0u}, std::pair{0.0, 4u}}) {
    Unit u("autowah", View::autowah);
    u.set("type", type);
    u.frame();
    const ui::Rect p = u.plot();
    const kitx::FreqAxis axis{u.layout().graph_rect, 16, 24000};
    const std::vector<Shape> c = u.polylines(1.2f, ui::at_opacity(kAccent, 128));
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].points, fx::curves::filter_response(kind, 350, 0.55f, axis, p)) << type;
    EXPECT_EQ(c[1].points, fx::curves::filter_response(kind, 350 * std::exp2(2.5f), 0.55f, axis, p)) << type;
  }
  // The live curve only for a tap frequency above 20 Hz.
  for (auto [hz, shown] : {std::pair{20.0f, false}, std::pair{21.0f, true}, std::pair{kNan, false}, std::pair{900.0f, true}}) {
    Unit u("autowah", View::autowah);
    u.tap({{0, hz}});
    u.frame();
    EXPECT_EQ(u.polylines(2.0f, kWhite).size(), shown ? 1u : 0u) << hz;
  }
}

TEST(FxRackPanel, DistortionTransferCurveAndTheLivePart) {
  Unit u("distortion", View::distortion);
  u.set("mix", 0);
  u.frame();
  const std::vector<Shape> wet = u.polylines(2.0f, kAccent);
  const std::vector<Shape> dry = u.polylines(1.0f, ui::Color::hex(0x3A3E45));
  ASSERT_EQ(wet.size(), 1u);
  ASSERT_EQ(dry.size(), 1u);
  EXPECT_EQ(wet[0].points, dry[0].points);  // no mix is the unity line
  EXPECT_TRUE(u.polylines(3.0f, kWhite).empty());
  for (auto [level, shown] : {std::pair{0.5f, true}, std::pair{0.003f, false}, std::pair{kNan, false}}) {
    u.tap({{0, level}});
    u.frame();
    const std::vector<Shape> live = u.polylines(3.0f, kWhite);
    ASSERT_EQ(live.size(), shown ? 1u : 0u) << level;
    if (shown) {
      EXPECT_EQ(live[0].points.size(), 61u);
    }
  }
}

TEST(FxRackPanel, TheSecondFlagGreysTheAccentAndHidesLiveValues) {
  for (const UnitCase& c : kUnits) {
    SCOPED_TRACE(c.id);
    Unit u(c.id, c.view);
    u.tap({{0, 0.5f}, {1, 0.0f}, {3, 2.0f}});
    u.model.bypass = 1;
    u.frame();
    // The title tick keeps the accent; only the ott's band curves and names use its colour.
    size_t accented = 0;
    for (const Shape& s : u.rig.rec.shapes()) accented += s.color == kAccent;
    const size_t own = c.view == View::ott ? 2 : 1;  // the tick (and the ott's LOW name)
    EXPECT_EQ(accented, own);
    EXPECT_EQ(u.of(Shape::Kind::RectFilled)[1].color, kAccent);  // the tick, after the card's fill
    EXPECT_TRUE(u.polylines(3.0f, kWhite).empty());
    EXPECT_TRUE(u.dots(4, kWhite).empty());
    EXPECT_EQ(u.text("+2.0 dB"), nullptr);
    if (c.view == View::ott) {
      EXPECT_EQ(u.polylines(1.5f, ui::at_opacity(kAccent, 178)).size(), 1u);
      EXPECT_EQ(u.text("+0.0 dB"), nullptr);
    } else if (c.view == View::autowah) {
      EXPECT_EQ(u.polylines(1.2f, ui::at_opacity(kGrey, 128)).size(), 2u);
    } else if (c.view == View::shifter) {
      EXPECT_EQ(u.dots(3, kGrey).size(), 10u);
    } else {
      EXPECT_EQ(u.polylines(2.0f, kGrey).size(), 1u);
    }
  }
}

TEST(FxRackPanel, EachUnitRendersOffscreen) {
  Rig editor{{820, 480}};  // the default editor size of an effect panel
  for (const UnitCase& c : kUnits) {
    SCOPED_TRACE(c.id);
    Unit u(c.id, c.view, editor);
    std::string error;
    auto off = ui::Offscreen::create(u.rig.h.context(), 820, 480, error);
    if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    u.rect = {{0, 0}, {820, 480}};
    u.fx.position = 0.8;
    u.tap({{0, c.view == View::autowah ? 900.0f : 0.6f}, {1, 0.0f}, {3, 3.0f}, {4, -2.5f}, {5, 6.0f}});
    if (c.view == View::ott) u.tap({{0, -30}, {1, -22}, {2, -45}, {3, 3.0f}, {4, -2.5f}, {5, 6.0f}});
    ui::Ui frame = u.rig.h.begin_frame({});
    fx::rack::rack_fx_panel(u.fx, frame, u.rect, u.model, u.meters.tap.get(), c.view);
    ui::Pixels px = off->render(u.rig.h.end_frame(), 0x070A12);
    std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::write_png((dir / (std::string("fx_rack_") + c.id + ".png")).string(), px));
  }
}

}  // namespace
