// The wavetable synth panel's FX page in headless frames of the whole panel with a recording
// host: tile drags and the move buttons send one whole chain order (or nothing where the order
// would not change), tile clicks select and switch, the band's rows and tile widths follow the
// view's width, the shown unit's page, its captions and controls, the list of the other units
// that are on, and the output and voice card's controls moving their parameters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "panels/ondril/fxview/fxrack.h"
#include "panels/ondril/ondril.h"
#include "tests/panels/ondril/ondril_host.h"
#include "tests/panels/panel_rig.h"

namespace {

namespace fxv = ondril::fxview;
using nlohmann::json;
using testing_ondril::Host;
using ui::Rect;
using ui::Vec2;
using Ev = host::TestHost::Event;

// The whole panel on its FX page.
struct Page {
  Host host;
  ondril::OndrilUi ui;
  std::array<float, 2> peaks{};
  model::Plugin model{.instance_id = "plugin", .device_id = "ondril"};
  Vec2 size;
  testing_host::Rig rig;
  std::map<std::string, Rect> exposed;
  explicit Page(Vec2 s = {1300, 760}) : size(s), rig(s) {
    rig.record = true;
    ui.view = ondril::kViewFx;
  }
  void frame(std::optional<Vec2> pointer = std::nullopt, bool down = false) {
    rig.frame(pointer, down, [&](const ui::Ui& base) {
      ui::Ui u = base;
      exposed.clear();
      u.set_exposer([](void* to, std::string_view n, Rect r) { (*static_cast<std::map<std::string, Rect>*>(to))[std::string(n)] = r; },
                    &exposed);
      ondril::ondril_panel(host, u, {{0, 0}, size}, "plugin", model, std::span<float, 2>(peaks), ui);
    });
  }
  Rect at(const std::string& id) {
    if (exposed.empty()) frame();
    EXPECT_TRUE(exposed.count(id)) << id;
    return exposed.count(id) ? exposed.at(id) : Rect{};
  }
  void click_at(Vec2 c, int times = 1) {
    frame(c);
    for (int i = 0; i < times; ++i) {
      frame(c, true);
      frame(c);
    }
  }
  void click(const std::string& id) { click_at(at(id).centre()); }
  // Press at `from`, move to `to` over four frames with the button down, release there.
  void drag(Vec2 from, Vec2 to) {
    frame(from);
    frame(from, true);
    for (int i = 1; i <= 4; ++i)
      frame(Vec2{from.x + (to.x - from.x) * float(i) / 4, from.y + (to.y - from.y) * float(i) / 4}, true);
    frame(to);
    frame(to);
  }
  void drag_tile(uint32_t from, uint32_t onto) { drag(tile(from).centre(), tile(onto).centre()); }
  Rect tile(uint32_t unit) { return at("ondril_fxtile." + std::to_string(unit)); }
  std::vector<json> orders() const {
    std::vector<json> out;
    for (const Host::Call& c : host.commands)
      if (c.name == "synth_patch" && c.args.contains("fx_order")) out.push_back(c.args);
    return out;
  }
  std::vector<Ev> of(std::string_view name) const {
    std::vector<Ev> v;
    for (const Ev& e : host.events)
      if (e.param == name) v.push_back(e);
    return v;
  }
  bool drawn(std::string_view text) const { return rig.text_shape(text) != nullptr; }
};

json names(std::initializer_list<const char*> first) {
  json a = json::array();
  for (const char* n : first) a.push_back(n);
  for (std::string_view n : dsp::ondril::FX_UNITS)
    if (std::find(a.begin(), a.end(), std::string(n)) == a.end()) a.push_back(std::string(n));
  return a;
}

TEST(OndrilFxRack, DraggingATileOntoAnotherSendsTheWholeNewOrder) {
  struct Case {
    uint32_t from, onto;
    json order;
  } cases[] = {
      {0, 2, names({"filter", "chorus", "dist"})},            // forward: just after the target
      {2, 0, names({"chorus", "dist", "filter"})},            // backward: just before it
      {16, 14, names({"dist", "filter", "chorus", "phaser", "flanger", "eq", "comp", "delay", "reverb", "shimmer",
                      "dimension", "shifter", "resonator", "gate", "pump", "tape", "wah"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    Page pg;
    pg.drag_tile(c.from, c.onto);
    const std::vector<json> sent = pg.orders();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["fx_order"], c.order);
    EXPECT_EQ(sent[0]["track"], "plugin");
    // The object keeps its keys sorted: the order first, then the track.
    EXPECT_EQ(sent[0].dump().rfind("{\"fx_order\":", 0), 0u) << sent[0].dump();
    EXPECT_FALSE(pg.ui.rack_drag);
  }
}

TEST(OndrilFxRack, AReleaseOverTheDraggedTileOrBetweenTilesSendsNothingAndEndsTheDrag) {
  {
    Page pg;
    const Rect t = pg.tile(3);
    pg.drag(t.centre(), {t.centre().x + 12, t.centre().y + 10});  // moved, but back on its own tile
    EXPECT_TRUE(pg.orders().empty());
    EXPECT_FALSE(pg.ui.rack_drag);
  }
  {
    Page pg;
    const Rect a = pg.tile(3), b = pg.tile(4);
    pg.drag(a.centre(), {(a.max.x + b.min.x) / 2, a.centre().y});  // in the gap between two tiles
    EXPECT_TRUE(pg.orders().empty());
    EXPECT_FALSE(pg.ui.rack_drag);
  }
  {
    // While the drag goes on the unit is held and the target is marked.
    Page pg;
    const Vec2 from = pg.tile(0).centre(), to = pg.tile(5).centre();
    pg.frame(from);
    pg.frame(from, true);
    pg.frame(Vec2{from.x + 40, from.y}, true);
    pg.frame(to, true);
    ASSERT_TRUE(pg.ui.rack_drag);
    EXPECT_EQ(*pg.ui.rack_drag, 0u);
    size_t marks = 0;
    for (const ui::Shape& s : pg.rig.shapes_of(ui::Shape::Kind::Rect))
      marks += s.width == 1.5f && s.color == ondril::style::ACCENT;
    EXPECT_EQ(marks, 1u);
  }
}

TEST(OndrilFxRack, TheMoveButtonsSwapWithTheNeighbourAndDoNothingAtTheEnds) {
  struct Case {
    uint32_t sel;
    const char* button;
    std::optional<json> order;
  } cases[] = {
      {0, "ondril_fxmove.0", std::nullopt},
      {16, "ondril_fxmove.1", std::nullopt},
      {0, "ondril_fxmove.1", names({"filter", "dist"})},
      {2, "ondril_fxmove.0", names({"dist", "chorus", "filter"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.sel));
    Page pg;
    pg.ui.fx_sel = c.sel;
    pg.click(c.button);
    const std::vector<json> sent = pg.orders();
    if (!c.order) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0]["fx_order"], *c.order);
    }
  }
}

TEST(OndrilFxRack, TheTilesReadTheChainFromThePositions) {
  Page pg;
  pg.host.values["fx_reverb_pos"] = 1;  // ties keep unit order: dist, reverb, filter, ...
  pg.host.values["fx_dist_pos"] = 1;
  pg.frame();
  EXPECT_LT(pg.tile(0).min.x, pg.tile(8).min.x);
  EXPECT_LT(pg.tile(8).min.x, pg.tile(1).min.x);
  pg.host.values["fx_reverb_pos"] = 0.5;
  pg.frame();
  EXPECT_LT(pg.tile(8).min.x, pg.tile(0).min.x);
}

TEST(OndrilFxRack, TheBandFollowsTheViewsWidth) {
  EXPECT_EQ(fxv::band_of(1200).per_row, 9u);
  EXPECT_EQ(fxv::band_of(1200).height, 130);
  EXPECT_EQ(fxv::band_of(1257).per_row, 9u);
  EXPECT_EQ(fxv::band_of(1258).per_row, 17u);
  EXPECT_EQ(fxv::band_of(1258).height, 80);

  struct Case {
    Vec2 panel;
    float width;
    bool one_row;
    float right;
  } cases[] = {{{1300, 760}, 1100.0f / 17, true, 380}, {{1000, 420}, 888.0f / 9, false, 296.4f}};
  for (const Case& c : cases) {
    Page pg(c.panel);
    pg.frame();
    EXPECT_NEAR(pg.tile(0).width(), c.width, 1e-3);
    EXPECT_NEAR(pg.tile(0).width(), c.one_row ? 64.71f : 98.67f, 0.01f);
    EXPECT_EQ(pg.tile(0).height(), 42);
    // The 10th tile opens the second row 50 points down, or stays in the first.
    EXPECT_EQ(pg.tile(9).min.y - pg.tile(0).min.y, c.one_row ? 0.0f : 50.0f);
    EXPECT_FLOAT_EQ(pg.tile(1).min.x - pg.tile(0).max.x, 10);
    const float body_w = c.panel.x - (c.one_row ? 20.0f : 12.0f);
    const fxv::Layout l = fxv::layout({{0, 0}, {body_w, 600}}, fxv::band_of(body_w).height, false);
    EXPECT_NEAR(l.right.width(), c.right, 1e-3);
    EXPECT_NEAR(l.page.max.x, l.right.min.x - 10, 1e-3);
  }
}

TEST(OndrilFxRack, WithNothingOnThePageShowsTheReverbAndNoOverview) {
  Page pg;
  pg.frame();
  EXPECT_TRUE(pg.drawn("reverb"));
  EXPECT_TRUE(pg.drawn("9 OF 17"));
  EXPECT_TRUE(pg.drawn("Room to hall to endless"));
  EXPECT_TRUE(pg.drawn("EFFECTS  \u00B7  0 ON  \u00B7  THE SIGNAL RUNS LEFT TO RIGHT  \u00B7  DRAG A TILE TO MOVE IT"));
  EXPECT_FALSE(pg.drawn("ALSO ON  \u00B7  IN SIGNAL ORDER"));
  for (const char* k : {"SIZE", "DAMPING", "PREDELAY", "LOW CUT", "WIDTH", "MIX"}) EXPECT_TRUE(pg.drawn(k)) << k;
  // The first unit that is on is shown when nothing is selected.
  pg.host.values["fx_delay_on"] = 1;
  pg.host.values["fx_comp_on"] = 1;
  pg.frame();
  EXPECT_TRUE(pg.drawn("7 OF 17"));
  EXPECT_TRUE(pg.drawn("EFFECTS  \u00B7  2 ON  \u00B7  THE SIGNAL RUNS LEFT TO RIGHT  \u00B7  DRAG A TILE TO MOVE IT"));
  EXPECT_TRUE(pg.drawn("ALSO ON  \u00B7  IN SIGNAL ORDER"));
  EXPECT_TRUE(pg.exposed.count("ondril_fxov.7"));
  EXPECT_FALSE(pg.ui.fx_sel);  // the default is not stored
}

TEST(OndrilFxRack, AClickSelectsTheLampSwitchesAndADoubleClickSwitchesOnce) {
  {
    Page pg;
    pg.click("ondril_fxtile.3");
    EXPECT_EQ(pg.ui.fx_sel, 3u);
    EXPECT_TRUE(pg.of("fx_phaser_on").empty());
    pg.frame();
    EXPECT_TRUE(pg.drawn("4 OF 17"));
  }
  {
    Page pg;
    const Rect t = pg.tile(5);
    pg.click_at({t.min.x + 12 + 13, t.min.y + 13 - 13});  // the corner of the lamp's square
    EXPECT_EQ(pg.ui.fx_sel, 5u);
    EXPECT_EQ(pg.host.values["fx_eq_on"], 1);
    pg.click_at({t.min.x + 12, t.min.y + 13});
    EXPECT_EQ(pg.host.values["fx_eq_on"], 0);
  }
  {
    Page pg;
    const Rect t = pg.tile(7);
    pg.click_at({t.max.x - 10, t.max.y - 6}, 2);
    EXPECT_EQ(pg.ui.fx_sel, 7u);
    const std::vector<Ev> ev = pg.of("fx_delay_on");
    size_t values = 0;
    for (const Ev& e : ev) values += e.kind == Ev::Value;
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(pg.host.values["fx_delay_on"], 1);
  }
}

TEST(OndrilFxRack, CaptionsFollowTheLabelRule) {
  struct Case {
    const char* row;
    const char* caption;
  } cases[] = {{"fx_dist_drive_db", "DRIVE"},     {"fx_delay_ping_pong", "PING PONG"}, {"fx_eq_mid_q", "MID Q"},
               {"fx_shifter_hz", "HZ"},           {"fx_shimmer_decay_s", "DECAY"},   {"fx_reverb_predelay_ms", "PREDELAY"},
               {"fx_dist_low_hz", "LOW"},         {"fx_dist_low_db", "LOW"},         {"fx_delay_low_cut", "LOW CUT"},
               {"fx_pump_trigger", "TRIGGER"},    {"fx_tape_stop", "STOP"}};
  for (const Case& c : cases) EXPECT_EQ(fxv::caption(*dsp::ondril::index(c.row)), c.caption) << c.row;
  // Suffixes go in their order: "_ms" before "_db", so one behind the other stays.
  EXPECT_EQ(fxv::make_caption("fx_eqeq_x_db_ms", "eq"), "X");
  EXPECT_EQ(fxv::make_caption("fx_eqeq_x_ms_db", "eq"), "X MS");
  EXPECT_EQ(fxv::make_caption("fx_gate__depth_s_s", "gate"), "DEPTH");
  EXPECT_EQ(fxv::caption(0), "");
}

TEST(OndrilFxRack, TheTapeAndEqPagesHoldTheirControls) {
  {
    Page pg;
    pg.ui.fx_sel = 14;
    pg.frame();
    EXPECT_TRUE(pg.exposed.count("fx_tape_stop"));
    EXPECT_TRUE(pg.exposed.count("fx_tape_on"));
    EXPECT_EQ(fxv::unit_rows(14).n_line, 0u);
    EXPECT_EQ(fxv::unit_rows(14).n_knobs, 1u);
    EXPECT_TRUE(pg.drawn("STOP"));
  }
  {
    Page pg;
    pg.ui.fx_sel = 5;
    pg.frame();
    std::map<std::string, int> seen;
    for (const std::string& t : pg.rig.texts()) ++seen[t];
    EXPECT_EQ(seen["LOW"], 2);
    EXPECT_EQ(seen["MID"], 2);
    EXPECT_EQ(seen["HIGH"], 2);
    EXPECT_EQ(seen["MID Q"], 1);
    // Seven knobs fit one row of a page 1270 - 380 - 10 wide: all in one line.
    const float y = pg.at("fx_eq_low_hz").centre().y;
    for (const char* k : {"fx_eq_low_db", "fx_eq_mid_q", "fx_eq_high_db"}) EXPECT_EQ(pg.at(k).centre().y, y) << k;
  }
  {
    // dist: two drop-downs and a latch on the line in row order, nine knobs in the grid.
    Page pg;
    pg.ui.fx_sel = 0;
    pg.frame();
    const Rect bands = pg.at("fx_dist_bands"), type = pg.at("fx_dist_type"), quality = pg.at("fx_dist_quality");
    EXPECT_FLOAT_EQ(bands.width(), 6.5f * 5 + 34);
    EXPECT_FLOAT_EQ(type.width(), 118);
    EXPECT_EQ(bands.centre().y, type.centre().y);
    EXPECT_LT(type.max.x, quality.min.x);
    EXPECT_FLOAT_EQ(bands.min.x, quality.max.x + 12);  // 130 after the drop-down's start
    EXPECT_EQ(fxv::unit_rows(0).n_knobs, 9u);
  }
}

TEST(OndrilFxRack, TheKnobGridFitsItsRoom) {
  const fxv::Grid g = fxv::knob_grid(9, 860, 200);
  EXPECT_EQ(g.cols, 8u);
  EXPECT_EQ(g.rows, 2u);
  EXPECT_FLOAT_EQ(g.size, 56);
  EXPECT_FLOAT_EQ(g.offset, 0);
  const fxv::Grid one = fxv::knob_grid(1, 860, 300);
  EXPECT_EQ(one.cols, 1u);
  EXPECT_FLOAT_EQ(one.size, 58);
  EXPECT_FLOAT_EQ(one.offset, (300 - 104) / 2.0f);
  EXPECT_FLOAT_EQ(fxv::knob_grid(4, 50, 100).size, 30);  // never below 30, one column
}

TEST(OndrilFxRack, TheOverviewListsTheFirstOtherUnitsInRackOrder) {
  Page pg;
  for (uint32_t unit = 0; unit <= 10; ++unit) pg.host.values[std::string(dsp::ondril::PARAMS[fxv::on_row(unit)].name)] = 1;
  pg.frame();
  EXPECT_TRUE(pg.drawn("1 OF 17"));  // dist shown, ten others on
  for (uint32_t unit = 1; unit <= 10; ++unit)
    EXPECT_EQ(pg.exposed.count("ondril_fxov." + std::to_string(unit)), unit <= 3 ? 1u : 0u) << unit;
  // Their continuous rows only: the phaser's stages count in whole steps.
  EXPECT_TRUE(pg.exposed.count("fx_phaser_feedback"));
  EXPECT_FALSE(pg.exposed.count("fx_phaser_stages"));
  EXPECT_TRUE(pg.exposed.count("fx_filter_cutoff"));
  EXPECT_FALSE(pg.exposed.count("fx_filter_type"));
  // A click on a name opens that unit above.
  pg.click("ondril_fxov.2");
  EXPECT_EQ(pg.ui.fx_sel, 2u);
}

TEST(OndrilFxRack, KnobsLatchesAndTheOutputCardMoveTheirParametersInOneGesture) {
  Page pg;
  pg.frame();
  const Vec2 from = pg.at("fx_reverb_size").centre();
  testing_host::Rig::drag(from, -40, false, [&](std::optional<Vec2> p, bool down, bool) { pg.frame(p, down); });
  const std::vector<Ev> ev = pg.of("fx_reverb_size");
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev.front().kind, Ev::Begin);
  EXPECT_EQ(ev.back().kind, Ev::End);
  EXPECT_GT(pg.host.values["fx_reverb_size"], 0.6);
  // Each switch flips from its default: soft clip is on until switched off.
  for (auto [id, to] : {std::pair{"fx_reverb_on", 1.0}, {"glide_legato", 1.0}, {"soft_clip", 0.0}}) {
    pg.click(id);
    const std::vector<Ev> e = pg.of(id);
    ASSERT_EQ(e.size(), 3u) << id;
    EXPECT_EQ(e[1].value, to) << id;
  }
  for (const char* id : {"level_db", "velocity_amp", "mono_below", "glide_ms", "pitch", "fine", "bend_range",
                         "mpe_bend_range", "chaos_rate", "voices"})
    EXPECT_TRUE(pg.exposed.count(id)) << id;
  EXPECT_TRUE(pg.drawn("OUTPUT AND VOICE"));
}

}  // namespace
