// The wavetable synth panel's entry in headless frames with a host that records what the panel
// sends, asks and shows: the state print and when the state is parsed again, the header's
// geometry at a wide and a compact size, the voice dots and level meters from the tap, the
// preset steps, the favourites and audition answers, entering and leaving the browser, the
// dragged-source overlay on its layer, the drag ends, and the frame-time statistics.
#include "panels/ondril/ondril.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dsp/ondril/generated.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/ondril/recipes.h"
#include "engine/util/siphash.h"
#include "panels/host/test_host.h"
#include "panels/ondril/panel.h"
#include "panels/fx/panel_list.h"
#include "tests/panels/ondril/ondril_host.h"
#include "tests/panels/ondril/temp_settings.h"
#include "tests/panels/panel_rig.h"

namespace {

namespace st = ondril::style;
using nlohmann::json;
using ui::Rect;
using ui::Shape;
using ui::Vec2;
using K = Shape::Kind;

using testing_ondril::Host;

// One open panel: its host, state, peaks and model, drawn into a recording frame of `size`.
struct Panel {
  testing_ondril::TempSettings settings;  // the browser reads the user presets there
  Host host;
  ondril::OndrilUi ui;
  std::array<float, 2> peaks{};
  model::Plugin model{.instance_id = "plugin", .device_id = "ondril"};
  Vec2 size;
  testing_host::Rig rig;
  std::map<std::string, Rect> exposed;

  explicit Panel(Vec2 s = {1300, 760}) : size(s), rig(s) { rig.record = true; }

  void frame(std::optional<Vec2> pointer = std::nullopt, bool down = false) {
    rig.frame(pointer, down, [&](const ui::Ui& base) {
      ui::Ui u = base;
      exposed.clear();
      u.set_exposer([](void* to, std::string_view n, Rect r) { (*static_cast<std::map<std::string, Rect>*>(to))[std::string(n)] = r; },
                    &exposed);
      ondril::ondril_panel(host, u, {{0, 0}, size}, "plugin", model, std::span<float, 2>(peaks), ui);
    });
  }
  // Hover, press and release at the centre of an exposed control (found on a first frame),
  // after a third of a second away from it so that two clicks never make a double click.
  void click(const std::string& id) {
    for (int i = 0; i < 20; ++i) frame();
    ASSERT_TRUE(exposed.count(id)) << id;
    const Vec2 c = exposed.at(id).centre();
    frame(c, false);
    frame(c, true);
    frame(c, false);
  }
  void state(const std::string& text) { model.state = text; }
  bool has_text(std::string_view t) const { return rig.text_shape(t) != nullptr; }
};

std::string preset_state(std::string_view name) { return json{{"preset", name}}.dump(); }

// --- the state print ---

// The print written out as the bytes it hashes: the length, then each piece length-prefixed.
uint64_t reference_print(const std::string& text) {
  std::string bytes;
  auto u64 = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const size_t k = std::min<size_t>(text.size(), 512);
  u64(text.size());
  u64(k);
  bytes += text.substr(0, k);
  u64(k);
  bytes += text.substr(text.size() - k);
  return util::siphash13(bytes);
}

TEST(OndrilPanelPrint, CoversTheLengthAndBothEndsOfTheText) {
  const std::string long_text(2000, 'a');
  EXPECT_EQ(ondril::state_print(long_text), reference_print(long_text));
  EXPECT_EQ(ondril::state_print("{}"), reference_print("{}"));
  EXPECT_EQ(ondril::state_print(std::nullopt), util::siphash13(""));
  EXPECT_NE(ondril::state_print(std::string()), ondril::state_print(std::nullopt));

  struct Case {
    size_t length, changed;
    bool same;
  } cases[] = {{2000, 1000, true}, {2000, 511, false},  {2000, 1488, false}, {2000, 0, false},
               {2000, 1999, false}, {1024, 511, false}, {1024, 512, false},  {700, 350, false}};
  for (const Case& c : cases) {
    std::string t(c.length, 'a');
    const uint64_t before = ondril::state_print(t);
    t[c.changed] = 'b';
    EXPECT_EQ(ondril::state_print(t) == before, c.same) << c.length << " " << c.changed;
  }
  EXPECT_NE(ondril::state_print(std::string(2001, 'a')), ondril::state_print(std::string(2000, 'a')));
}

TEST(OndrilPanelPrint, TheStateIsParsedAgainOnlyForANewPrintOrInstance) {
  Panel p;
  // A 2000-byte state naming a preset; byte 1000 lies inside the name.
  std::string text = preset_state("P" + std::string(1986, 'x'));
  ASSERT_EQ(text.size(), 2000u);
  p.state(text);
  p.frame();
  const std::string parsed = p.ui.derived.preset;
  ASSERT_EQ(parsed.size(), 1987u);
  text[1000] = 'y';
  p.state(text);
  p.frame();
  EXPECT_EQ(p.ui.derived.preset, parsed);  // the earlier parse is kept
  p.model.instance_id = "other";
  p.frame();
  EXPECT_EQ(p.ui.derived.id, "other");
  EXPECT_EQ(p.ui.derived.preset[1000 - 11], 'y');  // "{"preset":"" is 11 bytes
  // A change near either end, or of the length, parses again.
  p.state(preset_state("Q" + std::string(1986, 'x')));
  p.frame();
  EXPECT_EQ(p.ui.derived.preset[0], 'Q');
  p.state(preset_state("Q" + std::string(1985, 'x')));
  p.frame();
  EXPECT_EQ(p.ui.derived.preset.size(), 1986u);
  // No state, or one that does not parse: "Init" and empty user slots.
  p.model.state.reset();
  p.frame();
  EXPECT_EQ(p.ui.derived.preset, "Init");
  p.state("{not json");
  p.frame();
  EXPECT_EQ(p.ui.derived.preset, "Init");
  for (const auto& u : p.ui.derived.user) EXPECT_FALSE(u.has_value());
}

TEST(OndrilPanelTables, SlotNamesComeFromTheFactoryListsAndTheUserSlots) {
  ondril::OndrilUi ui;
  EXPECT_EQ(ondril::table_name(ui, 0), dsp::ondril::tables::DEFS[0].name);
  EXPECT_EQ(ondril::table_name(ui, 51), dsp::ondril::tables::DEFS[51].name);
  EXPECT_EQ(ondril::table_name(ui, 52), dsp::ondril::recipes::RECIPES[0].name);
  EXPECT_EQ(ondril::table_name(ui, 159), dsp::ondril::recipes::RECIPES[107].name);
  ui.derived.user[0] = dsp::ondril::recipes::UserTable{.name = "Mine"};
  EXPECT_EQ(ondril::table_name(ui, 160), "Mine");
  EXPECT_EQ(ondril::table_name(ui, 161), "User 2");
  EXPECT_EQ(ondril::table_name(ui, 162), "User 3");
  EXPECT_EQ(ondril::table_name(ui, 170), "User 3");
}

// --- the header ---

const Shape* find_rect_filled(const std::vector<Shape>& shapes, Rect r, ui::Color c) {
  for (const Shape& s : shapes)
    if (s.kind == K::RectFilled && s.color == c && std::abs(s.points[0].x - r.min.x) < 1e-3f &&
        std::abs(s.points[0].y - r.min.y) < 1e-3f && std::abs(s.points[1].x - r.max.x) < 1e-3f &&
        std::abs(s.points[1].y - r.max.y) < 1e-3f)
      return &s;
  return nullptr;
}

bool has_line(const std::vector<Shape>& shapes, Vec2 a, Vec2 b, ui::Color c, float width) {
  for (const Shape& s : shapes)
    if (s.kind == K::Line && s.color == c && s.width == width && s.points[0] == a && s.points[1] == b) return true;
  return false;
}

void expect_rect(const Rect& r, float x0, float y0, float x1, float y1) {
  EXPECT_FLOAT_EQ(r.min.x, x0);
  EXPECT_FLOAT_EQ(r.min.y, y0);
  EXPECT_FLOAT_EQ(r.max.x, x1);
  EXPECT_FLOAT_EQ(r.max.y, y1);
}

TEST(OndrilPanelHeader, AWidePanelShowsTheWordmarkReadoutsModeAndTabs) {
  Panel p({1300, 760});
  p.frame();
  const ondril::HeaderGeom g = ondril::header_geom({{0, 0}, {1300, 760}});
  EXPECT_FALSE(g.compact);
  EXPECT_TRUE(g.wide);
  EXPECT_EQ(g.m, 10);
  EXPECT_EQ(g.ht, 10);
  EXPECT_EQ(g.hb, 46);
  EXPECT_EQ(ondril::separator_y(g), 52.5f);
  EXPECT_TRUE(has_line(p.rig.rec.shapes(), {10, 52.5f}, {1290, 52.5f}, st::LINE, 1));
  // The SYNTH page fills the body: its first card starts at the body's top left corner.
  EXPECT_NE(find_rect_filled(p.rig.rec.shapes(), {{10, 58}, {10 + (1280 - 172.8f - 30) / 3, 58 + 304}}, st::PANEL),
            nullptr);
  for (const char* t : {"ONDRIL", "CPU", "VOICES", "0.0%", "Poly", "Mono", "Legato", "SYNTH", "MOD", "FX", "PRESETS"})
    EXPECT_TRUE(p.has_text(t)) << t;
  EXPECT_FLOAT_EQ(p.exposed.at("mode").width(), 168);
  const float tabs = p.exposed.at("ondril_views.3").max.x - p.exposed.at("ondril_views.0").min.x;
  EXPECT_LE(tabs, 320.0f);
  EXPECT_GE(tabs, 230.0f);
  // The name box sits 56 points past the steps' left edge and shows "Init" without a state.
  EXPECT_FLOAT_EQ(p.exposed.at("ondril_preset").min.x, p.exposed.at("ondril_step.0").min.x + 56);
  EXPECT_TRUE(p.has_text("Init"));
  EXPECT_FALSE(p.exposed.count("ondril_views_c.0"));
}

TEST(OndrilPanelHeader, ACompactPanelHasItsOwnTabsAndNoModeOrReadouts) {
  Panel p({1000, 420});
  p.frame();
  const ondril::HeaderGeom g = ondril::header_geom({{0, 0}, {1000, 420}});
  EXPECT_TRUE(g.compact);
  EXPECT_EQ(g.m, 6);
  EXPECT_EQ(g.hh, 30);
  EXPECT_EQ(g.cy, 21);
  expect_rect(p.exposed.at("ondril_step.0"), 36, 9, 60, 33);
  expect_rect(p.exposed.at("ondril_step.1"), 63, 9, 87, 33);
  expect_rect(p.exposed.at("ondril_preset"), 92, 8, 352, 34);
  for (int i = 0; i < 3; ++i)
    expect_rect(p.exposed.at("ondril_views_c." + std::to_string(i)), 780 + 52.0f * float(i), 9,
                832 + 52.0f * float(i), 33);
  EXPECT_FALSE(p.exposed.count("mode"));
  EXPECT_FALSE(p.exposed.count("ondril_views.0"));
  EXPECT_FALSE(p.has_text("CPU"));
  EXPECT_FALSE(p.has_text("VOICES"));
  EXPECT_FALSE(p.has_text("ONDRIL"));
  EXPECT_TRUE(has_line(p.rig.rec.shapes(), {6, 39.5f}, {994, 39.5f}, st::LINE, 1));
  // The body from (6, 43) to (994, 414) holds the compact page: its first card in the top left
  // corner, the macro row along the bottom.
  const ondril::compact::CardGeom cards = ondril::compact::card_geom({{6, 43}, {994, 414}});
  EXPECT_NE(find_rect_filled(p.rig.rec.shapes(), cards.osc[0], st::PANEL), nullptr);
  EXPECT_NE(find_rect_filled(p.rig.rec.shapes(), cards.macros, st::PANEL), nullptr);
  EXPECT_FLOAT_EQ(cards.osc[0].min.x, 6);
  EXPECT_FLOAT_EQ(cards.osc[0].min.y, 43);
  EXPECT_FLOAT_EQ(cards.macros.max.y, 414);
  // The compact tabs are left out while the browser is open.
  p.click("ondril_preset");
  EXPECT_EQ(p.ui.view, ondril::kViewPresets);
  p.frame();
  EXPECT_FALSE(p.exposed.count("ondril_views_c.0"));
  EXPECT_TRUE(p.exposed.count("ondril_ccat"));  // the browser's compact category drop-down
}

TEST(OndrilPanelHeader, VoiceDotsFollowTheVoicesRowAndTheSoundingCount) {
  struct Case {
    double voices;
    float sounding;
    size_t dots, lit;
  } cases[] = {{0.5, 0, 1, 0}, {32, 3, 16, 3}, {8.9, 20, 8, 8}, {std::nan(""), 0, 1, 0}};
  for (const Case& c : cases) {
    Panel p;
    p.host.values["voices"] = c.voices;
    p.host.the_tap = dsp::tap::FxTap::make(1, 1024);
    p.host.the_tap->store(dsp::ondril::synth::meter::kSounding, c.sounding);
    p.frame();
    const float cy = ondril::header_geom({{0, 0}, p.size}).cy;
    size_t dots = 0, lit = 0;
    for (const Shape& s : p.rig.shapes_of(K::CircleFilled))
      if (s.radius == 2 && s.points[0].y == cy && (s.color == st::HIGHLIGHT || s.color == st::LINE_HOT)) {
        ++dots;
        lit += s.color == st::HIGHLIGHT;
      }
    EXPECT_EQ(dots, c.dots) << c.voices;
    EXPECT_EQ(lit, c.lit) << c.voices;
  }
}

TEST(OndrilPanelHeader, LevelMetersFillFromMinus48ToZeroDecibels) {
  EXPECT_NEAR(ondril::meter_fill(0.1403f), 29.65f, 0.01f);
  EXPECT_EQ(ondril::meter_fill(0), 0);
  EXPECT_EQ(ondril::meter_fill(std::pow(10.0f, -48.0f / 20.0f) * 0.99f), 0);
  EXPECT_EQ(ondril::meter_fill(1), 46);
  EXPECT_EQ(ondril::meter_fill(2), 46);
  EXPECT_EQ(ondril::meter_fill(std::nanf("")), 0);

  Panel p;
  p.host.the_tap = dsp::tap::FxTap::make(1, 1024);
  namespace meter = dsp::ondril::synth::meter;
  p.host.the_tap->store(meter::kPeakLeft, 0.1403f);
  p.host.the_tap->store(meter::kPeakRight, 0.6f);
  p.frame();
  const ondril::HeaderGeom g = ondril::header_geom({{0, 0}, p.size});
  const float x0 = g.R - 46;
  const auto& shapes = p.rig.rec.shapes();
  EXPECT_NE(find_rect_filled(shapes, {{x0, g.cy - 9}, {g.R, g.cy - 2}}, st::WELL), nullptr);
  EXPECT_NE(find_rect_filled(shapes, {{x0, g.cy + 1}, {g.R, g.cy + 8}}, st::WELL), nullptr);
  EXPECT_NE(find_rect_filled(shapes, {{x0, g.cy - 9}, {x0 + ondril::meter_fill(0.1403f), g.cy - 2}}, st::ACCENT),
            nullptr);
  EXPECT_NE(find_rect_filled(shapes, {{x0, g.cy + 1}, {x0 + ondril::meter_fill(0.6f), g.cy + 8}}, st::HIGHLIGHT),
            nullptr);
  // The panel took the peaks; the next frame shows them fallen by 0.9.
  EXPECT_EQ(p.host.the_tap->load(meter::kPeakLeft), 0.0f);
  EXPECT_FLOAT_EQ(p.peaks[0], 0.1403f);
  p.host.the_tap->store(meter::kPeakRight, 0.95f);
  p.frame();
  EXPECT_FLOAT_EQ(p.peaks[0], 0.1403f * 0.9f);
  EXPECT_FLOAT_EQ(p.peaks[1], 0.95f);
  EXPECT_NE(find_rect_filled(p.rig.rec.shapes(), {{x0, g.cy + 1}, {x0 + ondril::meter_fill(0.95f), g.cy + 8}},
                             palette::kOndrilMeterHot),
            nullptr);
  // Without a tap they fall by 0.85 a frame, and the macros come from the parameters.
  p.host.the_tap.reset();
  p.frame();
  EXPECT_FLOAT_EQ(p.peaks[1], 0.95f * 0.85f);
}

TEST(OndrilPanelHeader, TheTapGivesVoicesLoadAndSourcesOrTheMacrosWithoutIt) {
  namespace meter = dsp::ondril::synth::meter;
  auto tap = dsp::tap::FxTap::make(1, 1024);
  tap->store(meter::kSounding, 5);
  tap->store(meter::kLoad, 0.25f);
  for (int s = 0; s < 23; ++s) tap->store(meter::kFirstSource + s, 0.01f * float(s));
  std::array<float, 2> peaks{0.5f, 0.2f};
  const std::array<float, 4> macros{0.1f, 0.2f, 0.3f, 0.4f};
  ondril::Live live;
  ondril::read_tap(tap.get(), peaks, macros, live);
  EXPECT_EQ(live.voices, 5);
  EXPECT_EQ(live.cpu, 0.25f);
  for (int s = 0; s < 23; ++s) EXPECT_FLOAT_EQ(live.vals[size_t(s)], 0.01f * float(s));
  EXPECT_FLOAT_EQ(peaks[0], 0.45f);
  ondril::read_tap(nullptr, peaks, macros, live);
  EXPECT_EQ(live.voices, 0);
  EXPECT_EQ(live.cpu, 0);
  for (size_t s = 0; s < 23; ++s) EXPECT_EQ(live.vals[s], s >= 15 && s <= 18 ? macros[s - 15] : 0.0f) << s;
  EXPECT_FLOAT_EQ(peaks[0], 0.45f * 0.85f);

  // Through the frame: the CPU readout and the 50 ms steps of the live time.
  Panel p;
  p.host.the_tap = tap;
  p.host.time = 1.234;
  p.frame();
  EXPECT_TRUE(p.has_text("25.0%"));
}

// --- preset steps ---

TEST(OndrilPanelSteps, StepsWrapThroughTheFactoryListAndStartAtItsFirst) {
  const auto all = dsp::ondril::presets::all();
  ASSERT_GT(all.size(), 2u);
  struct Case {
    std::string current;
    const char* button;
    std::string_view sent;
  } cases[] = {{std::string(all[0].name), "ondril_step.0", all.back().name},
               {std::string(all[0].name), "ondril_step.1", all[1].name},
               {std::string(all.back().name), "ondril_step.1", all[0].name},
               {"My Own Sound", "ondril_step.0", all[0].name},
               {"My Own Sound", "ondril_step.1", all[0].name}};
  for (const Case& c : cases) {
    Panel p;
    p.state(preset_state(c.current));
    p.click(c.button);
    ASSERT_EQ(p.host.commands.size(), 1u) << c.current << " " << c.button;
    EXPECT_EQ(p.host.commands[0].name, "synth_patch");
    EXPECT_EQ(p.host.commands[0].args, (json{{"track", "plugin"}, {"preset", c.sent}}));
  }
  // The info area: a factory preset's category in capitals, a user preset's mark.
  Panel f;
  f.state(preset_state(all[0].name));
  f.frame();
  std::string caps(all[0].category);
  for (char& ch : caps) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(f.has_text(caps)) << caps;
  Panel u;
  u.state(preset_state("My Own Sound"));
  u.frame();
  EXPECT_TRUE(u.has_text("YOUR PRESET"));
}

TEST(OndrilPanelSteps, AnEmptyFactoryListMakesTheStepsDoNothing) {
  const dsp::ondril::presets::testing::Library none;
  dsp::ondril::presets::testing::use_library(&none);
  Panel p;
  p.click("ondril_step.0");
  p.click("ondril_step.1");
  dsp::ondril::presets::testing::use_library(nullptr);
  EXPECT_TRUE(p.host.commands.empty());
}

// --- answers ---

TEST(OndrilPanelReplies, FavouritesAndAuditionAnswersAreTaken) {
  Panel p;
  p.ui.browser.filter_key = ondril::browser::FilterKey{};
  p.host.replies["ondril_favs"] = host::Outcome::ok(
      json{{"items", json::array({json{{"id", "preset:ondril:"}}, json{{"id", "preset:ondril:Warm Pad"}},
                                  json{{"id", "preset:zorvik:X"}}, 3, json{{"id", "preset:ondril"}}})}});
  p.frame();
  EXPECT_EQ(p.ui.browser.favs, (std::vector<std::string>{"", "Warm Pad"}));
  EXPECT_FALSE(p.ui.browser.filter_key);
  EXPECT_FALSE(p.host.replies.count("ondril_favs"));

  p.ui.browser.filter_key = ondril::browser::FilterKey{};
  p.host.replies["ondril_favs"] = host::Outcome::fail("no preferences");
  p.frame();
  EXPECT_EQ(p.ui.browser.favs.size(), 2u);
  EXPECT_TRUE(p.ui.browser.filter_key);
  EXPECT_TRUE(p.host.statuses.empty());

  for (const json& shape : {json::array(), json{{"items", 3}}, json(nullptr), json{{"other", json::array()}}}) {
    p.ui.browser.favs = {"A"};
    p.host.replies["ondril_favs"] = host::Outcome::ok(shape);
    p.frame();
    EXPECT_TRUE(p.ui.browser.favs.empty()) << shape.dump();
  }

  // A refused audition: on the status line as an error; nothing pends and nothing plays, so
  // leaving the browser owes no stop.
  p.ui.browser.audition_pending = p.ui.browser.previewing = true;
  p.ui.view = ondril::kViewPresets;
  p.host.replies["ondril_audition"] = host::Outcome::fail("That lives in Kestrune");
  p.frame();
  ASSERT_EQ(p.host.statuses.size(), 1u);
  EXPECT_EQ(p.host.statuses[0], (std::pair<std::string, bool>{"That lives in Kestrune", true}));
  EXPECT_FALSE(p.ui.browser.audition_pending);
  EXPECT_FALSE(p.ui.browser.previewing);
  p.click("ondril_preset");
  EXPECT_EQ(p.ui.view, ondril::kViewSynth);
  EXPECT_EQ(p.host.count("sound_preview_stop"), 0u);

  // An answered audition keeps the preview playing.
  p.ui.browser.audition_pending = p.ui.browser.previewing = true;
  p.host.replies["ondril_audition"] = host::Outcome::ok(json::object());
  p.frame();
  EXPECT_FALSE(p.ui.browser.audition_pending);
  EXPECT_TRUE(p.ui.browser.previewing);
}

// --- the browser's entry and exit ---

TEST(OndrilPanelBrowser, PresetsReturnsToThePageItWasOpenedFromAndStopsThePreview) {
  Panel p;
  p.ui.view = ondril::kViewMod;
  p.ui.picker = 1;
  p.click("ondril_preset");
  EXPECT_EQ(p.ui.view, ondril::kViewPresets);
  EXPECT_EQ(p.ui.back_view, ondril::kViewMod);
  EXPECT_FALSE(p.ui.picker);
  p.ui.browser.previewing = true;
  p.ui.browser.browser_ready = true;
  p.click("ondril_views.3");
  EXPECT_EQ(p.ui.view, ondril::kViewMod);
  EXPECT_FALSE(p.ui.browser.browser_ready);
  EXPECT_FALSE(p.ui.browser.previewing);
  ASSERT_EQ(p.host.count("sound_preview_stop"), 1u);
  EXPECT_EQ(p.host.commands.back().args, json::object());

  // The PRESETS tab opens it as well; another tab closes it first, then shows its page.
  p.click("ondril_views.3");
  EXPECT_EQ(p.ui.view, ondril::kViewPresets);
  p.ui.browser.previewing = true;
  p.click("ondril_views.2");
  EXPECT_EQ(p.ui.view, ondril::kViewFx);
  EXPECT_EQ(p.host.count("sound_preview_stop"), 2u);
  // Without a preview nothing is sent; a browser opened from the browser returns to SYNTH.
  p.click("ondril_views.3");
  p.click("ondril_views.3");
  EXPECT_EQ(p.ui.view, ondril::kViewFx);
  EXPECT_EQ(p.host.count("sound_preview_stop"), 2u);
  ondril::OndrilUi ui;
  ui.view = ui.back_view = ondril::kViewPresets;
  ondril::ondril_close_browser(p.host, ui);
  EXPECT_EQ(ui.view, ondril::kViewSynth);
}

TEST(OndrilPanelBrowser, TheStarAsksForFavouritesOnceAndTogglesThePreset) {
  Panel p;
  p.state(preset_state("Warm Pad"));
  p.frame();
  const Vec2 star = p.exposed.at("ondril_fav").centre();
  p.frame(star);
  p.frame(star);
  ASSERT_EQ(p.host.requests.size(), 1u);
  EXPECT_EQ(p.host.requests[0].key, "ondril_favs");
  EXPECT_EQ(p.host.requests[0].name, "sound_list");
  EXPECT_EQ(p.host.requests[0].args, (json{{"favorites", true}, {"kind", "preset"}, {"limit", 2000}}));
  p.click("ondril_fav");
  ASSERT_EQ(p.host.commands.size(), 1u);
  EXPECT_EQ(p.host.commands[0].name, "sound_favorite");
  EXPECT_EQ(p.host.commands[0].args, (json{{"id", "preset:ondril:Warm Pad"}, {"on", true}}));
  EXPECT_EQ(p.ui.browser.favs, std::vector<std::string>{"Warm Pad"});
  p.frame();
  size_t filled = 0;
  for (const Shape& s : p.rig.shapes_of(K::Mesh)) filled += !s.colors.empty() && s.colors[0] == st::MACRO;
  EXPECT_EQ(filled, 1u);
  p.click("ondril_fav");
  EXPECT_EQ(p.host.commands.back().args, (json{{"id", "preset:ondril:Warm Pad"}, {"on", false}}));
  EXPECT_TRUE(p.ui.browser.favs.empty());
  EXPECT_EQ(p.host.requests.size(), 1u);
}

TEST(OndrilPanelHeader, TheModeChoiceSetsTheModeRow) {
  Panel p;
  p.click("mode.2");
  ASSERT_EQ(p.host.events.size(), 3u);
  EXPECT_EQ(p.host.events[1], (host::TestHost::Event{host::TestHost::Event::Value, "mode", 2.0}));
  p.click("ondril_views.1");
  EXPECT_EQ(p.ui.view, ondril::kViewMod);
}

// --- the dragged source ---

TEST(OndrilPanelDrag, ASourceDragDrawsItsOverlayOnTheTopLayerUntilRelease) {
  Panel p;
  p.ui.src_drag = ondril::SrcDrag{5, {100, 200}};  // lfo1
  p.frame(Vec2{300, 250}, true);
  const auto& top = p.rig.rec.layer(ondril::kDragLayer);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].kind, K::Line);
  EXPECT_EQ(top[0].points[0], (Vec2{100, 200}));
  EXPECT_EQ(top[0].points[1], (Vec2{300, 250}));
  EXPECT_EQ(top[0].width, 1.5f);
  EXPECT_EQ(top[0].color, st::at_alpha(st::LFO, 204));
  EXPECT_EQ(top[1].kind, K::CircleFilled);
  EXPECT_EQ(top[1].radius, 9);
  EXPECT_EQ(top[1].color, st::at_alpha(st::LFO, 45));
  EXPECT_EQ(top[2].text, "LFO 1");
  EXPECT_EQ(top[2].color, st::LFO);
  EXPECT_EQ(top[2].points[0].x, 312);
  EXPECT_EQ(top[2].size, 8.8f);
  EXPECT_EQ(top[2].spacing, 1.0f);
  EXPECT_TRUE(p.ui.src_drag);
  p.frame(Vec2{300, 250}, false);  // released: drawn a last time, then ended
  EXPECT_EQ(p.rig.rec.layer(ondril::kDragLayer).size(), 3u);
  EXPECT_FALSE(p.ui.src_drag);
  p.frame(Vec2{300, 250}, false);
  EXPECT_TRUE(p.rig.rec.layer(ondril::kDragLayer).empty());

  // A drag that has no start point yet draws nothing and is kept.
  p.ui.src_drag = ondril::SrcDrag{15, {0, 0}};
  p.frame(Vec2{300, 250}, false);
  EXPECT_TRUE(p.rig.rec.layer(ondril::kDragLayer).empty());
  EXPECT_TRUE(p.ui.src_drag);

  // A rack card drag lasts while a button is down.
  p.ui.rack_drag = 3;
  p.frame(Vec2{300, 250}, true);
  EXPECT_TRUE(p.ui.rack_drag);
  p.frame(Vec2{300, 250}, true);
  EXPECT_TRUE(p.ui.rack_drag);
  p.frame(Vec2{300, 250}, false);
  EXPECT_FALSE(p.ui.rack_drag);
}

TEST(OndrilPanelDrag, SourceLabelsAreShortNames) {
  const struct {
    uint32_t source;
    std::string_view text;
  } cases[] = {{0, "none"}, {1, "AMP ENV"}, {3, "ENV 3"}, {8, "LFO 4"}, {13, "BEND"}, {18, "MACRO 4"},
               {22, "SLIDE"}, {23, "note_slide"}, {900, "note_slide"}};
  for (const auto& c : cases) EXPECT_EQ(ondril::src_short(c.source), c.text) << c.source;
}

// --- timing ---

TEST(OndrilPanelTiming, EveryTwoHundredFortyFramesPrintOneLineWhileTheVariableIsSet) {
  ::setenv("KESTRUNE_ONDRIL_TIMING", "", 1);
  Panel p({1000, 420});
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 480; ++i) p.frame();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KESTRUNE_ONDRIL_TIMING");
  const std::regex line(
      R"(ondril panel: 240 frames  mean \d+\.\d{3} ms  median \d+\.\d{3} ms  p95 \d+\.\d{3} ms  max \d+\.\d{3} ms  \(layers built \d+ reused \d+\)\n)");
  std::smatch m;
  std::string rest = out;
  int lines = 0;
  while (std::regex_search(rest, m, line) && m.position() == 0) {
    ++lines;
    rest = m.suffix();
  }
  EXPECT_EQ(lines, 2) << out;
  EXPECT_TRUE(rest.empty()) << out;
  EXPECT_TRUE(p.ui.timing.times.empty());

  // Unset: decided once, nothing recorded.
  Panel q;
  q.frame();
  q.frame();
  ASSERT_TRUE(q.ui.timing.enabled);
  EXPECT_FALSE(*q.ui.timing.enabled);
  EXPECT_TRUE(q.ui.timing.times.empty());
}

TEST(OndrilPanelTiming, TheLineSortsFiniteDurationsAndCountsTheLayers) {
  std::vector<float> times;
  for (int i = 240; i >= 1; --i) times.push_back(float(i));
  ondril::style::Layers layers;
  layers.built = 7;
  layers.reused = 1234;
  EXPECT_EQ(ondril::timing_line(times, layers),
            "ondril panel: 240 frames  mean 120.500 ms  median 121.000 ms  p95 229.000 ms  max 240.000 ms  "
            "(layers built 7 reused 1234)\n");
  // A clock that went backwards counts as 0; a duration that is not a number is not kept.
  ondril::PanelTiming t;
  t.enabled = true;
  t.record(true, layers, -3.0f);
  t.record(true, layers, std::nanf(""));
  t.record(true, layers, std::numeric_limits<float>::infinity());
  t.record(false, layers, 2.0f);
  EXPECT_EQ(t.times, std::vector<float>{0.0f});
  EXPECT_GE(t.times.capacity(), 240u);
}

// --- the editor's slot ---

TEST(OndrilPanelList, TheSynthsRowHasItsPanelInTheList) {
  EXPECT_TRUE(fx::has_panel("ondril"));
  bool found = false;
  fx::with_panel("ondril", [&]<size_t, class State>() { found = std::is_same_v<State, ondril::OndrilPanel>; });
  EXPECT_TRUE(found);
}

}  // namespace
