// The MOD page's modulation matrix in headless frames with a recording host whose values are the
// device model: the columns at the page's sizes, the empty, full and half-used lists and the ADD
// row, the picks each drop-down sends (and the ones it ignores), the remove button's command
// (and its slot-exact form for a shared pair), the depth bar's drag, double-click and live dot,
// and the list's scrolling and scroll bar.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "panels/ondril/modview/matrix.h"
#include "panels/ondril/modview/mod.h"
#include "panels/ondril/ondril.h"
#include "tests/panels/ondril/ondril_host.h"
#include "tests/panels/panel_rig.h"

namespace {

namespace st = ondril::style;
namespace mv = ondril::modview;
using ui::Rect;
using ui::Shape;
using ui::Vec2;
using K = Shape::Kind;
using Ev = host::TestHost::Event;
using json = nlohmann::json;

uint32_t row_of(std::string_view name) { return *dsp::ondril::index(name); }
uint32_t dest_of(std::string_view name) { return *dsp::ondril::dest_id(row_of(name)); }
Rect rect_of(const Shape& s) { return {s.points.at(0), s.points.at(1)}; }

// A host that also keeps every send as one call, so that an edit of two values shows as one.
struct Host : testing_ondril::Host {
  std::vector<std::vector<std::pair<std::string, double>>> sends;
  void send(std::span<const host::Pair> pairs, std::optional<std::string_view> gesture) {
    std::vector<std::pair<std::string, double>> s;
    for (const auto& [n, v] : pairs) s.emplace_back(std::string(n), v);
    sends.push_back(std::move(s));
    testing_ondril::Host::send(pairs, gesture);
  }
};
static_assert(host::PanelHost<Host>);

// The matrix drawn alone in recording frames; each frame reads the active rows from the host's
// values as the panel reads them from the device model.
struct Mx {
  Host host;
  ondril::OndrilUi ui;
  ondril::Live live;
  model::Plugin model{.instance_id = "plugin", .device_id = "ondril"};
  testing_host::Rig rig{{1300, 900}};
  std::map<std::string, Rect> exposed;
  Rect rect;
  explicit Mx(Rect r = {{705.8f, 58}, {1290, 646}}) : rect(r) { rig.record = true; }

  void slot(uint32_t k, std::string_view source, std::string_view dest, double amount, uint32_t via = 0) {
    const std::string p = "mod" + std::to_string(k);
    host.values[p + "_src"] = double(std::find(dsp::ondril::MOD_SOURCES.begin(), dsp::ondril::MOD_SOURCES.end(), source) -
                                     dsp::ondril::MOD_SOURCES.begin());
    host.values[p + "_dst"] = dest_of(dest);
    host.values[p + "_amt"] = amount;
    host.values[p + "_via"] = via;
  }
  void frame(std::optional<Vec2> pointer = std::nullopt, bool down = false, bool shift = false) {
    const dsp::ParamMap map(host.values.begin(), host.values.end());
    const std::array<float, ondril::kSources> vals = live.vals;
    live.mods = dsp::ondril::mod_rows(map);
    live.vals = vals;
    rig.frame(pointer, down, [&](const ui::Ui& base) {
      ui::Ui u = base;
      exposed.clear();
      u.set_exposer([](void* to, std::string_view n, Rect r) { (*static_cast<std::map<std::string, Rect>*>(to))[std::string(n)] = r; },
                    &exposed);
      mv::ondril_matrix(host, u, ui, live, rect, "plugin", model);
    }, false, shift);
  }
  Rect at(const std::string& id) {
    EXPECT_TRUE(exposed.count(id)) << id;
    return exposed.count(id) ? exposed.at(id) : Rect{};
  }
  void click_at(Vec2 c) {
    frame(c);
    frame(c, true);
    frame(c);
  }
  void click(const std::string& id) {
    frame();
    click_at(at(id).centre());
  }
  // Opens the drop-down `id` and picks row i of its n rows.
  void pick(const std::string& id, size_t i, size_t n) {
    click(id);
    frame(at(id).centre());
    click_at(testing_host::popup_row(i, n));
    frame();
  }
  // A horizontal drag as a user makes it: hover, press, four moves to dx, release, one frame more.
  void drag(const std::string& id, float dx, bool shift = false, float from_x = 0.5f) {
    frame();
    const Rect r = at(id);
    const Vec2 from{r.min.x + r.width() * from_x, r.centre().y};
    frame(from, false, shift);
    frame(from, true, shift);
    for (int i = 1; i <= 4; ++i) frame(Vec2{from.x + dx * float(i) / 4, from.y}, true, shift);
    frame(Vec2{from.x + dx, from.y}, false, shift);
    frame(Vec2{from.x + dx, from.y}, false, shift);
  }
  std::vector<std::string> listed() const {
    std::vector<std::pair<float, std::string>> rows;
    for (const auto& [n, r] : exposed)
      if (n.rfind("mx_rm.", 0) == 0) rows.emplace_back(r.min.y, n.substr(6));
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& [y, n] : rows) out.push_back(n);
    return out;
  }
  std::vector<Ev> of(std::string_view name) const {
    std::vector<Ev> v;
    for (const Ev& e : host.events)
      if (e.param == name) v.push_back(e);
    return v;
  }
  mv::MatrixGeom geom() const {
    ui::Recorder rec;
    return mv::matrix_geom(st::section(rec, rect, "", "", st::LFO));
  }
};

// One gesture: begin, values, end; answers the last value.
double one_gesture(const std::vector<Ev>& ev) {
  EXPECT_GE(ev.size(), 3u);
  if (ev.size() < 3) return NAN;
  EXPECT_EQ(ev.front().kind, Ev::Begin);
  EXPECT_EQ(ev.back().kind, Ev::End);
  size_t begins = 0;
  for (const Ev& e : ev) begins += e.kind == Ev::Begin;
  EXPECT_EQ(begins, 1u);
  return ev[ev.size() - 2].value;
}

// --- the layout ---

TEST(OndrilMatrix, TheColumnsFollowTheBodysWidth) {
  ui::Recorder rec;
  {
    // A 1300 x 760 panel: a view of 1280 x 692 with the strip (two rows of 16) below.
    const mv::ModLayout l = mv::mod_layout({{10, 58}, {1290, 750}});
    ASSERT_TRUE(l.strip);
    EXPECT_FLOAT_EQ(l.strip->height(), 94);
    EXPECT_FLOAT_EQ(l.env.width(), 685.8f);
    EXPECT_FLOAT_EQ(l.env.height(), 289);
    const mv::MatrixGeom g = mv::matrix_geom(st::section(rec, l.matrix, "", "", st::LFO));
    EXPECT_NEAR(g.body.width(), 564.2f, 1e-3);
    EXPECT_TRUE(g.wide);
    EXPECT_EQ(g.src_w, 107);
    EXPECT_EQ(g.via_w, 78);
    EXPECT_EQ(g.dst_w, 152);
    EXPECT_EQ(g.text_w, 82);
    const float x0 = g.body.min.x, x1 = g.body.max.x;
    EXPECT_FLOAT_EQ(g.via_x, x0 + 107 + 6);
    EXPECT_FLOAT_EQ(g.dst_x, g.via_x + 78 + 6);
    EXPECT_FLOAT_EQ(g.bar_x0, g.dst_x + 152 + 8);
    EXPECT_FLOAT_EQ(g.bar_x1, x1 - 20 - 82 - 8);
    EXPECT_FLOAT_EQ(g.list.min.y, g.body.min.y + 20);
    EXPECT_FLOAT_EQ(g.list.max.y, g.body.max.y - 34);
  }
  {
    // A 1000 x 420 panel: a view of 988 x 371, no strip, the narrow columns.
    const mv::ModLayout l = mv::mod_layout({{6, 43}, {994, 414}});
    EXPECT_FALSE(l.strip);
    const mv::MatrixGeom g = mv::matrix_geom(st::section(rec, l.matrix, "", "", st::LFO));
    EXPECT_NEAR(g.body.width(), 429.88f, 1e-3);
    EXPECT_FALSE(g.wide);
    EXPECT_EQ(g.src_w, std::trunc(g.body.width() * 0.24f));
    EXPECT_EQ(g.dst_w, std::trunc(g.body.width() * 0.32f));
    EXPECT_EQ(g.via_w, 0);
    EXPECT_FLOAT_EQ(g.dst_x, g.body.min.x + g.src_w + 6);
    EXPECT_FLOAT_EQ(g.bar_x1, g.body.max.x - 28);
  }
  const struct {
    float w;
    bool wide;
  } edges[] = {{520, false}, {520.5f, true}, {300, false}};
  for (const auto& e : edges) EXPECT_EQ(mv::matrix_geom({{0, 0}, {e.w, 300}}).wide, e.wide) << e.w;
}

TEST(OndrilMatrix, ANarrowBodyHasNoViaAndNoDepthText) {
  Mx k({{0, 0}, {480, 300}});
  k.slot(1, "lfo1", "filter1_cutoff", 0.5);
  k.frame();
  EXPECT_TRUE(k.exposed.count("mx_src.1"));
  EXPECT_FALSE(k.exposed.count("mx_via.1"));
  EXPECT_EQ(k.rig.text_shape("\u00D7 VIA"), nullptr);
  EXPECT_EQ(k.rig.text_shape(dsp::ondril::patch::depth_text(row_of("filter1_cutoff"), 0.5)), nullptr);
  Mx w;
  w.slot(1, "lfo1", "filter1_cutoff", 0.5);
  w.frame();
  EXPECT_TRUE(w.exposed.count("mx_via.1"));
  EXPECT_NE(w.rig.text_shape("\u00D7 VIA"), nullptr);
  const Shape* t = w.rig.text_shape(dsp::ondril::patch::depth_text(row_of("filter1_cutoff"), 0.5));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->color, st::TEXT_DIM);
}

// --- the list and the ADD row ---

TEST(OndrilMatrix, AnEmptyListShowsItsTextAndOffersSlotOne) {
  Mx k;
  k.frame();
  EXPECT_NE(k.rig.text_shape(mv::kMxEmpty), nullptr);
  EXPECT_NE(k.rig.text_shape("MODULATION MATRIX  \u00B7  0 OF 32"), nullptr);
  EXPECT_NE(k.rig.text_shape("ADD"), nullptr);
  EXPECT_TRUE(k.exposed.count("mod1_src"));
  EXPECT_TRUE(k.exposed.count("ondril_dst"));
  EXPECT_TRUE(k.listed().empty());
}

TEST(OndrilMatrix, AFullMatrixOnlySaysSo) {
  Mx k;
  for (uint32_t s = 1; s <= 32; ++s) k.slot(s, "env2", "osc1_level", 0.1 * (s % 9 + 1));
  k.frame();
  EXPECT_NE(k.rig.text_shape(mv::kMxFull), nullptr);
  EXPECT_NE(k.rig.text_shape("MODULATION MATRIX  \u00B7  32 OF 32"), nullptr);
  EXPECT_EQ(k.rig.text_shape("ADD"), nullptr);
  EXPECT_FALSE(k.exposed.count("ondril_dst"));
  for (uint32_t s = 1; s <= 32; ++s) EXPECT_FALSE(k.exposed.count("mod" + std::to_string(s) + "_src"));
  EXPECT_EQ(k.rig.text_shape(mv::kMxEmpty), nullptr);
}

TEST(OndrilMatrix, TheAddRowFillsTheLowestFreeSlotAndTheListKeepsSlotOrder) {
  Mx k;
  k.slot(1, "env2", "osc1_level", 0.5);
  k.slot(3, "lfo2", "osc2_level", -0.5);
  k.frame();
  EXPECT_EQ(k.listed(), (std::vector<std::string>{"1", "3"}));
  ASSERT_TRUE(k.exposed.count("mod2_src"));
  k.pick("mod2_src", 5, 23);  // lfo1
  EXPECT_EQ(k.host.values["mod2_src"], 5);
  EXPECT_EQ(k.listed(), (std::vector<std::string>{"1", "3"}));  // half set: still the ADD row's
  EXPECT_TRUE(k.exposed.count("mod2_src"));
  k.host.sends.clear();
  k.pick("ondril_dst", 1, mv::mx_dest_names().size());
  // One edit of two values: the destination and the default depth.
  ASSERT_EQ(k.host.sends.size(), 1u);
  const std::vector<std::pair<std::string, double>> both = {{"mod2_amt", 0.25}, {"mod2_dst", 1}};
  EXPECT_EQ(k.host.sends[0], both);
  EXPECT_EQ(k.listed(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(k.exposed.count("mod4_src"));
  EXPECT_NE(k.rig.text_shape("MODULATION MATRIX  \u00B7  3 OF 32"), nullptr);
}

TEST(OndrilMatrix, ADestinationWithoutASourceIsSentButListsNothing) {
  Mx k;
  k.slot(1, "env2", "osc1_level", 0.5);
  k.slot(3, "lfo2", "osc2_level", -0.5);
  k.host.values["mod2_amt"] = -0.6;  // a depth the slot holds already is kept
  k.pick("ondril_dst", 2, mv::mx_dest_names().size());
  ASSERT_EQ(k.host.sends.size(), 1u);
  const std::vector<std::pair<std::string, double>> both = {{"mod2_amt", -0.6}, {"mod2_dst", 2}};
  EXPECT_EQ(k.host.sends[0], both);
  EXPECT_EQ(k.listed(), (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(k.exposed.count("mod2_src"));
}

// --- the row's drop-downs ---

TEST(OndrilMatrix, RowPicksSetTheirRowAndNoneOrIndexZeroAreIgnored) {
  const struct {
    const char* id;
    size_t pick, items;
    const char* row;
    std::optional<double> sent;
  } cases[] = {
      {"mx_src.1", 0, 23, "mod1_src", std::nullopt},  // "none" would empty the slot
      {"mx_src.1", 2, 23, "mod1_src", 2.0},
      {"mx_dst.1", 0, 0, "mod1_dst", std::nullopt},  // index 0 is no destination
      {"mx_dst.1", 3, 0, "mod1_dst", 3.0},
      {"mx_via.1", 9, 23, "mod1_via", 9.0},
      {"mx_via.1", 0, 23, "mod1_via", 0.0},  // any via pick, none included
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.pick));
    Mx k;
    k.slot(1, "lfo1", "filter1_cutoff", 0.5, 5);
    k.pick(c.id, c.pick, c.items ? c.items : mv::mx_dest_names().size());
    if (c.sent) {
      EXPECT_EQ(k.host.events, (std::vector<Ev>{{Ev::Begin, c.row, 0}, {Ev::Value, c.row, *c.sent}, {Ev::End, c.row, 0}}));
    } else {
      EXPECT_TRUE(k.host.events.empty());
    }
    EXPECT_TRUE(k.host.commands.empty());
  }
}

TEST(OndrilMatrix, TheDropDownsShowTheSlotAndAStoredViaOf30ReadsAsNoteSlide) {
  Mx k;
  k.slot(1, "lfo1", "filter1_cutoff", 0.5, 30);
  k.live.live = true;
  k.live.vals[5] = 0.8f;
  k.live.vals[22] = 0.5f;
  k.frame();
  for (const char* t : {"lfo1", "note_slide", "filter1_cutoff"}) EXPECT_NE(k.rig.text_shape(t), nullptr) << t;
  // The via's tint is its family colour (other), and the live dot multiplies by its value.
  EXPECT_EQ(k.rig.text_shape("note_slide")->color, st::mix(st::src_col(22), st::TEXT, 0.35f));
  const mv::MatrixGeom g = k.geom();
  const float mid = (g.bar_x0 + g.bar_x1) / 2, w = g.bar_x1 - g.bar_x0;
  size_t dots = 0;
  for (const Shape& s : k.rig.shapes_of(K::CircleFilled))
    if (s.radius == 3 && s.color == st::HIGHLIGHT) {
      ++dots;
      EXPECT_NEAR(s.points[0].x, mid + w * (0.8f * 0.5f * 0.5f) / 2, 1e-3);
    }
  EXPECT_EQ(dots, 1u);
}

// --- the live dot ---

TEST(OndrilMatrix, TheLiveDotIsSourceTimesViaTimesDepthPinnedToTheEnds) {
  ondril::Live live;
  live.vals[5] = 0.5f;
  live.vals[9] = 0.5f;
  live.vals[14] = 3.0f;
  live.vals[15] = -5.0f;
  live.vals[22] = 0.25f;
  const struct {
    uint32_t source, via;
    double amount;
    float dot;
  } cases[] = {{5, 0, 0.8, 0.4f},   {5, 9, 0.8, 0.2f},  {14, 0, 1.0, 1.0f}, {15, 0, 1.0, -1.0f},
               {5, 0, 40.0, 1.0f},  {5, 22, 1.0, 0.125f}, {9, 15, 0.5, -1.0f}};
  for (const auto& c : cases) {
    const dsp::ondril::ModRow m{0, c.source, row_of("osc1_level"), c.amount, c.via};
    EXPECT_FLOAT_EQ(mv::mx_live(live, m), c.dot) << c.source << " " << c.via << " " << c.amount;
  }
}

TEST(OndrilMatrix, NoLiveValuesNoDot) {
  Mx k;
  k.slot(1, "lfo1", "filter1_cutoff", 0.5);
  k.frame();
  for (const Shape& s : k.rig.shapes_of(K::CircleFilled)) EXPECT_FALSE(s.radius == 3 && s.color == st::HIGHLIGHT);
}

// --- the remove button ---

TEST(OndrilMatrix, RemoveSendsTheRoutesSourceAndDestinationWithAmountZero) {
  Mx k;
  k.slot(1, "lfo1", "filter1_cutoff", 0.5);
  k.click("mx_rm.1");
  ASSERT_EQ(k.host.commands.size(), 1u);
  EXPECT_EQ(k.host.commands[0].name, "synth_patch");
  const json want = {{"track", "plugin"}, {"mods", {{{"from", "lfo1"}, {"to", "filter1_cutoff"}, {"amount", 0}}}}};
  EXPECT_EQ(k.host.commands[0].args, want);
  EXPECT_TRUE(k.host.commands[0].args["mods"][0]["amount"].is_number_integer());
  EXPECT_TRUE(k.host.events.empty());
}

TEST(OndrilMatrix, RemovingTheLaterOfTwoSlotsWithOnePairClearsThatSlot) {
  Mx k;
  k.slot(1, "lfo1", "filter1_cutoff", 0.5);
  k.slot(4, "lfo1", "filter1_cutoff", -0.3, 9);
  k.click("mx_rm.4");
  ASSERT_EQ(k.host.commands.size(), 1u);
  const json want = {{"track", "plugin"},
                     {"params", {{"mod4_src", 0}, {"mod4_dst", 0}, {"mod4_amt", 0}, {"mod4_via", 0}}}};
  EXPECT_EQ(k.host.commands[0].args, want);
  // The earlier slot's own button keeps the route's form.
  k.click("mx_rm.1");
  ASSERT_EQ(k.host.commands.size(), 2u);
  EXPECT_TRUE(k.host.commands[1].args.contains("mods"));
}

// --- the depth bar ---

// A matrix whose depth bar is 100 points wide (372 .. 472) on whole points, its first row's
// centre line at 80.
constexpr Rect kBar100{{0, 20}, {592, 500}};

TEST(OndrilMatrix, TheDepthBarsDragSweepsTheRangeInOneGesture) {
  const mv::MatrixGeom g = Mx(kBar100).geom();
  ASSERT_FLOAT_EQ(g.bar_x0, 372);
  ASSERT_FLOAT_EQ(g.bar_x1, 472);
  const struct {
    double start;
    float from, dx;
    bool shift;
    double last;
  } cases[] = {
      {-1.0, 0.05f, 100, false, 1.0},  // the bar's width: the whole range
      {1.0, 0.95f, -100, false, -1.0},  // and back
      {0.5, 0.5f, 60, false, 1.0},      // clamped at the end
      {0.5, 0.5f, 10, false, 0.7},      // 2 x dx / w
      {0.5, 0.5f, 25, true, 0.6},       // Shift: 0.4 x dx / w
      {0.123, 0.5f, 10, false, 0.32},   // quantised to 0.01
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    Mx k(kBar100);
    k.slot(1, "lfo1", "filter1_cutoff", c.start);
    k.drag("mx_amt.1", c.dx, c.shift, c.from);
    EXPECT_NEAR(one_gesture(k.of("mod1_amt")), c.last, 1e-9);
    EXPECT_TRUE(k.host.commands.empty());
  }
}

TEST(OndrilMatrix, ADepthThatQuantisesToZeroTakesTheRowOut) {
  Mx k(kBar100);
  k.slot(1, "env2", "osc1_level", 0.3);
  k.slot(2, "lfo1", "filter1_cutoff", 0.504);
  k.frame();
  EXPECT_FALSE(k.exposed.count("mod1_src") || k.exposed.count("mod2_src"));
  // 0.504 - 2 x 25 / 100 = 0.004, which is 0.00.
  k.drag("mx_amt.2", -25);
  EXPECT_EQ(k.host.values["mod2_amt"], 0.0);
  k.frame();
  EXPECT_EQ(k.listed(), (std::vector<std::string>{"1"}));
  EXPECT_TRUE(k.exposed.count("mod2_src"));  // the ADD row's candidate now
}

TEST(OndrilMatrix, ADoubleClickSetsAQuarter) {
  Mx k;
  k.slot(1, "lfo1", "filter1_cutoff", -0.7);
  k.frame();
  const Vec2 c = k.at("mx_amt.1").centre();
  k.frame(c);
  for (int i = 0; i < 2; ++i) {
    k.frame(c, true);
    k.frame(c);
  }
  const std::vector<Ev> ev = k.of("mod1_amt");
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[ev.size() - 2].value, 0.25);
  EXPECT_EQ(k.host.values["mod1_amt"], 0.25);
}

TEST(OndrilMatrix, TheBarsFillGoesFromTheCentreToTheDepth) {
  for (double a : {0.5, -0.25}) {
    Mx k;
    k.slot(1, "env2", "osc1_level", a);
    k.frame();
    const mv::MatrixGeom g = k.geom();
    const float mid = (g.bar_x0 + g.bar_x1) / 2, w = g.bar_x1 - g.bar_x0;
    const ui::Color fill = st::at_alpha(st::src_col(2), 178);
    size_t n = 0;
    for (const Shape& s : k.rig.shapes_of(K::RectFilled))
      if (s.color == fill) {
        ++n;
        const Rect r = rect_of(s);
        EXPECT_NEAR(a > 0 ? r.min.x : r.max.x, mid, 1e-3);
        EXPECT_NEAR(a > 0 ? r.max.x : r.min.x, mid + w * float(a) / 2, 1e-3);
        EXPECT_FLOAT_EQ(r.height(), 8);
      }
    EXPECT_EQ(n, 1u) << a;
  }
}

// --- scrolling ---

TEST(OndrilMatrix, ScrollingStopsAtBothEnds) {
  const struct {
    float scroll, wheel;
    uint32_t n;
    float want;
  } cases[] = {
      {0, 50, 20, 0},       {0, -1000, 20, 280},  {100, -30, 20, 130}, {100, 130, 20, 0},
      {0, -500, 10, 0},     {50, 0, 5, 0},        {NAN, 0, 20, 0},     {300, 0, 20, 280},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(mv::mx_scroll(c.scroll, c.wheel, c.n, 280), c.want) << c.scroll << " " << c.wheel << " " << c.n;
}

TEST(OndrilMatrix, TheScrollBarsThumbAndTheRowsDrawn) {
  // A body 334 high: a list of 280 points.
  Mx k({{20, 20}, {620, 390}});
  ASSERT_FLOAT_EQ(k.geom().list.height(), 280);
  for (uint32_t s = 1; s <= 20; ++s) k.slot(s, "lfo1", "osc1_level", 0.5);
  k.ui.mod_scroll = 140;
  k.frame();
  const mv::MatrixGeom g = k.geom();
  const std::optional<mv::MxThumb> t = mv::mx_thumb(g.list, 20, 140);
  ASSERT_TRUE(t);
  EXPECT_FLOAT_EQ(t->height, 140);
  EXPECT_FLOAT_EQ(t->top, g.list.min.y + 70);
  size_t thumbs = 0;
  for (const Shape& s : k.rig.shapes_of(K::RectFilled))
    if (s.color == st::LINE_HOT && rect_of(s).min.x == g.body.max.x + 3) {
      ++thumbs;
      EXPECT_FLOAT_EQ(rect_of(s).min.y, t->top);
      EXPECT_FLOAT_EQ(rect_of(s).height(), 140);
    }
  EXPECT_EQ(thumbs, 1u);
  // Rows 5 .. 14 overlap the list; the others are neither drawn nor interactive.
  std::vector<std::string> want;
  for (int s = 6; s <= 15; ++s) want.push_back(std::to_string(s));
  EXPECT_EQ(k.listed(), want);

  // Ten rows fit: no bar, and the offset goes back to 0.
  Mx f({{20, 20}, {620, 390}});
  for (uint32_t s = 1; s <= 10; ++s) f.slot(s, "lfo1", "osc1_level", 0.5);
  f.ui.mod_scroll = 40;
  f.frame();
  EXPECT_EQ(f.ui.mod_scroll, 0);
  EXPECT_FALSE(mv::mx_thumb(f.geom().list, 10, 0));
  for (const Shape& s : f.rig.shapes_of(K::RectFilled)) EXPECT_NE(s.color, st::LINE_HOT);
}

// A row scrolled half out of the list takes presses only on its part inside the list.
TEST(OndrilMatrix, ARowHalfOutOfTheListTakesNoPressOutsideIt) {
  for (float y : {352.0f, 340.0f}) {
    Mx k({{20, 20}, {620, 390}});
    for (uint32_t s = 1; s <= 20; ++s) k.slot(s, "lfo1", "osc1_level", 0.5);
    k.ui.mod_scroll = 14;  // row 11 spans 334 .. 362 across the list's bottom at 348
    k.frame();
    const Rect src = k.at("mx_src.11");
    ASSERT_LT(src.min.y, 348);
    ASSERT_GT(src.max.y, 352);
    k.click_at({src.centre().x, y});
    k.frame();
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, y < 348 ? 1 : 0) << y;
  }
}

TEST(OndrilMatrix, TheWheelOverTheListScrollsIt) {
  Mx k({{20, 20}, {620, 390}});
  for (uint32_t s = 1; s <= 20; ++s) k.slot(s, "lfo1", "osc1_level", 0.5);
  const Vec2 over = k.geom().list.centre();
  auto wheel = [&](Vec2 at, float notches) {
    ui::FrameInput in;
    in.pointer = at;
    in.wheel = {0, notches};
    for (int i = 0; i < 30; ++i) {
      if (i == 1) in.wheel = {};
      ui::Ui u = k.rig.h.begin_frame(in);
      mv::ondril_matrix(k.host, u, k.ui, k.live, k.rect, "plugin", k.model);
      k.rig.h.end_frame();
    }
  };
  k.frame();
  wheel(over, -2);
  EXPECT_GT(k.ui.mod_scroll, 50);
  wheel(over, -20);
  EXPECT_FLOAT_EQ(k.ui.mod_scroll, 280);
  wheel({over.x, 385}, 20);  // over the ADD row: the list stays
  EXPECT_FLOAT_EQ(k.ui.mod_scroll, 280);
  wheel(over, 20);
  EXPECT_FLOAT_EQ(k.ui.mod_scroll, 0);
}

// --- on the page ---

TEST(OndrilMatrix, TheModPageDrawsTheMatrixBesideTheCards) {
  Host host;
  ondril::OndrilUi ui;
  ui.view = ondril::kViewMod;
  std::array<float, 2> peaks{};
  model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  m.params["mod1_src"] = 5;
  m.params["mod1_dst"] = dest_of("filter1_cutoff");
  m.params["mod1_amt"] = 0.5;
  for (const auto& [n, v] : m.params) host.values[n] = v;
  testing_host::Rig rig({1300, 760});
  rig.record = true;
  std::map<std::string, Rect> exposed;
  rig.frame(std::nullopt, false, [&](const ui::Ui& base) {
    ui::Ui u = base;
    u.set_exposer([](void* to, std::string_view n, Rect r) { (*static_cast<std::map<std::string, Rect>*>(to))[std::string(n)] = r; },
                  &exposed);
    ondril::ondril_panel(host, u, {{0, 0}, {1300, 760}}, "plugin", m, std::span<float, 2>(peaks), ui);
  });
  EXPECT_NE(rig.text_shape("MODULATION MATRIX  \u00B7  1 OF 32"), nullptr);
  ASSERT_TRUE(exposed.count("mx_amt.1"));
  EXPECT_TRUE(exposed.count("mod1_amt"));
  EXPECT_TRUE(exposed.count("mod2_src"));
  EXPECT_GT(exposed.at("mx_amt.1").min.x, exposed.at("lfo1_rate").max.x);  // right of the cards
  // The routing note of the LFO card names the row the matrix lists.
  EXPECT_NE(rig.text_shape("\u2192 FILTER1_CUTOFF"), nullptr);
}

}  // namespace
