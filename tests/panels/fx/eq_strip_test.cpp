// The EQ panel's band menu, header row and control strip with scripted frames: what the menu
// offers over a band and over empty space and what its entries send, the narrow and wide
// arrangements, the range selector, the band count, the selected band's controls where they
// sit and what they send, and the auto-gain label.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/eq.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/eq/panel.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "panels/ui/recorder.h"
#include "tests/panels/fake_panel_host.h"

namespace {

using nlohmann::json;
using testing_host::Event;
namespace field = dsp::eq::field;
using Sends = std::vector<std::pair<std::string, double>>;
// Expected sends go through this because Host::sent() sorts by name and then value. A comparison
// therefore ignores the order of sending, but a value sent twice still shows up as an extra entry.
Sends sorted(Sends v) {
  std::sort(v.begin(), v.end());
  return v;
}
using dsp::eq::BandType;

// The band index counts from 0. The result is the key of a band's parameter in host.values and
// also the id under which the strip exposes that parameter's control.
std::string nm(int band, int f) { return std::string(dsp::eq::band_name(band, f)); }

// Holds the parameter values the panel reads and the log of what it sends. The clock stands still
// unless a test moves it: EqStrip::frame() adds 1/60 s, record() adds nothing.
struct Host : testing_host::FakeHost {
  Host() : FakeHost(std::vector<dsp::ParamSpec>(dsp::eq::rows().begin(), dsp::eq::rows().end())) {}
  double t = 1.0;
  double now() const { return t; }
  // The values sent as (name, value), sorted by name.
  std::vector<std::pair<std::string, double>> sent() const {
    std::vector<std::pair<std::string, double>> out;
    // Other kinds of event in the log are dropped here, so tests that expect no event whatsoever
    // look at host.log itself.
    for (const Event& e : log)
      if (e.kind == Event::Value) out.emplace_back(e.name, e.value);
    std::sort(out.begin(), out.end());
    return out;
  }
};

// A test sets values in `host` and state in `eq`, draws a frame, then reads `rects` for what is on
// screen and `host` for what was sent. Values, panel state and selection last from one frame to
// the next within a test.
struct EqStrip : ::testing::Test {
  // Declared before `h`, whose initializer reads both.
  float W = 820, H = 480;
  std::unique_ptr<ui::Headless> h = std::make_unique<ui::Headless>(ui::Vec2{W, H});
  Host host;
  model::Plugin model{"plugin", "eq", "EQ", std::nullopt, "", {}};
  fx::FxMeters meters;
  fx::FxUi ui;
  fx::eq::EqPanel eq;
  // Cleared at the start of each frame() and record(), so a name found here was exposed by the
  // latest draw. Indexing a name that is absent inserts an empty rect, hence the count() checks
  // before clicks.
  std::map<std::string, ui::Rect> rects;  // what the last frame exposed
  std::vector<ui::Shape> shapes;          // what the panel painted in the last frame (with a recorder)

  // Draws once so that `rects` is filled before the test body starts.
  void SetUp() override { frame({}); }
  // The headless context has a fixed size, so a new width takes a new one, and the interface
  // memory held by the old one goes with it. The host's values and the panel's own state stay.
  void resize(float w) {
    W = w;
    h = std::make_unique<ui::Headless>(ui::Vec2{W, H});
    frame({});
  }
  void set(int band, int f, double v) { host.values[nm(band, f)] = v; }
  // Writes five fields and leaves slope, dynamic range, placement and bypass as they were, so
  // calling it again on the same band keeps those from before.
  void band(int k, BandType type, double hz, double db = 0, double q = 1.0) {
    set(k, field::on, 1);
    set(k, field::type, type.index());
    set(k, field::freq, hz);
    set(k, field::gain, db);
    set(k, field::q, q);
  }
  ui::Rect graph() const { return fx::eq::layout({{0, 0}, {W, H}}).graph; }
  // Gives the point of a frequency and gain on the graph with the panel's present range, so it has
  // to be called again after `range_db` or the width changes.
  ui::Vec2 at(double hz, double db) const {
    const ui::Rect g = graph();
    return {fx::eq::freq_x(fx::eq::freq_axis(g), hz), fx::eq::GainAxis(g, eq.range_db).y(db)};
  }

  void frame(ui::FrameInput f) {
    rects.clear();
    ui::Ui u = h->begin_frame(f);
    // The callback captures nothing and gets the map through the untyped pointer. It must be set
    // before the panel draws, or the frame exposes no rects.
    u.set_exposer([](void* to, std::string_view name, ui::Rect r) {
      (*static_cast<std::map<std::string, ui::Rect>*>(to))[std::string(name)] = r;
    }, &rects);
    fx::draw_panel(eq, host, u, {{0, 0}, {W, H}}, "plugin", model, meters, ui, 0.0, true,
                   std::make_shared<model::Project>());
    h->end_frame();
    host.t += 1.0 / 60.0;
  }
  // One frame painted into a recorder (no input), to read the texts and shapes.
  void record() {
    rects.clear();
    // The recorder takes the place of the normal painter but shares the headless fonts and
    // interface memory, so an open menu or other kept state is seen as in frame().
    ui::Recorder rec(&h->fonts());
    h->begin_frame({});
    const ui::Input in = ui::input_from_imgui();
    ui::Ui u(rec, h->memory(), in, repaint);
    u.set_exposer([](void* to, std::string_view name, ui::Rect r) {
      (*static_cast<std::map<std::string, ui::Rect>*>(to))[std::string(name)] = r;
    }, &rects);
    fx::draw_panel(eq, host, u, {{0, 0}, {W, H}}, "plugin", model, meters, ui, 0.0, true,
                   std::make_shared<model::Project>());
    h->end_frame();
    // frame() does not touch `shapes`, so painted() answers for the last record() and not for a
    // later frame.
    shapes = rec.take();
  }
  bool repaint = false;
  // The whole text must match: "Auto" is not found in "Auto -2.3".
  bool painted(std::string_view text) const {
    for (const ui::Shape& s : shapes)
      if (s.kind == ui::Shape::Kind::Text && s.text == text) return true;
    return false;
  }
  void click(ui::Vec2 p, bool secondary = false) {
    // Four frames: the pointer arrives, the button goes down, it is released, and one more frame
    // passes so that `rects` shows the panel as the click left it, such as with a menu open or
    // closed.
    frame({.pointer = p});
    ui::FrameInput down{.pointer = p};
    (secondary ? down.secondary : down.primary) = true;
    frame(down);
    frame({.pointer = p});
    frame({.pointer = p});
  }
  void click_id(const std::string& id) {
    // A failed assertion leaves this helper but not the calling test, which goes on with the
    // failure recorded.
    ASSERT_TRUE(rects.count(id)) << "nothing exposed as " << id;
    click(rects[id].centre());
  }
  // Hovers an entry long enough for its submenu to open.
  void hover_id(const std::string& id) {
    ASSERT_TRUE(rects.count(id)) << "nothing exposed as " << id;
    // Twelve frames are 0.2 s on the host's clock. The centre is looked up afresh each time
    // because frame() clears and refills `rects`.
    for (int i = 0; i < 12; ++i) frame({.pointer = rects[id].centre()});
  }
  // Menu entries are exposed as "menu:" and their label. A ticked entry has a "menu-ticked:" name
  // as well, so it can still be clicked by its plain one.
  bool offered(const std::string& label) const { return rects.count("menu:" + label) > 0; }
};

TEST_F(EqStrip, TheBandMenuOffersWhatTheBandHas) {
  band(0, BandType::notch, 1000, 0, 4);
  // A notch has no gain, so its handle is looked for on the 0 dB line.
  click(at(1000, 0), true);
  for (const char* e : {"Type", "Placement", "Bypass band", "Listen to band", "Delete band"})
    EXPECT_TRUE(offered(e)) << e;
  EXPECT_FALSE(offered("Slope"));
  EXPECT_FALSE(offered("Dynamic"));
  // Labels count bands from 1, so index 0 reads "Band 1". The two escaped bytes are the middle dot
  // in UTF-8.
  EXPECT_EQ(fx::eq::band_label(0, 1000), "Band 1  \xC2\xB7  1.00 kHz");

  // The type submenu opens on hover and a pick is one one-shot edit through eq_set_type.
  hover_id("menu:Type");
  ASSERT_TRUE(offered("Bell"));
  EXPECT_TRUE(rects.count("menu-ticked:Notch"));
  // Cleared after the menus have opened, so that what follows counts the sends of the pick alone.
  host.log.clear();
  click_id("menu:Bell");
  EXPECT_EQ(host.sent(), sorted(Sends{{nm(0, field::type), 0.0}}));
  EXPECT_FALSE(offered("Type")) << "the menu closes after a pick";
}

TEST_F(EqStrip, ACutsMenuTicksItsSlopeAndSendsTheNewOne) {
  band(2, BandType::low_cut, 100);
  set(2, field::slope, 24);
  click(at(100, 0), true);
  ASSERT_TRUE(offered("Slope"));
  hover_id("menu:Slope");
  ASSERT_TRUE(offered("48 dB/oct"));
  EXPECT_TRUE(rects.count("menu-ticked:24 dB/oct"));
  // With 24 dB/oct ticked, neither of these neighbours may carry a tick too.
  EXPECT_EQ(rects.count("menu-ticked:12 dB/oct") + rects.count("menu-ticked:48 dB/oct"), 0u);
  host.log.clear();
  click_id("menu:48 dB/oct");
  EXPECT_EQ(host.sent(), sorted(Sends{{nm(2, field::slope), 48.0}}));
  EXPECT_EQ(fx::eq::slope_index(24), 3u);
  EXPECT_EQ(fx::eq::slope_index(30), 1u) << "a slope outside the eight shows 12 dB/oct";
}

TEST_F(EqStrip, DynamicBypassListenAndDeleteFromTheMenu) {
  band(0, BandType::bell, 1000, 3);
  band(2, BandType::bell, 300, -3);
  // Another band is being listened to at first. `solo_band` counts from 1, so listening to index 2
  // replaces this 5 with 3.
  host.values["solo_band"] = 5;
  struct Case {
    const char* entry;
    int band;
    double hz, db;
    Sends sends;
  };
  // The order matters: each case starts from the values the earlier ones sent, and "Delete band"
  // comes last because it turns off the band that "Dynamic" uses.
  const Case cases[] = {
      {"Dynamic", 0, 1000, 3, {{nm(0, field::dyn_range), -6.0}}},
      {"Listen to band", 2, 300, -3, {{"solo_band", 3.0}}},
      {"Bypass band", 2, 300, -3, {{nm(2, field::on), 1.0}, {nm(2, field::bypass), 1.0}}},
      {"Delete band", 0, 1000, 3, {{nm(0, field::bypass), 0.0}, {nm(0, field::dyn_range), 0.0}, {nm(0, field::on), 0.0}}},
  };
  for (const Case& c : cases) {
    click(at(c.hz, c.db), true);
    host.log.clear();
    click_id(std::string("menu:") + c.entry);
    EXPECT_EQ(host.sent(), sorted(c.sends)) << c.entry;
    // Stores the expected values in the host so that the next case's menu sees their effect.
    for (const auto& [n, v] : c.sends) host.values[n] = v;
  }
  // Dynamic on a dynamic band is ticked and turns it off.
  set(0, field::on, 1);
  set(0, field::dyn_range, -6);
  click(at(1000, 3), true);
  EXPECT_TRUE(rects.count("menu-ticked:Dynamic"));
  host.log.clear();
  click_id("menu:Dynamic");
  EXPECT_EQ(host.sent(), sorted(Sends{{nm(0, field::dyn_range), 0.0}}));
}

TEST_F(EqStrip, TheMenuOverEmptySpaceAddsAtThePointer) {
  // No band is on, so this right click cannot land on a handle and opens the menu for adding.
  click(at(2000, 4), true);
  ASSERT_TRUE(offered("Tilt"));
  EXPECT_FALSE(offered("Type"));
  click_id("menu:Tilt");
  // Adding a band is one request with arguments, not a set of value sends. Its frequency and gain
  // come from where the menu was opened, not from where the entry was clicked.
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].args["type"], "tilt");
  EXPECT_NEAR(host.requests[0].args["freq"].get<double>(), 2000, 10.0);
  EXPECT_NEAR(host.requests[0].args["gain"].get<double>(), 4, 0.1);
}

TEST_F(EqStrip, NarrowBelow780WideFrom780) {
  for (float w : {779.0f, 780.0f}) {
    resize(w);
    const bool wide = w >= 780;
    const fx::eq::Layout l = fx::eq::layout({{0, 0}, {w, H}});
    EXPECT_EQ(l.wide, wide);
    // 780 switches labels and margins but not the number of rows: both widths are still too narrow
    // for the single row seen at 1100.
    EXPECT_EQ(l.strip.height(), 88) << "two rows below the one-row width";
    EXPECT_EQ(l.graph.min.x, wide ? 12 : 8);
    band(0, BandType::bell, 1000, 3);
    eq.selected = 0;
    host.values["auto_gain"] = 1;
    meters.tap = dsp::tap::FxTap::make(2, 1024);
    // The wide label shows this value with one decimal, the narrow one leaves it out.
    meters.tap->store(dsp::eq::meter::kAutoGain, -2.3f);
    record();
    EXPECT_EQ(painted("RANGE"), wide) << w;
    EXPECT_EQ(painted("ANALYZER"), wide) << w;
    EXPECT_EQ(painted("NOTE"), wide) << w;
    EXPECT_TRUE(painted(wide ? "Listen" : "S")) << w;
    EXPECT_TRUE(painted(wide ? "Bypass" : "Byp")) << w;
    EXPECT_TRUE(painted(wide ? "Auto -2.3" : "Auto")) << w;
    EXPECT_EQ(rects["eq_range"].width(), wide ? 132 : 108);
    // Both strips' second row holds the placement.
    EXPECT_GT(rects["eq_place"].min.y, rects["eq_byp"].max.y) << w;
  }
  // The panel is 780 wide here, so the missing number comes from the missing tap and not from the
  // narrow label.
  meters.tap.reset();
  record();
  EXPECT_TRUE(painted("Auto")) << "no tap, no compensation";
  // Without a selected band the narrow strip gives its second hint instead of the count.
  resize(779);
  eq.selected.reset();
  record();
  EXPECT_TRUE(painted(fx::eq::kHint));
  EXPECT_TRUE(painted(fx::eq::kHint2));
  // Band 0 is still on, so this is the text the count would have.
  EXPECT_FALSE(painted("1 / 24 bands"));
}

TEST_F(EqStrip, TheRangeSelectorLightsTwelveForOddRangesAndSendsNothing) {
  // The choices are 3, 6, 12 and 30 dB. A range that is none of them lights 12 even when another
  // is nearer: 7 gives index 2, not the 1 of 6 dB.
  EXPECT_EQ(fx::eq::range_index(7), 2u);
  EXPECT_EQ(fx::eq::range_index(3), 0u);
  EXPECT_EQ(fx::eq::range_index(6), 1u);
  EXPECT_EQ(fx::eq::range_index(30), 3u);
  eq.range_db = 7;
  frame({});
  const ui::Rect r = rects["eq_range"];
  // The selector has four equal parts, and the middle of the last one is at (3 + 0.5) / 4 = 7/8 of
  // the width.
  click({r.min.x + r.width() * 7 / 8, r.centre().y});
  EXPECT_EQ(eq.range_db, 30);
  // The range and the two spectrum switches live in the panel, so changing them sends nothing.
  // Auto gain below is a parameter and is sent.
  EXPECT_TRUE(host.log.empty());
  click_id("eq_pre");
  EXPECT_FALSE(eq.show_pre);
  click_id("eq_post");
  EXPECT_FALSE(eq.show_post);
  EXPECT_TRUE(host.log.empty());
  click_id("auto_gain");
  EXPECT_EQ(host.sent(), sorted(Sends{{"auto_gain", 1.0}}));
}

TEST_F(EqStrip, TheStripCountsTheBandsThatAreOn) {
  record();
  EXPECT_TRUE(painted("0 / 24 bands"));
  // Bands that are not neighbours, at 200, 1000 and 2000 Hz: the count goes by which bands are on,
  // not by the highest index.
  for (int k : {0, 4, 9}) band(k, BandType::bell, 200.0 * (k + 1));
  record();
  EXPECT_TRUE(painted("3 / 24 bands"));
  EXPECT_TRUE(painted(fx::eq::kHint));
}

TEST_F(EqStrip, ASelectedBandsControlsSitWhereTheLayoutSays) {
  band(0, BandType::bell, 1000, 3);
  eq.selected = 0;
  record();
  const fx::eq::StripLayout sl = fx::eq::strip_layout(fx::eq::layout({{0, 0}, {820, 480}}), dsp::eq::BandCfg{});
  // At 820 the strip has two rows: the band's first row, then placement and dynamics below it.
  EXPECT_EQ(sl.bar.min.x, 12);
  EXPECT_EQ(sl.bar.max.x, 15);
  EXPECT_EQ(sl.bar.min.y, 380);
  // The bar runs the strip's whole 88 points, from 380 to 468, which leaves 12 below it in a panel
  // 480 high.
  EXPECT_EQ(sl.bar.max.y, 468);
  EXPECT_EQ(sl.disc.x, 34);
  EXPECT_EQ(sl.disc.y, 408);
  EXPECT_EQ(rects["eq_type"].min.x, 54);
  EXPECT_EQ(rects["eq_type"].width(), 100);
  EXPECT_EQ(rects[nm(0, field::freq)].min.x, 164);
  ASSERT_TRUE(sl.note);
  EXPECT_EQ(sl.note->x, 254);
  EXPECT_EQ(rects[nm(0, field::gain)].min.x, 326);
  EXPECT_EQ(rects[nm(0, field::q)].min.x, 408);
  // The three buttons are placed from the right edge with 4 points between them: bypass ends at
  // 716, listen spans 720 to 770, delete starts at 774.
  EXPECT_EQ(rects["eq_del"].min.x, 774);
  EXPECT_EQ(rects["eq_del"].max.x, 798);
  EXPECT_EQ(rects["eq_solo"].min.x, 720);
  EXPECT_EQ(rects["eq_solo"].max.x, 770);
  EXPECT_EQ(rects["eq_byp"].min.x, 662);
  EXPECT_EQ(rects["eq_byp"].max.x, 716);
  EXPECT_EQ(rects["eq_place"].min.x, 24);
  EXPECT_EQ(rects["eq_place"].max.x, 174);
  EXPECT_EQ(rects["eq_place"].min.y, 440);
  ASSERT_TRUE(rects.count("eq_dyn"));
  EXPECT_EQ(rects["eq_dyn"].min.x, 188);
  EXPECT_EQ(rects["eq_dyn"].max.x, 250);
  bool bar = false;
  // The bar is recognised by its colour and by a clip exactly as wide as the bar, 12 to 15, since
  // other shapes may use the same colour.
  for (const ui::Shape& s : shapes)
    if (s.kind == ui::Shape::Kind::RectFilled && s.color == ui::Color::hex(0xE3A545) && s.clip &&
        s.clip->min.x == 12 && s.clip->max.x == 15)
      bar = true;
  EXPECT_TRUE(bar) << "the colour bar in the band's colour";
  host.log.clear();
  click(rects["eq_byp"].centre());
  EXPECT_EQ(host.sent(), sorted(Sends{{nm(0, field::on), 1.0}, {nm(0, field::bypass), 1.0}}));
}

// A dynamic bell's whole group (toggle, THRESHOLD, RANGE, NOW) is laid out at every panel width,
// and no two of the strip's controls overlap: on one row from the one-row width, on the second
// row below it (narrow and wide alike).
TEST_F(EqStrip, EveryWidthLaysOutTheWholeDynamicGroupWithoutOverlaps) {
  // This test calls the layout functions directly and draws nothing, which makes a step of one
  // point over the whole width range affordable.
  dsp::eq::BandCfg b;
  b.on = true;
  b.type = BandType::bell;
  b.gain = 6;
  b.dyn_range = -6;
  for (float w = 480; w <= 2400; w += 1) {
    const fx::eq::StripLayout sl = fx::eq::strip_layout(fx::eq::layout({{0, 0}, {w, 480}}), b);
    // These parts are optional in the layout and are dereferenced below, so a missing one has to
    // end the test here.
    ASSERT_TRUE(sl.dyn && sl.thresh && sl.range && sl.now && sl.place) << w;
    // The layout gives a point for NOW and no box, so the test reserves 40 by 36 points from it.
    const ui::Rect now{*sl.now, {sl.now->x + 40, sl.now->y + 36}};
    const std::vector<std::pair<const char*, ui::Rect>> boxes = {
        {"type", sl.type}, {"freq", sl.freq}, {"gain", sl.gain}, {"q", sl.q}, {"place", *sl.place},
        {"dyn", *sl.dyn}, {"thresh", *sl.thresh}, {"range", *sl.range}, {"now", now},
        {"bypass", sl.bypass}, {"listen", sl.listen}, {"del", sl.del}};
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_LE(boxes[i].second.max.x, w - 8) << boxes[i].first << " at " << w;
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const ui::Rect& a = boxes[i].second;
        const ui::Rect& c = boxes[j].second;
        // Strict comparisons on both axes: boxes that share an edge do not meet, and boxes in
        // different rows may share the same x range.
        const bool meet = a.min.x < c.max.x && c.min.x < a.max.x && a.min.y < c.max.y && c.min.y < a.max.y;
        EXPECT_FALSE(meet) << boxes[i].first << " and " << boxes[j].first << " at " << w;
      }
    }
    // Stops at the first width that fails, or one fault would be reported again for hundreds of
    // widths.
    if (HasFailure()) return;
  }
}

TEST_F(EqStrip, AWideStripShowsTheDynamicSectionWhereItFits) {
  resize(1100);
  band(0, BandType::bell, 1000, 3);
  set(0, field::dyn_range, -6);
  eq.selected = 0;
  record();
  ASSERT_TRUE(rects.count("eq_dyn"));
  // The toggle keeps its 62 points from the two-row strip but now follows Q on the same row
  // instead of starting the second one.
  EXPECT_EQ(rects["eq_dyn"].min.x, 642);
  EXPECT_EQ(rects["eq_dyn"].max.x, 704);
  EXPECT_EQ(rects[nm(0, field::dyn_thresh)].min.x, 714);
  EXPECT_EQ(rects[nm(0, field::dyn_range)].min.x, 796);
  // 158 points from the right edge, as at 820 where it starts at 662: the buttons follow the
  // panel's width.
  EXPECT_EQ(rects["eq_byp"].min.x, 942);
  EXPECT_TRUE(painted("NOW"));
  host.log.clear();
  click_id("eq_dyn");
  // Turning dynamics off is a range of 0; the threshold is not sent.
  EXPECT_EQ(host.sent(), sorted(Sends{{nm(0, field::dyn_range), 0.0}}));
}

TEST_F(EqStrip, NotchesCutsBypassAndDelete) {
  band(0, BandType::notch, 1000, 0, 4);
  eq.selected = 0;
  record();
  EXPECT_TRUE(painted("TYPE"));
  EXPECT_TRUE(painted("FREQ"));
  EXPECT_TRUE(painted("Q"));
  for (const char* t : {"GAIN", "SLOPE", "DYNAMIC"}) EXPECT_FALSE(painted(t)) << t;

  band(0, BandType::high_cut, 8000);
  set(0, field::slope, 30);
  record();
  EXPECT_TRUE(painted("SLOPE"));
  EXPECT_TRUE(painted("12 dB/oct"));
  // The strip shows 12 dB/oct for the slope of 30 that it does not offer, but drawing must not
  // write that back to the host.
  EXPECT_EQ(host.values[nm(0, field::slope)], 30);

  // Byp on the narrow strip sends the band's bypass with `bN_on` 1 (a band that is off comes on).
  resize(700);
  band(1, BandType::bell, 500, 2);
  eq.selected = 1;
  // Draws the newly selected band once, so that the buttons clicked next are exposed for band 1.
  frame({});
  host.log.clear();
  click_id("eq_byp");
  EXPECT_EQ(host.sent(), sorted(Sends{{nm(1, field::on), 1.0}, {nm(1, field::bypass), 1.0}}));
  host.log.clear();
  eq.selected = 1;
  click_id("eq_del");
  // The range is reset even though this band was never dynamic, so a band added later in its place
  // starts without one.
  EXPECT_EQ(host.sent(), sorted(Sends{
                             {nm(1, field::bypass), 0.0}, {nm(1, field::dyn_range), 0.0}, {nm(1, field::on), 0.0}}));
  // The selection has to go with the band, or the strip would keep showing controls for one that
  // is off.
  EXPECT_FALSE(eq.selected);
}

// The pictures to look at: the band menu with its type submenu open at 820 points, the narrow
// strip of a dynamic bell at 779 and the wide one at 1100, rendered offscreen (build/artefacts).
TEST_F(EqStrip, PicturesOfTheMenuAndTheStrips) {
  std::string error;
  struct Shot {
    float width;
    bool menu;
    const char* file;
  };
  for (const Shot& shot : {Shot{820, true, "fx_eq_band_menu.png"}, Shot{779, false, "fx_eq_strip_narrow.png"},
                           Shot{1100, false, "fx_eq_strip_dynamic.png"}}) {
    resize(shot.width);
    // Made anew for each shot because it belongs to the context that resize() has just replaced.
    auto off = ui::Offscreen::create(h->context(), int(W), int(H), error);
    if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    band(0, BandType::bell, 1000, 4);
    set(0, field::dyn_range, -6);
    band(1, BandType::low_cut, 40);
    band(2, BandType::high_shelf, 8000, -3);
    eq.selected = 0;
    if (shot.menu) {
      click(at(1000, 4), true);
      hover_id("menu:Type");
    }
    // The pointer has to rest on the Type entry in this frame too, so that its submenu stays open.
    // The other shots park it in a corner, away from the controls.
    ui::Ui u = h->begin_frame({.pointer = shot.menu ? rects["menu:Type"].centre() : ui::Vec2{5, 5}});
    // The panel's ground is painted first, so that the panel draws over it and not over the
    // render's clear colour.
    u.painter().rect_filled({{0, 0}, {W, H}}, 0, palette::kPanelGround);
    fx::draw_panel(eq, host, u, {{0, 0}, {W, H}}, "plugin", model, meters, ui, 0.0, true,
                   std::make_shared<model::Project>());
    const ui::Pixels px = off->render(h->end_frame(), 0x070A12);
    const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::write_png((dir / shot.file).string(), px)) << shot.file;
    // The strip's colour bar in band 1's colour.
    const uint8_t* c = &px.rgba[(size_t(fx::eq::layout({{0, 0}, {W, H}}).strip.centre().y) * size_t(W) +
                                 size_t(fx::eq::layout({{0, 0}, {W, H}}).strip.min.x + 1)) * 4];
    // The pixel read is one point in from the strip's left edge, inside the 3-point bar, at half
    // the strip's height. Alpha is set to 255 so that the colour alone is compared.
    EXPECT_EQ(ui::Color(c[0], c[1], c[2], 255), palette::kAccent) << shot.file;
  }
}

}  // namespace
