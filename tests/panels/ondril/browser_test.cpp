// The preset browser of the wavetable synth panel in headless frames with a host that records
// what the page sends: the model's rows, chips and counts over a small factory library and user
// presets saved into a temporary settings folder; the page's layout at a wide and a compact
// size; opening, the keys, typing, chips, rows and their stars, loading, the audition and the
// save area; and the factory counts of the shipped library.
#include "panels/ondril/browser_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/dsp/ondril/presets.h"
#include "engine/fx_presets/store.h"
#include "panels/ondril/ondril.h"
#include "tests/panels/ondril/browser_frames.h"
#include "tests/panels/ondril/temp_settings.h"

namespace {

namespace fs = std::filesystem;
namespace presets = dsp::ondril::presets;
using nlohmann::json;
using ondril::browser::Browser;
using ondril::browser::Cat;
using ui::Rect;
using ui::Vec2;

// A small factory library: two pads, a bass and a lead, "Twin" also a user preset's name.
constexpr std::string_view kText =
    "= Warm Pad | pad | A soft warm bed | warm, soft, wide | -3\n"
    "set: osc1_table=12\n"
    "= Glass Pad | pad | Bright and glassy | glass, warm, bright | -3\n"
    "= Deep Bass | bass | Round low end | deep, sub, warm | -3\n"
    "set: osc1_table=400\n"
    "= Twin | lead | Two saws | bright, wide | -3\n";

// The settings folder and the factory library of one test.
struct Library {
  testing_ondril::TempSettings dir;
  presets::testing::Library library;
  Library() {
    auto parsed = presets::parse_src(kText);
    EXPECT_TRUE(parsed) << parsed.error();
    if (parsed) library.presets = std::move(parsed).value();
    presets::testing::use_library(&library);
  }
  ~Library() { presets::testing::use_library(nullptr); }
  void user(const std::string& name, const std::string& category, const std::string& about,
            std::vector<std::string> tags = {}) {
    fx_presets::UserPreset u{.name = name, .type = "ondril", .category = category, .about = about, .tags = std::move(tags)};
    u.params["osc1_table"] = 5;
    ASSERT_TRUE(fx_presets::save(u));
  }
};

std::vector<std::string> shown_names(const Browser& b) {
  std::vector<std::string> out;
  for (size_t i : b.shown) out.push_back(b.entries[i].name + (b.entries[i].user ? "*" : ""));
  return out;
}

// --- the model ---

TEST(OndrilBrowserModel, EntriesHoldTheFactoryListThenTheUserPresets) {
  Library lib;
  lib.user("Mine", "", "my own", {"odd"});
  lib.user("Twin", "lead", "");
  Browser b;
  b.build();
  ASSERT_EQ(b.entries.size(), 6u);
  EXPECT_TRUE(b.browser_ready);
  const auto& warm = b.entries[0];
  EXPECT_EQ(warm.hay, "warm pad pad warm soft wide a soft warm bed");
  EXPECT_EQ(warm.tags, "warm soft wide");
  EXPECT_EQ(warm.table, 12);
  EXPECT_EQ(b.entries[1].table, 0);
  const auto& mine = b.entries[4];
  EXPECT_TRUE(mine.user);
  EXPECT_EQ(mine.name, "Mine");
  EXPECT_EQ(mine.category, "user");
  // The stored (empty) category, so the word user comes only from the appended word.
  EXPECT_EQ(mine.hay, "mine  odd my own user");
  EXPECT_EQ(mine.table, 5);
  EXPECT_EQ(b.entries[5].hay, "twin lead   user");
}

TEST(OndrilBrowserModel, WordsCategoriesAndCounts) {
  Library lib;
  lib.user("Mine", "", "my own");
  lib.user("Twin", "lead", "");
  Browser b;
  b.build();
  b.favs = {"Warm Pad", "Nowhere"};
  b.recents = {"Twin", "Deep Bass", "Gone", "Warm Pad"};
  struct Case {
    Cat cat;
    std::string query;
    std::vector<std::string> rows;
  } cases[] = {
      {{Cat::All}, "", {"Warm Pad", "Glass Pad", "Deep Bass", "Twin", "Mine*", "Twin*"}},
      {{Cat::All}, "   ", {"Warm Pad", "Glass Pad", "Deep Bass", "Twin", "Mine*", "Twin*"}},
      {{Cat::All}, "PAD wArM", {"Warm Pad", "Glass Pad"}},
      {{Cat::All}, "ass ee", {"Deep Bass"}},  // inside longer words
      {{Cat::All}, "user", {"Mine*", "Twin*"}},
      {{Cat::Fav}, "", {"Warm Pad"}},
      {{Cat::Recent}, "", {"Twin", "Deep Bass", "Warm Pad"}},  // recents order; the factory Twin
      {{Cat::Recent}, "pad", {"Warm Pad"}},
      {{Cat::User}, "", {"Mine*", "Twin*"}},
      {Cat::factory(5), "", {"Warm Pad", "Glass Pad"}},  // pad
      {Cat::factory(1), "", {"Twin"}},                   // lead: not the user's Twin
      {Cat::factory(40), "", {}},                        // counts as synthwave
  };
  for (const Case& c : cases) {
    b.cat = c.cat;
    b.query = c.query;
    b.refilter();
    EXPECT_EQ(shown_names(b), c.rows) << ondril::browser::debug_text(c.cat) << " '" << c.query << "'";
  }
  EXPECT_EQ(b.count({Cat::All}), 6u);
  EXPECT_EQ(b.count({Cat::Fav}), 2u);  // "Nowhere" counts, without a row
  EXPECT_EQ(b.count({Cat::Recent}), 4u);
  EXPECT_EQ(b.count({Cat::User}), 2u);
  EXPECT_EQ(b.count(Cat::factory(5)), 2u);
  EXPECT_EQ(b.count(Cat::factory(0)), 1u);
  EXPECT_EQ(b.count(Cat::factory(1)), 1u);
  EXPECT_EQ(ondril::browser::debug_text(Cat::factory(3)), "Factory(3)");
  EXPECT_EQ(ondril::browser::debug_text({Cat::Recent}), "Recent");
}

TEST(OndrilBrowserModel, ChipsCountTheShownTagsWithoutTheQuerysWords) {
  Library lib;
  Browser b;
  b.build();
  b.refilter();
  using Chips = std::vector<std::pair<std::string, size_t>>;
  EXPECT_EQ(b.chips, (Chips{{"warm", 3}, {"bright", 2}, {"wide", 2}, {"deep", 1}, {"glass", 1}, {"soft", 1}, {"sub", 1}}));
  b.query = "WARM pad";
  b.refilter();
  EXPECT_EQ(b.chips, (Chips{{"bright", 1}, {"glass", 1}, {"soft", 1}, {"wide", 1}}));
  // At most 14.
  lib.library.presets[0].tags.clear();
  static constexpr std::string_view kTwenty = "t10t11t12t13t14t15t16t17t18t19t20t21t22t23t24t25t26t27t28t29";
  for (size_t i = 0; i < 20; ++i) lib.library.presets[0].tags.push_back(kTwenty.substr(i * 3, 3));
  b.build();
  b.query.clear();
  b.refilter();
  EXPECT_EQ(b.chips.size(), 14u);
  EXPECT_EQ(b.chips[0], (std::pair<std::string, size_t>{"bright", 2}));
}

TEST(OndrilBrowserModel, UnchangedInputsFilterNothingAndTheSelectionSurvivesOnlyInRange) {
  Library lib;
  Browser b;
  b.build();
  b.refilter();
  const uint64_t n = b.refilters;
  b.refilter();
  b.refilter();
  EXPECT_EQ(b.refilters, n);
  b.sel = 3;
  b.favs.push_back("Twin");  // the favourite count is an input
  b.refilter();
  EXPECT_EQ(b.refilters, n + 1);
  EXPECT_EQ(b.sel, 3u);
  b.query = "pad";
  b.refilter();
  EXPECT_FALSE(b.sel);
  b.sel = 1;
  b.recents.push_back("Twin");  // so is the generation
  b.refilter();
  EXPECT_EQ(b.refilters, n + 3);
  EXPECT_EQ(b.sel, 1u);
  b.filter_key.reset();
  b.refilter();
  EXPECT_EQ(b.refilters, n + 4);
}

TEST(OndrilBrowserModel, TheShippedLibraryCountsEveryCategoryRun) {
  testing_ondril::TempSettings settings;
  Browser b;
  b.build();
  b.refilter();
  EXPECT_EQ(b.count({Cat::All}), 332u);
  EXPECT_EQ(b.shown.size(), 332u);
  const size_t runs[23] = {20, 14, 8, 12, 10, 14, 6, 6, 8, 8, 12, 22, 4, 6, 12, 24, 15, 15, 30, 15, 15, 32, 24};
  for (size_t i = 0; i < 23; ++i) EXPECT_EQ(b.count(Cat::factory(i)), runs[i]) << presets::CATEGORIES[i];
  EXPECT_EQ(b.count({Cat::User}), 0u);
}

// --- the page ---

// One open panel on its PRESETS page.
struct Page : testing_ondril::PanelFrames {
  explicit Page(Vec2 s = {1300, 760}) : PanelFrames(s) { ui.view = ondril::kViewPresets; }
  const ondril::browser::Browser& b() const { return ui.browser; }
};

TEST(OndrilBrowserPage, TheWideLayoutHasTheSidebarListAndDetailColumns) {
  Library lib;
  Page p({1300, 760});
  p.frame();
  p.frame();
  const ondril::BrowserGeom g = ondril::browser_geom({{10, 58}, {1290, 750}}, false);
  ASSERT_TRUE(g.sidebar && g.detail);
  EXPECT_FLOAT_EQ(g.list.width(), 734);
  EXPECT_FLOAT_EQ(g.list.min.x, 216);
  EXPECT_FLOAT_EQ(g.detail->min.x, 960);
  const Rect well = ondril::search_well(g.list);
  EXPECT_NEAR(well.width(), 308.28f, 1e-3f);
  EXPECT_FLOAT_EQ(ondril::sidebar_row_height(692 - 36), (656.0f - 30) / 27);
  EXPECT_NEAR(ondril::sidebar_row_height(656), 23.185f, 1e-3f);
  for (const char* id : {"ondril_auto", "ondril_bclose", "ondril_search", "ondril_cat.All", "ondril_cat.Factory(22)",
                         "ondril_save", "ondril_save_name", "ondril_tag.warm"})
    EXPECT_TRUE(p.exposed.count(id)) << id;
  EXPECT_NEAR(p.exposed.at("ondril_cat.Fav").height(), ondril::sidebar_row_height(656) - 2, 1e-3f);
  for (const char* t : {"LIBRARY", "PRESET", "CATEGORIES", "4 SHOWN", "All presets", "Favourites", "Yours", "Synthwave",
                        "AUDITION", "Done", "SAVE THIS SOUND"})
    EXPECT_TRUE(p.has_text(t)) << t;
  // Rows 44 apart.
  const float y0 = p.exposed.at("ondril_pre.Warm Pad").min.y, y1 = p.exposed.at("ondril_pre.Glass Pad").min.y;
  EXPECT_FLOAT_EQ(y1 - y0, 44);
  EXPECT_FLOAT_EQ(p.exposed.at("ondril_pre.Warm Pad").height(), 41);
}

TEST(OndrilBrowserPage, TheCompactLayoutHasTheDropDownAndNoChipsOrDetail) {
  Library lib;
  Page p({1000, 420});
  p.frame();
  p.frame();
  EXPECT_TRUE(p.exposed.count("ondril_ccat"));
  EXPECT_FALSE(p.exposed.count("ondril_tag.warm"));
  EXPECT_FALSE(p.exposed.count("ondril_dload"));
  EXPECT_FALSE(p.exposed.count("ondril_cat.All"));
  EXPECT_FLOAT_EQ(p.exposed.at("ondril_pre.Glass Pad").min.y - p.exposed.at("ondril_pre.Warm Pad").min.y, 38);
  // The drop-down picks a category: item 4 on is a factory category.
  EXPECT_FALSE(ondril::browser_geom({{0, 0}, {988, 371}}, true).sidebar);
  // A 1000-point panel that is not compact has no detail column either.
  EXPECT_FALSE(ondril::browser_geom({{10, 58}, {990, 750}}, false).detail);
}

TEST(OndrilBrowserPage, OpeningSelectsTheLoadedPresetAndScrollsItIntoView) {
  testing_ondril::TempSettings settings;
  const auto all = presets::all();
  ASSERT_GT(all.size(), 100u);
  Page p;
  p.load(std::string(all[100].name));
  p.frame();
  EXPECT_EQ(p.b().sel, 100u);
  p.frame();
  EXPECT_FLOAT_EQ(p.b().scroll, 100 * 44 - 120);
  EXPECT_TRUE(p.has_text("332 SHOWN"));
  EXPECT_TRUE(p.has_text("LOADED"));
  Page q;
  q.frame();
  EXPECT_FALSE(q.b().sel);
  EXPECT_EQ(q.b().scroll, 0);
}

TEST(OndrilBrowserPage, KeysMoveTheSelectionAndEnterLoadsWhileTheFieldHasTheKeyboard) {
  Library lib;
  Page p;
  p.settle();
  EXPECT_FALSE(p.b().sel);
  p.key(ImGuiKey_DownArrow);
  EXPECT_EQ(p.b().sel, 0u);
  p.key(ImGuiKey_DownArrow);
  p.key(ImGuiKey_DownArrow);
  p.key(ImGuiKey_DownArrow);
  EXPECT_EQ(p.b().sel, 3u);
  p.key(ImGuiKey_PageUp);
  EXPECT_EQ(p.b().sel, 0u);
  p.key(ImGuiKey_PageDown);
  EXPECT_EQ(p.b().sel, 3u);  // the last row
  p.key(ImGuiKey_UpArrow);
  EXPECT_EQ(p.b().sel, 2u);
  // The field took the keyboard on opening; Enter still loads the selected row.
  p.key(ImGuiKey_Enter);
  ASSERT_EQ(p.host.count("synth_patch"), 1u);
  EXPECT_EQ(p.host.commands.back().args, (json{{"track", "plugin"}, {"preset", "Deep Bass"}}));
  // Typing clears the selection and returns to the top.
  p.ui.browser.scroll = 30;
  p.type("pad");
  EXPECT_EQ(p.b().query, "pad");
  EXPECT_FALSE(p.b().sel);
  EXPECT_EQ(p.b().scroll, 0);
  EXPECT_EQ(p.b().shown.size(), 2u);
  // Escape closes the browser and leaves the query as it was.
  p.key(ImGuiKey_Escape);
  EXPECT_EQ(p.ui.view, ondril::kViewSynth);
  EXPECT_EQ(p.b().query, "pad");
  EXPECT_FALSE(p.b().browser_ready);
}

TEST(OndrilBrowserPage, AChipAddsItsTagToTheQuery) {
  EXPECT_EQ(ondril::with_tag("pad", "warm"), "pad warm");
  EXPECT_EQ(ondril::with_tag("", "warm"), "warm");
  EXPECT_EQ(ondril::with_tag("  ", "warm"), "  warm");
  Library lib;
  Page p;
  p.ui.browser.query = "pad";
  p.ui.browser.sel = 1;
  p.click("ondril_tag.soft");
  EXPECT_EQ(p.b().query, "pad soft");
  EXPECT_FALSE(p.b().sel);
  EXPECT_EQ(p.b().shown.size(), 1u);
}

// The star sits at its row's vertical middle, 16 points in: a click there (and a few points
// above or below it, within the star) stars the preset and leaves the row unselected, for rows
// at the top and further down the list.
TEST(OndrilBrowserPage, AClickOnTheStarAtItsRowsMiddleStarsThePreset) {
  Library lib;
  Page p;
  const auto click_at = [&](ui::Vec2 at) {
    p.settle();
    p.frame(at, false);
    p.frame(at, true);
    p.frame(at, false);
  };
  size_t starred = 0;
  for (const std::string name : {"Deep Bass", "Twin"}) {
    for (const float dy : {0.0f, -6.0f, 6.0f}) {
      p.settle();
      ASSERT_TRUE(p.exposed.count("ondril_pre." + name)) << name;
      const ui::Rect row = p.exposed.at("ondril_pre." + name);
      const auto sel = p.b().sel;
      click_at({row.min.x + 16, row.centre().y + dy});
      EXPECT_EQ(p.b().sel, sel) << name << " " << dy << ": the row is not selected";
      ASSERT_EQ(p.host.count("sound_favorite"), ++starred) << name << " " << dy;
      const bool on = std::find(p.b().favs.begin(), p.b().favs.end(), name) != p.b().favs.end();
      EXPECT_EQ(on, (starred % 2) == 1) << name << " " << dy;
    }
    if (std::find(p.b().favs.begin(), p.b().favs.end(), name) != p.b().favs.end()) {
      p.click("ondril_pstar." + name);  // back off for the next row
      ++starred;
    }
  }
}

TEST(OndrilBrowserPage, RowsSelectLoadAndStar) {
  Library lib;
  Page p;
  p.click("ondril_pre.Glass Pad");
  EXPECT_EQ(p.b().sel, 1u);
  EXPECT_TRUE(p.host.commands.empty());
  // The star toggles the favourite without selecting its row.
  p.click("ondril_pstar.Deep Bass");
  EXPECT_EQ(p.b().sel, 1u);
  EXPECT_EQ(p.b().favs, std::vector<std::string>{"Deep Bass"});
  ASSERT_EQ(p.host.count("sound_favorite"), 1u);
  EXPECT_EQ(p.host.commands.back().args, (json{{"id", "preset:ondril:Deep Bass"}, {"on", true}}));
  // A double click stops a running preview first, then loads.
  p.ui.browser.previewing = true;
  p.double_click("ondril_pre.Twin");
  EXPECT_EQ(p.b().sel, 3u);
  ASSERT_GE(p.host.commands.size(), 3u);
  const auto& c = p.host.commands;
  EXPECT_EQ(c[c.size() - 2].name, "sound_preview_stop");
  EXPECT_EQ(c[c.size() - 2].args, json::object());
  EXPECT_EQ(c.back().name, "synth_patch");
  EXPECT_EQ(c.back().args, (json{{"track", "plugin"}, {"preset", "Twin"}}));
  EXPECT_EQ(p.host.count("sound_preview_stop"), 1u);
  // The detail star and the category rows.
  p.click("ondril_dfav");
  EXPECT_EQ(p.b().favs, (std::vector<std::string>{"Deep Bass", "Twin"}));
  p.click("ondril_cat.Fav");
  EXPECT_EQ(p.b().cat, Cat{Cat::Fav});
  EXPECT_EQ(p.b().shown.size(), 2u);
  p.click("ondril_pstar.Twin");
  p.click("ondril_pstar.Deep Bass");
  p.frame();
  EXPECT_TRUE(p.has_text("No favourites yet: click the star on a preset."));
}

TEST(OndrilBrowserPage, TheAuditionGoesOutOnceAtTheEndOfTheFrame) {
  Library lib;
  Page p;
  p.click("ondril_pre.Warm Pad");
  p.host.time = 5;
  p.click("ondril_dplay");
  ASSERT_EQ(p.host.requests.size(), 2u);  // the favourites, then the audition
  EXPECT_EQ(p.host.requests[1].key, "ondril_audition");
  EXPECT_EQ(p.host.requests[1].name, "sound_preview");
  EXPECT_EQ(p.host.requests[1].args, (json{{"id", "preset:ondril:Warm Pad"}, {"level_db", -8}}));
  EXPECT_TRUE(p.b().audition_pending);
  EXPECT_TRUE(p.b().previewing);
  EXPECT_FALSE(p.b().pending_audition);
  // A second one waits for the first's answer, asking for frames meanwhile.
  p.click("ondril_dplay");
  EXPECT_EQ(p.host.requests.size(), 2u);
  EXPECT_TRUE(p.b().pending_audition);
  EXPECT_TRUE(p.repaint);
  p.host.replies["ondril_audition"] = host::Outcome::ok(json::object());
  p.frame();
  EXPECT_EQ(p.host.requests.size(), 3u);
  // Neither a click on a row nor the arrow keys start one, the latch on or off.
  p.host.replies["ondril_audition"] = host::Outcome::ok(json::object());
  p.frame();
  p.click("ondril_auto");
  EXPECT_TRUE(p.b().auto_off);
  p.click("ondril_pre.Twin");
  p.key(ImGuiKey_UpArrow);
  EXPECT_EQ(p.host.requests.size(), 3u);
  // Load from the detail pane.
  p.click("ondril_dload");
  EXPECT_EQ(p.host.commands.back().args, (json{{"track", "plugin"}, {"preset", "Deep Bass"}}));
}

TEST(OndrilBrowserPage, ASaveKeepsTheNameAndTheCategoryWhenItIsRefused) {
  Library lib;
  Page p;
  p.ui.save_name = "   ";
  p.click("ondril_save");
  EXPECT_EQ(p.host.count("synth_preset_save"), 0u);
  p.ui.save_name = "  Warm Pad ";
  p.host.answers["synth_preset_save"] = host::Outcome::fail("'Warm Pad' is a factory preset");
  p.click("ondril_save");
  ASSERT_EQ(p.host.count("synth_preset_save"), 1u);
  EXPECT_EQ(p.host.commands.back().args, (json{{"track", "plugin"}, {"name", "Warm Pad"}}));
  EXPECT_EQ(p.ui.save_name, "  Warm Pad ");
  EXPECT_EQ(p.b().cat, Cat{Cat::All});
  EXPECT_TRUE(p.b().browser_ready);
  p.host.answers["synth_preset_save"] = host::Outcome::ok(json{{"saved", true}});
  p.ui.save_name = " Mine ";
  p.click("ondril_save");
  EXPECT_EQ(p.host.commands.back().args, (json{{"track", "plugin"}, {"name", "Mine"}}));
  EXPECT_TRUE(p.ui.save_name.empty());
  EXPECT_EQ(p.b().cat, Cat{Cat::User});
  p.frame();
  EXPECT_TRUE(p.b().browser_ready);  // built again on the next frame
}

TEST(OndrilBrowserPage, AUserPresetNamedLikeAPathIsSavedInsideTheSettingsFolder) {
  Library lib;
  // The engine's save, as the command runs it, under a name that tries to climb out.
  fx_presets::UserPreset u{.name = "../evil", .type = "ondril"};
  const auto saved = fx_presets::save(u);
  ASSERT_TRUE(saved) << saved.error();
  const fs::path settings = fs::weakly_canonical(lib.dir.settings());
  const fs::path file = fs::weakly_canonical(*saved);
  EXPECT_EQ(file.string().rfind(settings.string() + "/", 0), 0u) << file;
  EXPECT_FALSE(fs::exists(lib.dir.tmp.path / "evil.json"));
  Page p;
  p.frame();
  EXPECT_TRUE(p.exposed.count("ondril_pre.../evil"));
}

TEST(OndrilBrowserPage, ATableSlotBeyondTheFactoryShowsTheLastThumbnail) {
  Library lib;
  Page p;
  p.click("ondril_pre.Deep Bass");  // osc1_table 161, a user slot
  p.frame();
  const std::string caption = "OSC 1  \u00B7  " + [] {
    std::string n(dsp::ondril::tables::names()[159]);
    for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
    return n;
  }();
  bool found = false;
  for (const std::string& t : p.rig.texts()) found |= t.rfind(caption, 0) == 0;
  EXPECT_TRUE(found) << caption;
}

}  // namespace
