// The opto, FET and bus compressor panels against a recording painter, a fake host over each
// device's rows and fake taps: the stepped selectors (what they show and what a pick sends), the
// bar tags, the cell-memory and colour meters, the threshold line, the key line of narrow and
// wide panels, the readouts without a tap; and one offscreen frame of each panel kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/classic/panels.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::Rig;
using ui::Shape;

// The colours are written out here instead of being read from the panels, so a changed accent in a
// panel fails the tests. Grey is what the opto memory meter's fill is expected to turn to when it
// is live and bypassed.
const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kOpto = ui::Color::hex(0x57B894);
const ui::Color kFet = ui::Color::hex(0xE3A545);
const ui::Color kBus = ui::Color::hex(0x5B8DEF);
// meter_fills() recognises a meter by this track colour, so the two have to change together with
// the panels.
const ui::Color kTrack = ui::Color::hex(0x121315);

// The fake host, keeping every send as one list of (name, value) pairs.
struct Host : testing_host::FakeHost {
  using FakeHost::FakeHost;
  // One entry per call, so a pick that changes two parameters in one send can be told from two
  // sends of one parameter each.
  std::vector<std::vector<std::pair<std::string, double>>> sends;
  // Fx is instantiated on Host, so the panels' sends arrive here first. The names are copied into
  // strings because the views need not outlive the call, and the call is then passed on so that
  // FakeHost still does its own part.
  void send(std::span<const std::pair<std::string_view, double>> pairs, std::optional<std::string_view> gesture) {
    std::vector<std::pair<std::string, double>> one;
    for (auto [n, v] : pairs) one.emplace_back(std::string(n), v);
    sends.push_back(std::move(one));
    FakeHost::send(pairs, gesture);
  }
};

// The id has to name a builtin device, as the registry's pointer is used directly. The rows are
// copied so that one more can be appended for the bus compressor.
std::vector<dsp::ParamSpec> rows_of(std::string_view id) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(id);
  std::vector<dsp::ParamSpec> rows(info->params.begin(), info->params.end());
  // The key line test looks for this row's label, "External sidechain", on the panel.
  if (id == "buscomp") rows.push_back({"sc_external", "bool", "External sidechain", 0, 1, 0});
  return rows;
}

using Draw = void (*)(fx::Fx<Host>&, const ui::Ui&, ui::Rect, const model::Plugin&, const dsp::tap::FxTap*);

// Everything one panel needs to draw, with the queries the tests run on the recorded shapes. Each
// case builds a fresh Panel, or sets values and draws again on the same one.
struct Panel {
  Host host;
  model::Plugin model;
  fx::FxUi state;
  // Built from host and state, which must stay declared above it because members are initialised
  // in declaration order.
  fx::Fx<Host> fx{0.0, host, nullptr, state, 0.0, true};
  Rig rig;
  ui::Rect rect;
  std::shared_ptr<dsp::tap::FxTap> tap;
  Draw draw;

  // The panel's rect starts at the origin and fills the rig, so layout positions can be used
  // directly as pointer positions. The default size is the one the tests treat as wide.
  Panel(std::string_view id, Draw d, ui::Vec2 size = {900, 458})
      : host(rows_of(id)), model{.instance_id = "plugin", .device_id = std::string(id)}, rig(size), rect{{0, 0}, size},
        draw(d) {
    rig.record = true;
  }
  // Writes the host's value directly, without a send, so a test's preparation does not show up in
  // the sends it then counts.
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // The tap may be null here, which is how the cases without a tap are drawn.
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    rig.frame(at, down, [this](const ui::Ui& u) { draw(fx, u, rect, model, tap.get()); });
  }
  // Pointer over the spot, button down, button up, one frame each, so that press and release are
  // both seen as a change from the frame before.
  void click(ui::Vec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  // Laid out on a scratch recorder to keep these shapes out of the ones being checked. The lift
  // has to match the panel: the tests pass 30 for the bus compressor and 0 for the other two, and
  // a wrong one would put clicks on the wrong row.
  fx::classic::PanelFrame layout(float lift = 0) const {
    ui::Recorder scratch;
    return fx::classic::panel_layout(scratch, rect, lift);
  }
  // The centre of segment i of n in a selector at x, `width` wide, on the bottom row.
  ui::Vec2 segment(float x, float width, size_t i, size_t n, float lift = 0) const {
    const float cy = fx::classic::row_centre(layout(lift).f);
    // Segment 2 of 5 in a 230-point selector is aimed at x + 115.
    return {x + width * (float(i) + 0.5f) / float(n), cy + 2};
  }
  std::vector<Shape> of(Shape::Kind k) const { return rig.shapes_of(k); }
  bool has_text(std::string_view t) const {
    for (const Shape& s : of(Shape::Kind::Text))
      if (s.text == t) return true;
    return false;
  }
  // Gives a copy of the first match in drawing order. The colour narrows it down where the same
  // words may be drawn more than once.
  std::optional<Shape> text(std::string_view t, std::optional<ui::Color> c = std::nullopt) const {
    for (const Shape& s : of(Shape::Kind::Text))
      if (s.text == t && (!c || s.color == *c)) return s;
    return std::nullopt;
  }
  // The labels drawn in the selected look of the accent, in drawing order.
  std::vector<std::string> selected(ui::Color accent) const {
    std::vector<std::string> out;
    // Found by text colour alone, so labels of several selectors come out in one list: for the bus
    // compressor ratio, then attack, then release.
    for (const Shape& s : of(Shape::Kind::Text))
      if (s.color == kit::selected_look(accent).text) out.push_back(s.text);
    return out;
  }
  // The small meter's fills: filled rects right after the #121315 track that starts at the
  // meter's caption.
  std::vector<Shape> meter_fills() const {
    const auto& s = rig.rec.shapes();
    std::vector<Shape> out;
    // Relies on the fill being drawn straight after its track. A meter at zero draws no fill, so
    // the next shape fails the height check and nothing is listed. Writing the bound as i + 1 also
    // keeps an empty list from wrapping around.
    for (size_t i = 0; i + 1 < s.size(); ++i)
      if (s[i].kind == Shape::Kind::RectFilled && s[i].color == kTrack && s[i].radius == 2 &&
          s[i + 1].kind == Shape::Kind::RectFilled && s[i + 1].points[1].y - s[i + 1].points[0].y == 8)
        out.push_back(s[i + 1]);
    return out;
  }
};

// A plain function with exactly the Draw signature, so that the test tables can hold each panel as
// a pointer with the host type already fixed.
void opto(fx::Fx<Host>& f, const ui::Ui& u, ui::Rect r, const model::Plugin& m, const dsp::tap::FxTap* t) {
  fx::classic::opto_panel(f, u, r, m, t);
}
void fet(fx::Fx<Host>& f, const ui::Ui& u, ui::Rect r, const model::Plugin& m, const dsp::tap::FxTap* t) {
  fx::classic::fet_panel(f, u, r, m, t);
}
void bus(fx::Fx<Host>& f, const ui::Ui& u, ui::Rect r, const model::Plugin& m, const dsp::tap::FxTap* t) {
  fx::classic::buscomp_panel(f, u, r, m, t);
}

// Every ring gets the same 300 samples, well within the 1024 asked for. The words are (index,
// value) pairs: 0 is the gain reduction, 1 the FET colour or opto memory, and for the opto tag 2
// is the release time and 3 the held dB.
std::shared_ptr<dsp::tap::FxTap> tap_with(size_t rings, std::vector<std::pair<int, float>> words) {
  auto tap = dsp::tap::FxTap::make(rings, 1024);
  for (size_t r = 0; r < rings; ++r)
    for (int i = 0; i < 300; ++i) tap->rings[r]->push(0.3f);
  for (auto [w, v] : words) tap->store(w, v);
  return tap;
}

// ---- stepped selectors ----

TEST(FxClassicSteps, TheNearestStepOnALogScaleAndTheSmallerOnATie) {
  struct Case {
    std::vector<double> steps;
    double v;
    size_t want;
  };
  // Ratios, attack times and release times as they appear on the selectors; the expected values
  // below are indices into these lists.
  const std::vector<double> fet_r = {4, 8, 12, 20}, att = {0.1, 0.3, 1, 3, 10, 30}, rel = {0.1, 0.3, 0.6, 1.2};
  // The border between two steps is their geometric mean. Between 4 and 8 it is sqrt(32), about
  // 5.657, so that value itself stays at 4 while 5.66 goes to 8. A release of 0.85 goes to 1.2, as
  // the border is about 0.849, though 0.6 is nearer on a linear scale. Zero, negative and NaN
  // inputs give the first step.
  for (const Case& c : {Case{fet_r, 6, 1}, Case{fet_r, std::sqrt(32.0), 0}, Case{fet_r, 5.66, 1}, Case{fet_r, 1e9, 3},
                        Case{fet_r, 0, 0}, Case{fet_r, -5, 0}, Case{fet_r, std::nan(""), 0}, Case{att, 2, 3},
                        Case{att, 1e-9, 0}, Case{rel, 0.45, 2}, Case{rel, std::sqrt(0.18), 1}, Case{rel, 0.85, 3}})
    EXPECT_EQ(fx::classic::nearest_step(c.steps, c.v), c.want) << c.v;
}

TEST(FxClassicSteps, SelectorsShowTheNearestStepOrTheirSwitch) {
  {
    Panel pn("fet", &fet);
    for (auto [ratio, want] : {std::pair{6.0, "8"}, {std::sqrt(32.0), "4"}, {20.0, "20"}}) {
      pn.set("ratio", ratio);
      pn.frame();
      EXPECT_EQ(pn.selected(kFet), std::vector<std::string>{want}) << ratio;
    }
    // The ratio is still 20 from the loop above, so this also shows that the switch takes the
    // selected look away from the ratio's own step.
    pn.set("all", 1);
    pn.frame();
    EXPECT_EQ(pn.selected(kFet), std::vector<std::string>{"ALL"});
    EXPECT_TRUE(pn.has_text("ALL RATIOS IN"));
  }
  Panel pn("buscomp", &bus);
  // The border between 1 and 3 is about 1.73, so 2 shows as 3. The release of 0.45 is past 0.424
  // and belongs to .6, but stays hidden while auto release is on.
  pn.set("attack_ms", 2);
  pn.set("release_s", 0.45);
  pn.set("ratio", 3);  // nearer 4 than 2 on a log scale
  pn.frame();
  EXPECT_EQ(pn.selected(kBus), (std::vector<std::string>{"4", "3", "Auto"}));  // auto release is on by default
  pn.set("auto_release", 0);
  pn.frame();
  EXPECT_EQ(pn.selected(kBus), (std::vector<std::string>{"4", "3", ".6"}));
}

TEST(FxClassicSteps, APickIsOneSendOfNumbersWithoutAGesture) {
  struct Case {
    const char* what;
    std::string_view id;
    Draw draw;
    std::vector<std::pair<std::string, double>> before;
    int selector;  // 0 opto mode / FET ratio / bus ratio, 1 bus attack, 2 bus release
    size_t segment;
    std::vector<std::pair<std::string, double>> sent;
  };
  // The order inside each expected send counts, since whole lists are compared. Picking a value
  // while its switch is on must clear the switch in the same send: "fet 12" starts with all on,
  // and "bus time" relies on auto release being on by default.
  const std::vector<Case> cases = {
      {"fet all", "fet", &fet, {}, 0, 4, {{"all", 1}}},
      {"fet 12", "fet", &fet, {{"all", 1}}, 0, 2, {{"all", 0}, {"ratio", 12}}},
      {"opto limit", "opto", &opto, {}, 0, 1, {{"limit", 1}}},
      {"bus ratio", "buscomp", &bus, {}, 0, 2, {{"ratio", 10}}},
      {"bus attack", "buscomp", &bus, {}, 1, 0, {{"attack_ms", 0.1}}},
      {"bus auto", "buscomp", &bus, {{"auto_release", 0}}, 2, 4, {{"auto_release", 1}}},
      {"bus time", "buscomp", &bus, {}, 2, 3, {{"auto_release", 0}, {"release_s", 1.2}}},
  };
  for (const Case& c : cases) {
    Panel pn(c.id, c.draw);
    for (const auto& [n, v] : c.before) pn.set(n, v);
    const fx::classic::PanelFrame pf = pn.layout(c.id == "buscomp" ? 30 : 0);
    const float x0 = pf.f.strip.min.x + 10;
    ui::Vec2 at;
    if (c.id == "fet") at = pn.segment(x0, 230, c.segment, 5);
    else if (c.id == "opto") at = pn.segment(x0, 190, c.segment, 2);
    else {
      // 34-point cells with 16-point gaps on a wide panel.
      const float xs[] = {x0, x0 + 3 * 34 + 16, x0 + 9 * 34 + 32};
      const float ws[] = {3 * 34, 6 * 34, 5 * 34 + 14};
      const size_t ns[] = {3, 6, 5};
      at = pn.segment(xs[c.selector], ws[c.selector], c.segment, ns[c.selector], 30);
    }
    pn.click(at);
    // Counts over all three frames of the click, so a send on hover or a second one on release
    // fails too. It asserts because the next line reads the first entry.
    ASSERT_EQ(pn.host.sends.size(), 1u) << c.what;
    EXPECT_EQ(pn.host.sends[0], c.sent) << c.what;
    for (const auto& e : pn.host.log) EXPECT_FALSE(e.gesture.has_value()) << c.what;
  }
}

// ---- meters and tags ----

TEST(FxClassicMeters, TheFetColourMeterFillsAndNamesTheColour) {
  struct Case {
    float c;
    const char* word;
    ui::Color fill;
  };
  // The 0.5 case has its colour as a literal: halfway from (227, 165, 69) to (224, 106, 74) is
  // (225.5, 135.5, 71.5), which rounds up to (226, 136, 72). The others compare the meter with
  // fet_colour itself.
  for (const Case& c : {Case{0.5f, "gritty", ui::Color::rgb(226, 136, 72)}, Case{0.1f, "clean", fx::classic::fet_colour(0.1f)},
                        Case{0.8f, "crushed", fx::classic::fet_colour(0.8f)}, Case{0.3f, "warm", fx::classic::fet_colour(0.3f)}}) {
    Panel pn("fet", &fet);
    pn.tap = tap_with(3, {{1, c.c}});
    pn.frame();
    EXPECT_TRUE(pn.has_text(c.word)) << c.c;
    const auto fills = pn.meter_fills();
    ASSERT_EQ(fills.size(), 1u) << c.c;
    EXPECT_EQ(fills[0].color, c.fill) << c.c;
  }
  EXPECT_EQ(fx::classic::fet_colour(0), kFet);
  EXPECT_EQ(fx::classic::fet_colour(1), ui::Color::hex(0xE06A4A));
  // Amounts above 1 are held at the end colour.
  EXPECT_EQ(fx::classic::fet_colour(7), ui::Color::hex(0xE06A4A));
  // Not live, and live with the second flag set: no fill, "rises with GR".
  for (bool second : {false, true}) {
    Panel pn("fet", &fet);
    pn.tap = tap_with(3, {{1, 0.5f}});
    // The first pass is not live and not bypassed, the second live but bypassed; either one alone
    // has to empty the meter.
    pn.fx.live = second;
    pn.model.bypass = second ? 1 : 0;
    pn.frame();
    EXPECT_TRUE(pn.meter_fills().empty()) << second;
    EXPECT_TRUE(pn.has_text("rises with GR")) << second;
  }
}

TEST(FxClassicMeters, TheOptoCellMemoryFollowsTheLiveFlagAlone) {
  struct Case {
    bool live, second, with_tap;
    const char* text;
    bool filled;
  };
  // The live texts fit 1 + 4 times the memory: 0.5 reads 3.0 s, and no tap counts as 0 and reads
  // 1.0 s. Unlike the FET meter, a bypassed one keeps its fill and text and just turns grey; when
  // not live it shows the range.
  for (const Case& c : {Case{true, false, true, "release 3.0 s", true}, Case{false, false, true, "release 1-5 s", false},
                        Case{true, false, false, "release 1.0 s", false}, Case{true, true, true, "release 3.0 s", true}}) {
    Panel pn("opto", &opto);
    if (c.with_tap) pn.tap = tap_with(3, {{1, 0.5f}});
    pn.fx.live = c.live;
    pn.model.bypass = c.second ? 1 : 0;
    pn.frame();
    EXPECT_TRUE(pn.has_text(c.text)) << c.text << c.second;
    const auto fills = pn.meter_fills();
    ASSERT_EQ(fills.size(), c.filled ? 1u : 0u) << c.text << c.second;
    if (c.filled) EXPECT_EQ(fills[0].color, c.second ? kGrey : kOpto);
  }
}

TEST(FxClassicMeters, TheOptoTagShowsAboveAThirdOfADbWhileActive) {
  // The 1.5 comes from word 3 and the 2.5 from word 2, not from the gain reduction in word 0,
  // which merely decides whether the tag is shown. The two escaped bytes are a middle dot in
  // UTF-8.
  const std::string tag = "HOLDING 1.5 dB \xC2\xB7 LETS GO OVER 2.5 s";
  struct Case {
    float gr;
    bool live, second, shown;
  };
  // The limit itself does not count: 0.3 shows no tag and 0.31 does. With 4 dB of reduction, being
  // not live or bypassed still hides it, and NaN is treated as no reduction.
  for (const Case& c : {Case{0.31f, true, false, true}, Case{0.3f, true, false, false}, Case{4, false, false, false},
                        Case{4, true, true, false}, Case{std::numeric_limits<float>::quiet_NaN(), true, false, false}}) {
    Panel pn("opto", &opto);
    pn.tap = tap_with(3, {{0, c.gr}, {2, 2.5f}, {3, 1.5f}});
    pn.fx.live = c.live;
    pn.model.bypass = c.second ? 1 : 0;
    pn.frame();
    EXPECT_EQ(pn.has_text(tag), c.shown) << c.gr << c.live << c.second;
    if (c.shown) EXPECT_EQ(pn.text(tag)->color, kOpto);
  }
}

TEST(FxClassicMeters, WithoutATapEveryBarReadsZero) {
  for (auto [id, draw] : {std::pair<std::string_view, Draw>{"opto", &opto}, {"fet", &fet}, {"buscomp", &bus}}) {
    Panel pn(id, draw);
    pn.frame();
    EXPECT_TRUE(pn.has_text("0.0 dB")) << id;
    EXPECT_TRUE(pn.has_text("GAIN REDUCTION")) << id;
    for (const Shape& s : pn.of(Shape::Kind::RectFilled))  // no bar on the band's 10-point track
      EXPECT_FALSE(s.color == ui::Color::hex(0xE06A4A) && s.points[1].y - s.points[0].y == 10) << id;
  }
  Panel pn("fet", &fet);
  pn.frame();
  EXPECT_TRUE(pn.has_text("clean"));  // active without a tap: the colour amount reads 0
  // A reading that is not a number is 0 too.
  pn.tap = tap_with(3, {{0, std::numeric_limits<float>::infinity()}, {1, std::nanf("")}});
  pn.frame();
  EXPECT_TRUE(pn.has_text("0.0 dB"));
  EXPECT_TRUE(pn.has_text("clean"));
  pn.tap = tap_with(3, {{0, 6.25f}});
  pn.frame();
  // 6.25 is exact in binary and so a true tie at one decimal; either rounding is accepted.
  EXPECT_TRUE(pn.has_text("-6.3 dB") || pn.has_text("-6.2 dB"));
}

// ---- layout ----

TEST(FxClassicLayout, HeroKnobsAndTheFetKnobTexts) {
  Panel pn("fet", &fet);
  pn.set("attack_us", 20);
  pn.frame();
  const fx::classic::PanelFrame pf = pn.layout();
  EXPECT_EQ(pf.hero.knob, 96.0f);
  EXPECT_EQ(pf.hero.left.width(), 156.0f);
  for (std::string_view t : {"INPUT", "DRIVE IN", "OUTPUT", "LEVEL OUT", "RATIO", "ATTACK", "RELEASE", "MIX", "COLOUR",
                             "20 \xC2\xB5s"})
    EXPECT_TRUE(pn.has_text(t)) << t;
  // In doubles 0.29 * 100 comes out just below 29, so cutting off the fraction would print 28.
  EXPECT_EQ(fx::classic::fet_attack_text(0.29 * 100), "29 \xC2\xB5s");
  EXPECT_EQ(fx::classic::fet_attack_text(212.5), "212.5 \xC2\xB5s");
}

TEST(FxClassicLayout, ANarrowBusPanelPutsMixInTheKeyLineAsAPercentField) {
  for (bool wide : {true, false}) {
    const ui::Vec2 size = wide ? ui::Vec2{900, 458} : ui::Vec2{700, 400};
    Panel pn("buscomp", &bus, size);
    pn.set("mix", 0.5);
    pn.frame();
    const fx::classic::PanelFrame pf = pn.layout(30);
    // The key line's centre, 11 points above the bottom of the view.
    const float key_y = pf.view0.max.y - 11;
    EXPECT_TRUE(pn.has_text("SC HPF")) << wide;
    size_t knobs = 0;  // knob tracks: the two hero knobs, and the mix knob on the wide panel
    // Adds one for each polyline in the knob track's colour, so another shape drawn as a polyline
    // in that colour would upset the count.
    for (const Shape& s : pn.of(Shape::Kind::Polyline)) knobs += s.color == ui::Color::hex(0x0B0C0E);
    EXPECT_EQ(knobs, wide ? 3u : 2u) << wide;
    bool percent_on_key_line = false;
    // The wide panel may show the same percentage at its knob, so the text must also be centred
    // within 8 points of the key line and start in the last 52 points of the view.
    for (const Shape& s : pn.of(Shape::Kind::Text))
      percent_on_key_line |= s.text.ends_with("%") && s.text.starts_with("50") &&
                             std::fabs(s.points[0].y + s.size / 2 - key_y) < 8 && s.points[0].x > pf.view0.max.x - 52;
    EXPECT_EQ(percent_on_key_line, !wide) << wide;
    const auto mix = pn.text("MIX");
    ASSERT_TRUE(mix.has_value());
    // The narrow panel's caption sits on the key line, the wide panel's under its knob.
    EXPECT_EQ(std::fabs(mix->points[0].y + mix->size / 2 - key_y) < 8, !wide) << wide << " " << mix->points[0].y;
    EXPECT_TRUE(pn.has_text("KEY"));
    EXPECT_TRUE(pn.has_text("External sidechain"));
  }
}

TEST(FxClassicLayout, TheBusThresholdLineDragsOneDbPerGraphHeightOver54) {
  for (bool shift : {false, true}) {
    Panel pn("buscomp", &bus);
    const fx::classic::PanelFrame pf = pn.layout(30);
    // The history box below the bar (46 points high, 54 above 200 points, 6 points of gap).
    const float bar = pf.hero.middle.height() > 200 ? 54.0f : 46.0f;
    const ui::Rect box{{pf.hero.middle.min.x, pf.hero.middle.min.y + bar + 6}, pf.hero.middle.max};
    // The top 21 points of the history box are its header; the dB scale covers the rest. This
    // repeats the panel's own geometry and has to follow it, or the drag below misses the line.
    const ui::Rect g{{box.min.x, box.min.y + 21}, box.max};
    const float y = fx::classic::bus_thr_y(g, -10);
    // The graph spans 54 dB with its floor at -48, so -10 dB lies 38 dB above the bottom.
    EXPECT_NEAR(y, g.max.y - 38.0f / 54.0f * g.height(), 1e-4);
    const ui::Vec2 from{g.centre().x, std::round(y)};
    const float dy = 40;  // the pointer moves in whole points
    // Goes to the rig directly because Panel::frame has no shift argument. Shift is held from the
    // hover to the release, so the whole drag runs at one speed.
    pn.rig.frame(from, false, [&](const ui::Ui& u) { bus(pn.fx, u, pn.rect, pn.model, nullptr); }, false, shift);
    pn.rig.frame(from, true, [&](const ui::Ui& u) { bus(pn.fx, u, pn.rect, pn.model, nullptr); }, false, shift);
    // Four moves of 10 points each, so the result also shows that the steps of one drag add up to
    // the full 40.
    for (int i = 1; i <= 4; ++i)
      pn.rig.frame(ui::Vec2{from.x, from.y + dy * float(i) / 4}, true,
                   [&](const ui::Ui& u) { bus(pn.fx, u, pn.rect, pn.model, nullptr); }, false, shift);
    pn.rig.frame(ui::Vec2{from.x, from.y + dy}, false, [&](const ui::Ui& u) { bus(pn.fx, u, pn.rect, pn.model, nullptr); },
                 false, shift);
    // Downward lowers the threshold. On a graph 270 points high, 40 points would be 8 dB, or 2 dB
    // with shift. The tolerance below is half a 0.1 dB step and a little more.
    const double want = -10 - (shift ? 0.25 : 1.0) * 40 / (g.height() / 54);
    EXPECT_NEAR(pn.host.model("threshold_db"), want, 0.051) << shift;  // quantised to 0.1 dB
    ASSERT_FALSE(pn.host.log.empty());
    // Unlike a pick on a selector, a drag is one gesture, so its log has to open with Begin and
    // close with End.
    EXPECT_EQ(pn.host.log.front().kind, testing_host::Event::Begin);
    EXPECT_EQ(pn.host.log.back().kind, testing_host::Event::End);
  }
  EXPECT_NEAR(fx::classic::bus_thr_drag(-10, 10, false, 270), -12, 1e-12);
  EXPECT_NEAR(fx::classic::bus_thr_drag(-10, 10, true, 270), -10.5, 1e-12);
}

TEST(FxClassicLayout, AKeyedBusPanelTagsItsBarAndDrawsTheKeyTrace) {
  Panel pn("buscomp", &bus);
  pn.model.sidechain = "host";
  // Four rings instead of three: the offscreen test below fills the last one with a level of its
  // own for the key.
  pn.tap = tap_with(4, {});
  pn.frame();
  ASSERT_TRUE(pn.text("KEYED").has_value());
  EXPECT_EQ(pn.text("KEYED")->color, ui::Color::hex(0xA98BE6));
  bool key_trace = false;
  // The trace has the tag's colour at its own opacity, which tells it from other shapes in the
  // plain colour.
  for (const Shape& s : pn.of(Shape::Kind::Polyline)) key_trace |= s.color == ui::at_opacity(ui::Color::hex(0xA98BE6), 242);
  EXPECT_TRUE(key_trace);
  // The threshold value on its dashed line, in the accent.
  EXPECT_TRUE(pn.text("-10.0 dB", kBus).has_value());
}

// ---- offscreen frames ----

TEST(FxClassicRender, EachPanelRendersOffscreen) {
  for (auto [id, draw] : {std::pair<std::string_view, Draw>{"opto", &opto}, {"fet", &fet}, {"buscomp", &bus}}) {
    Panel pn(id, draw, {1200, 600});
    std::string error;
    auto off = ui::Offscreen::create(pn.rig.h.context(), 1200, 600, error);
    // Skipping leaves the whole test, so without OpenGL the remaining panels are not rendered
    // either.
    if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    if (id == "buscomp") {
      pn.model.sidechain = "host";
      pn.set("sc_external", 1);
    }
    pn.tap = dsp::tap::FxTap::make(4, 1024);
    for (int i = 0; i < 300; ++i) {
      const float env = 0.3f + 0.25f * float(std::sin(i * 0.06));
      // Reduction is 0.6 of whatever the level has above -14 dB, never below zero. The level
      // swings between 0.05 and 0.55, so it peaks at about 5.3 dB and the logarithm never meets
      // zero.
      const float gr = std::fmax(0.0f, (20 * std::log10(env) + 14) * 0.6f);
      pn.tap->rings[0]->push(env);
      // Ring 1 is the level after the reduction, ring 2 the reduction in dB. The words stored
      // further down are fixed values and need not agree with the rings.
      pn.tap->rings[1]->push(env * std::pow(10.0f, -gr / 20));
      pn.tap->rings[2]->push(gr);
      pn.tap->rings[3]->push(env * 0.8f);
    }
    pn.tap->store(0, 4.5f);
    pn.tap->store(1, 0.55f);
    pn.tap->store(2, 2.2f);
    pn.tap->store(3, 1.2f);
    // The frame is opened and closed by hand here, because its output has to go to the offscreen
    // renderer.
    ui::Ui u = pn.rig.h.begin_frame({});
    draw(pn.fx, u, pn.rect, pn.model, pn.tap.get());
    ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
    auto at = [&](float x, float y) {
      // Four bytes per pixel, row after row; the 1200 must match the width the offscreen target
      // was created with.
      const uint8_t* c = &px.rgba[(size_t(y) * 1200 + size_t(x)) * 4];
      return ui::Color{c[0], c[1], c[2], c[3]};
    };
    const fx::classic::PanelFrame pf = pn.layout(id == "buscomp" ? 30 : 0);
    EXPECT_EQ(at(pf.hero.left.min.x + 4, pf.hero.left.max.y - 4), ui::Color::hex(0x202327)) << id;  // a hero box
    // This is the clear colour passed to render, so the panel must leave its outer margin
    // unpainted.
    EXPECT_EQ(at(4, 4), ui::Color::hex(0x070A12)) << id;  // outside the frame
    std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    // The picture is kept for looking at; the test checks that it could be written, and compares
    // just the two pixels above.
    EXPECT_TRUE(ui::write_png((dir / ("fx_" + std::string(id) + "_panel.png")).string(), px)) << id;
  }
}

}  // namespace
