// The wavetable synth panel's displays in headless frames with a recording host: the sources
// strip's chip grid, its row cut and its source drag; the swells' frame, their layer re-use,
// the live position's threshold and the thumbnails of user slots; the filter curve's axes, which
// filters it draws in which style, its text when both are off and its live overlay.
#include "panels/ondril/displays.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/dsp/ondril/filter/response.h"
#include "tests/panels/ondril/ondril_frame.h"

namespace {

namespace st = ondril::style;
using nlohmann::json;
using testing_ondril::Host;
using ui::Rect;
using ui::Shape;
using ui::Vec2;
using K = Shape::Kind;

uint32_t row_of(std::string_view name) { return *dsp::ondril::index(name); }

// One display under test: its host, panel state and live picture, drawn into a recording frame.
struct Display {
  Host host;
  ondril::OndrilUi ui;
  ondril::Live live;
  testing_host::Rig rig{{800, 500}};
  testing_ondril::Exposed exposed;
  Display() {
    rig.record = true;
    live.live = true;
  }
  template <class Draw>
  void frame(Draw&& draw, std::optional<Vec2> pointer = std::nullopt, bool down = false) {
    rig.frame(pointer, down, [&](const ui::Ui& base) { draw(testing_ondril::exposing(base, exposed)); });
  }
  void route(uint32_t source, std::string_view dest, double amount) {
    const uint32_t slot = live.mods.count++;
    live.mods.rows[slot] = dsp::ondril::ModRow{slot, source, row_of(dest), amount, 0};
  }
  size_t polylines(float width, ui::Color c) const { return rig.polylines(width, c).size(); }
};

// --- the sources strip ---

TEST(OndrilSources, ChipsFillTheRowsEvenly) {
  struct Case {
    float w;
    size_t n, first, rows, cols;
    float chip;
  } cases[] = {{300, 3, 4, 1, 3, 290.0f / 3}, {500, 22, 6, 4, 6, 475.0f / 6}, {40, 5, 1, 5, 1, 40},
               {300, 0, 4, 1, 1, 300}, {74, 2, 1, 2, 1, 74}};
  for (const Case& c : cases) {
    const ondril::SourceGrid g = ondril::source_grid(c.w, c.n);
    EXPECT_EQ(g.first_cols, c.first) << c.w << " " << c.n;
    EXPECT_EQ(g.rows, c.rows) << c.w << " " << c.n;
    EXPECT_EQ(g.cols, c.cols) << c.w << " " << c.n;
    EXPECT_FLOAT_EQ(g.chip_w, c.chip) << c.w << " " << c.n;
  }
}

TEST(OndrilSources, AShortStripDrawsTheRowsThatFitAndADragCarriesTheSource) {
  std::vector<uint32_t> all;
  for (uint32_t s = 1; s <= 22; ++s) all.push_back(s);
  Display d;
  const Rect strip{{100, 100}, {600, 160}};
  d.frame([&](const ui::Ui& u) { ondril::ondril_sources(u, d.ui, d.live, strip, all); });
  EXPECT_EQ(d.exposed.size(), 12u);
  EXPECT_TRUE(d.exposed.count("tsrc.12"));
  EXPECT_FALSE(d.exposed.count("tsrc.13"));
  const Rect chip = d.exposed.at("tsrc.8");  // chip 7: second row, second column
  EXPECT_FLOAT_EQ(chip.min.y, 129);
  EXPECT_FLOAT_EQ(chip.min.x, 100 + 475.0f / 6 + 5);
  EXPECT_NE(d.rig.text_shape("LFO 4"), nullptr);

  // Three sources in 300 points: one row of three chips.
  Display three;
  const uint32_t few[3] = {5, 15, 9};
  three.frame([&](const ui::Ui& u) { ondril::ondril_sources(u, three.ui, three.live, {{0, 0}, {300, 100}}, few); });
  ASSERT_EQ(three.exposed.size(), 3u);
  EXPECT_NEAR(three.exposed.at("tsrc.9").min.x, 2 * (290.0f / 3 + 5), 1e-3);
  EXPECT_NEAR(three.exposed.at("tsrc.9").width(), 96.67f, 0.01f);

  // A drag from a chip sets the dragged source and where it began.
  const Vec2 c = chip.centre();
  testing_host::Rig::drag(c, 40, false, [&](std::optional<Vec2> p, bool down, bool) {
    d.frame([&](const ui::Ui& u) { ondril::ondril_sources(u, d.ui, d.live, strip, all); }, p, down);
  });
  ASSERT_TRUE(d.ui.src_drag);
  EXPECT_EQ(d.ui.src_drag->source, 8u);
  EXPECT_EQ(d.ui.src_drag->start, c);
}

TEST(OndrilSources, LevelsShowWhileLiveOrForMacrosAndUsedSourcesAreLit) {
  const uint32_t two[2] = {5, 15};
  for (bool live : {true, false}) {
    Display d;
    d.live.live = live;
    d.live.vals[5] = -0.5f;
    d.live.vals[15] = 0.75f;
    d.route(5, "filter1_cutoff", 0.3);
    d.frame([&](const ui::Ui& u) { ondril::ondril_sources(u, d.ui, d.live, {{0, 0}, {300, 40}}, two); });
    size_t lfo_bars = 0, macro_bars = 0;
    for (const Shape& s : d.rig.shapes_of(K::RectFilled)) {
      if (s.color == st::LFO) lfo_bars += std::abs(s.points[1].y - s.points[0].y - 7) < 1e-3f;
      if (s.color == st::MACRO) macro_bars += std::abs(s.points[1].y - s.points[0].y - 10.5f) < 1e-3f;
    }
    EXPECT_EQ(lfo_bars, live ? 1u : 0u);
    EXPECT_EQ(macro_bars, 1u);
    // lfo1 drives a row: its outline in its colour and its label lightened towards the text.
    const Shape* label = d.rig.text_shape("LFO 1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color, st::mix(st::LFO, st::TEXT, 0.4f));
    EXPECT_EQ(d.rig.text_shape("MACRO 1")->color, st::TEXT_DIM);
  }
}

// --- the swells ---

TEST(OndrilSwells, APositionShowsTheNearestFrame) {
  EXPECT_EQ(ondril::swell_frame(0.5, 64), 32u);  // round(31.5)
  EXPECT_EQ(ondril::swell_frame(0.49, 64), 31u);
  EXPECT_EQ(ondril::swell_frame(-1, 64), 0u);
  EXPECT_EQ(ondril::swell_frame(7, 64), 63u);
  EXPECT_EQ(ondril::swell_frame(std::nan(""), 64), 0u);
  EXPECT_EQ(ondril::swell_frame(0.7, 0), 0u);  // no frames count as one
  EXPECT_EQ(ondril::whole(1.5), 2u);
  EXPECT_EQ(ondril::whole(-3), 0u);
  EXPECT_EQ(ondril::whole(std::nan("")), 0u);
}

TEST(OndrilSwells, TheLiveWaveShowsOnlyWhenTheModulationMovesThePosition) {
  const Rect r{{20, 20}, {300, 140}};
  struct Case {
    float move;
    bool active, live;
    size_t waves;
  } cases[] = {{0.003f, true, true, 0}, {0.005f, true, true, 1}, {0.005f, false, true, 0}, {0.005f, true, false, 0}};
  for (const Case& c : cases) {
    Display d;
    d.host.values["osc1_table"] = 3;
    d.host.values["osc1_pos"] = 0.5;
    d.route(5, "osc1_pos", 1.0);
    d.live.vals[5] = c.move;
    d.live.live = c.live;
    d.frame([&](const ui::Ui& u) { ondril::ondril_swells(d.host, u, d.ui, d.live, r, 0, st::ACCENT, c.active); });
    EXPECT_EQ(d.polylines(1.4f, st::HIGHLIGHT), c.waves) << c.move << c.active << c.live;
  }
}

TEST(OndrilSwells, AnUnchangedDisplayReusesItsLayer) {
  const Rect r{{20, 20}, {300, 140}};
  Display d;
  d.host.values["osc2_table"] = 7;
  d.host.values["osc2_pos"] = 0.25;
  auto draw = [&](const ui::Ui& u) { ondril::ondril_swells(d.host, u, d.ui, d.live, r, 1, st::OSC2, true); };
  d.frame(draw);
  const uint64_t built = d.ui.layers.built;
  d.frame(draw);
  EXPECT_EQ(d.ui.layers.built, built);
  EXPECT_EQ(d.ui.layers.reused, 1u);
  // A move of a pixel's fraction keeps it; another frame of the table rebuilds it.
  d.frame([&](const ui::Ui& u) { ondril::ondril_swells(d.host, u, d.ui, d.live, {{20.2f, 20}, {300.3f, 140}}, 1, st::OSC2, true); });
  EXPECT_EQ(d.ui.layers.built, built);
  d.host.values["osc2_pos"] = 1.0;
  d.frame(draw);
  EXPECT_EQ(d.ui.layers.built, built + 1);
  // The frame of the display and its name.
  EXPECT_EQ(d.rig.shapes_of(K::Rect).back().color, st::LINE);
}

// A user table of two frames and one harmonic from its Base64 data.
dsp::ondril::recipes::UserTable user_table(std::string name, std::string data) {
  return {.name = std::move(name), .about = "", .frames = 2, .harm = 1, .data = std::move(data)};
}

std::string state_with_user(const std::vector<std::optional<dsp::ondril::recipes::UserTable>>& user) {
  json list = json::array();
  for (const auto& t : user)
    list.push_back(t ? json{{"name", t->name}, {"about", t->about}, {"frames", t->frames}, {"harm", t->harm}, {"data", t->data}}
                     : json(nullptr));
  return json{{"user", list}}.dump();
}

TEST(OndrilSwells, UserSlotsComeFromThePanelsCacheAndAnEmptyOneShowsFactorySlotZero) {
  ondril::OndrilUi ui;
  // An empty user slot: factory slot 0's thumbnail, named after the slot.
  EXPECT_EQ(ondril::ondril_display(ui, 161), dsp::ondril::tables::display(0));
  EXPECT_EQ(ondril::table_name(ui, 161), "User 2");
  EXPECT_EQ(ondril::ondril_display(ui, 5), dsp::ondril::tables::display(5));
  EXPECT_TRUE(ui.thumbs.empty());

  model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  m.state = state_with_user({std::nullopt, user_table("Mine", "//8AAP9/AAA=")});
  ondril::rederive(ui.derived, m);
  const auto first = ondril::ondril_display(ui, 161);
  EXPECT_EQ(first->frames, 2u);
  ASSERT_EQ(ui.thumbs.size(), 1u);
  EXPECT_EQ(ui.thumbs.begin()->first.rfind("Mine:2:12:", 0), 0u);
  EXPECT_EQ(ondril::ondril_display(ui, 161), first);  // found again, not made again

  // Another table of the same name and size (its first frame a quarter turn on) gets its own
  // thumbnail.
  m.state = state_with_user({std::nullopt, user_table("Mine", "//8AQP9/AAA=")});
  ondril::rederive(ui.derived, m);
  const auto second = ondril::ondril_display(ui, 161);
  EXPECT_NE(second, first);
  EXPECT_NE(second->points, first->points);
  EXPECT_EQ(ui.thumbs.size(), 2u);

  // Past twelve entries a miss empties the cache first.
  for (int i = 0; i < 11; ++i) ui.thumbs.emplace("x" + std::to_string(i), first);
  ASSERT_EQ(ui.thumbs.size(), 13u);
  m.state = state_with_user({std::nullopt, user_table("Other", "f/8AAP//AAA=")});
  ondril::rederive(ui.derived, m);
  ondril::ondril_display(ui, 161);
  EXPECT_EQ(ui.thumbs.size(), 1u);
}

// A table value above the last slot reads as the last user slot, so the swells show its table.
TEST(OndrilSwells, ATableValueAboveTheLastSlotShowsTheLastUserSlot) {
  Display d;
  model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  m.state = state_with_user({std::nullopt, std::nullopt, user_table("Third", "//8AAP9/AAA=")});
  ondril::rederive(d.ui.derived, m);
  d.host.values["osc1_table"] = 170;
  d.frame([&](const ui::Ui& u) { ondril::ondril_swells(d.host, u, d.ui, d.live, {{0, 0}, {200, 100}}, 0, st::ACCENT, true); });
  ASSERT_EQ(d.ui.thumbs.size(), 1u);
  EXPECT_EQ(d.ui.thumbs.begin()->first.rfind("Third:", 0), 0u);
}

// --- the filter curve ---

ondril::CurveFilters filters(bool on1, bool on2) {
  ondril::CurveFilters f;
  f[0].on = on1;
  f[1].on = on2;
  f[0].s.cutoff = 800;
  f[1].s.cutoff = 3000;
  return f;
}

TEST(OndrilFilterCurve, TheAxesAndTheGrid) {
  const Rect r{{100, 50}, {500, 250}};
  EXPECT_FLOAT_EQ(ondril::curve_x(r, 16), 100);
  EXPECT_NEAR(ondril::curve_x(r, 24000), 500, 1e-3);
  EXPECT_FLOAT_EQ(ondril::curve_y(r, -42), 246);
  EXPECT_FLOAT_EQ(ondril::curve_y(r, 24), 54);
  EXPECT_FLOAT_EQ(ondril::curve_y(r, 100), 54);
  EXPECT_FLOAT_EQ(ondril::curve_hz(0), 20);
  EXPECT_NEAR(ondril::curve_hz(120), 20000, 0.1);
  st::Shapes shapes;
  ondril::curve_layer(shapes, r, 0, filters(false, false));
  ASSERT_EQ(shapes.size(), 4u);
  // 1 kHz stands at left + 0.5654 of the width, on a pixel's centre.
  EXPECT_FLOAT_EQ(shapes[1].points[0].x, std::round(100 + 400 * std::log(1000.0f / 16) / std::log(1500.0f)) + 0.5f);
  EXPECT_FLOAT_EQ(shapes[1].points[0].x, 326.5f);
  EXPECT_EQ(shapes[1].color, st::LINE);
  EXPECT_EQ(shapes[3].color, st::at_alpha(st::TEXT_FAINT, 89));
  EXPECT_FLOAT_EQ(shapes[3].points[0].y, ondril::curve_y(r, 0));
}

TEST(OndrilFilterCurve, TheSelectedFilterIsLitAndTheOtherDrawnThin) {
  const Rect r{{0, 0}, {400, 200}};
  const ui::Color thin = st::at_alpha(st::LFO, 127);
  struct Case {
    bool on1, on2;
    uint32_t selected;
    size_t thin, lit;
  } cases[] = {{false, true, 0, 1, 0}, {true, true, 0, 1, 1}, {true, true, 1, 1, 1},
               {true, true, 7, 2, 0},  {true, false, 0, 0, 1}, {false, false, 0, 0, 0}};
  for (const Case& c : cases) {
    st::Shapes shapes;
    ondril::curve_layer(shapes, r, c.selected, filters(c.on1, c.on2));
    size_t thins = 0, lits = 0, fills = 0;
    for (const Shape& s : shapes) {
      thins += s.kind == K::Polyline && s.color == thin && s.width == 1.2f;
      lits += s.kind == K::Polyline && s.color == st::ACCENT && s.width == 1.8f;
      fills += s.kind == K::Mesh;
    }
    EXPECT_EQ(thins, c.thin) << c.on1 << c.on2 << c.selected;
    EXPECT_EQ(lits, c.lit) << c.on1 << c.on2 << c.selected;
    EXPECT_EQ(fills, c.lit);
  }
  // The curve follows the response at each point.
  st::Shapes shapes;
  ondril::curve_layer(shapes, r, 9, filters(false, true));
  const Shape& line = shapes.back();
  ASSERT_EQ(line.points.size(), 121u);
  dsp::ondril::filter::Settings s;
  s.cutoff = 3000;
  EXPECT_FLOAT_EQ(line.points[60].y, ondril::curve_y(r, dsp::ondril::filter::response_db(s, 48000, ondril::curve_hz(60))));
  EXPECT_FLOAT_EQ(line.points[60].x, ondril::curve_x(r, ondril::curve_hz(60)));
}

TEST(OndrilFilterCurve, BothOffShowsTheTextAndAMovedSettingTheLiveCurve) {
  const Rect r{{20, 20}, {420, 180}};
  const ui::Color live_line = st::at_alpha(st::HIGHLIGHT, 229);
  struct Case {
    bool on;
    float lfo;
    size_t live_curves;
    bool text;
  } cases[] = {{true, 0.0f, 0, false}, {true, 0.5f, 1, false}, {false, 0.5f, 0, true}};
  for (const Case& c : cases) {
    Display d;
    d.host.values["filter1_on"] = c.on ? 1 : 0;
    d.host.values["filter1_cutoff"] = 1000;
    d.route(5, "filter1_cutoff", 0.5);
    d.live.vals[5] = c.lfo;
    d.frame([&](const ui::Ui& u) { ondril::ondril_filter_curve(d.host, u, d.ui, d.live, r, 0, 0); });
    EXPECT_EQ(d.polylines(1.2f, live_line), c.live_curves) << c.on << c.lfo;
    EXPECT_EQ(d.rig.text_shape("Both filters off: straight to the amp") != nullptr, c.text);
    for (const char* t : {"100", "1k", "10k"}) EXPECT_NE(d.rig.text_shape(t), nullptr) << t;
  }
  // The live curve is not cached: a second frame re-uses the layer and draws it again.
  Display d;
  d.host.values["filter2_on"] = 1;
  d.route(6, "filter2_res", 0.5);
  d.live.vals[6] = 0.4f;
  auto draw = [&](const ui::Ui& u) { ondril::ondril_filter_curve(d.host, u, d.ui, d.live, r, 1, 3); };
  d.frame(draw);
  d.frame(draw);
  EXPECT_EQ(d.ui.layers.built, 1u);
  EXPECT_EQ(d.ui.layers.reused, 1u);
  EXPECT_EQ(d.polylines(1.2f, live_line), 1u);
}

}  // namespace
