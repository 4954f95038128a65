// The Zorvik preset browser in headless frames with a fake host and a settings folder of its
// own: the search words, favourites shared by a user and a factory preset of one name, the
// favourites entry without favourites, the save row's width rule, the grid's columns, the tag
// row's limits, scrolling and what resets it, the favourites file's reading and writing, and the
// commands the clicks send.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/dsp/zorvik/presets.h"
#include "engine/fx_presets/store.h"
#include "engine/util/utf8.h"
#include "panels/theme/palette.h"
#include "panels/zorvik/browser.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/zorvik/rows.h"
#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;
namespace presets = dsp::zorvik::presets;
using testing_host::FakeHost;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

fx_presets::UserPreset user(std::string name, std::string about = "", std::vector<std::string> tags = {}) {
  fx_presets::UserPreset u;
  u.name = std::move(name);
  u.type = "zorvik";
  u.about = std::move(about);
  u.tags = std::move(tags);
  u.params = {{"cutoff", 900.0}};
  return u;
}

// A browser over a settings folder of its own, drawn into a recording painter.
struct ZorvikBrowser : ::testing::Test {
  fs::path root;
  EnvGuard env;
  FakeHost host{zorvik_test::rows()};
  zorvik::ZorvikUi st;
  testing_host::Rig rig{{1400, 800}};
  ui::Rect body{{0, 0}, {1200, 600}};
  std::string loaded = "Init";
  float wheel = 0.0f;  // the smoothed scroll delta of the next frame, in points

  void SetUp() override {
    root = fs::temp_directory_path() /
           fmt::format("zorvik-browser-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    env.set("KESTRUNE_SETTINGS_DIR", (root / "settings").string());
    rig.record = true;
    st.browser_open = true;
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path favs_file() const { return root / "settings" / "presets" / "zorvik-favourites.txt"; }
  void save(const fx_presets::UserPreset& u) { ASSERT_TRUE(fx_presets::save(u).ok()); }

  void frame(std::optional<ui::Vec2> p = std::nullopt, bool down = false) {
    rig.frame(p, down, [&](const ui::Ui& u) {
      ui::Input in = u.input();
      in.smooth_scroll.y = wheel;
      bool repaint = false;
      const ui::Ui w(u.painter(), u.memory(), in, repaint, u.id());
      zorvik::zorvik_browser(host, w, body, "plugin", st, loaded);
    });
    wheel = 0;
  }
  void click(ui::Vec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  // Leaves the double-click time behind, so the next click is a single one.
  void pause() {
    for (int i = 0; i < 30; ++i) frame();
  }
  bool has_text(std::string_view t) const { return rig.text_shape(t) != nullptr; }
  // The number the count reads.
  long shown() const {
    for (const std::string& t : rig.texts())
      if (t.ends_with(" SHOWN")) return std::stol(t);
    return -1;
  }
  // The content, rail and grid rectangles of the body.
  ui::Rect content() const { return {{body.min.x + 10, body.min.y + 28}, {body.max.x - 10, body.max.y - 8}}; }
  ui::Rect grid() const {
    const ui::Rect c = content();
    return {{c.min.x + 162, c.min.y + 28}, c.max};
  }
  ui::Vec2 rail(size_t i) const {
    const ui::Rect c = content();
    const float h = std::clamp((c.height() - 4) / 14, 16.0f, 28.0f);
    return {c.min.x + 75, c.min.y + h * float(i) + (h - 3) / 2};
  }
  // Card k's rectangle at the present scroll offset, and its star's centre.
  ui::Rect card(size_t k) const {
    const ui::Rect g = grid();
    const zorvik::GridLayout l = zorvik::grid_layout(g, 1000);
    const float x = g.min.x + l.pitch * float(k % l.columns), y = g.min.y + 48 * float(k / l.columns) - st.scroll;
    return {{x, y}, {x + l.card_width, y + 43}};
  }
  ui::Vec2 star(size_t k) const { return {card(k).max.x - 14, card(k).min.y + 13}; }
  // The names drawn on the cards, in order: the texts at size 12 in bright text.
  std::vector<std::string> card_names() const {
    std::vector<std::string> out;
    for (const ui::Shape& s : rig.rec.shapes())
      if (s.kind == ui::Shape::Kind::Text && s.size == 12 && s.color == palette::kZorvikBright) out.push_back(s.text);
    return out;
  }
};

TEST_F(ZorvikBrowser, AnEmptySearchShowsEveryRowAndTwoWordsKeepTheRowsHoldingBothInAnyCase) {
  save(user("Fat Cat", "a bass for cats"));
  save(user("Thin Bass", "lean"));
  frame();
  EXPECT_EQ(shown(), long(presets::all().size()) + 2);

  st.search = "  BASS\tfAt ";
  frame();
  // Every row whose lower-cased search text holds both words, and no other.
  std::set<std::string> want{"Fat Cat"};
  for (const presets::Preset& p : presets::all()) {
    const std::string text = utf8::lower(fmt::format("{} {} {} {}", p.name, p.about, p.category, fmt::join(p.tags, " ")));
    if (text.find("bass") != std::string::npos && text.find("fat") != std::string::npos) want.emplace(p.name);
  }
  ASSERT_TRUE(want.count("Fat Fingers") && want.count("Stadium Drive"));
  EXPECT_EQ(shown(), long(want.size()));
  const std::vector<std::string> names = card_names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
  EXPECT_EQ(names.front(), "Fat Cat");  // user rows first
}

TEST_F(ZorvikBrowser, OneStarMarksTheUserAndTheFactoryPresetOfANameAndBothShowUnderFavourites) {
  const std::string name(presets::all()[0].name);
  save(user(name, "mine"));
  frame();
  ASSERT_EQ(card_names()[0], name);
  ASSERT_EQ(card_names()[1], name);
  click(star(0));
  EXPECT_EQ(*st.favourites, std::vector<std::string>{name});
  EXPECT_EQ(slurp(favs_file()), name);
  EXPECT_TRUE(host.command_log.empty());  // a star click loads nothing
  pause();
  click(rail(1));
  EXPECT_EQ(st.category, 1u);
  frame();
  EXPECT_EQ(shown(), 2);
  EXPECT_EQ(card_names(), (std::vector<std::string>{name, name}));
  size_t lit = 0;
  for (const ui::Shape& s : rig.rec.shapes()) lit += s.kind == ui::Shape::Kind::Text && s.text == "\xE2\x98\x85" && s.color == palette::kZorvikAmber;
  EXPECT_EQ(lit, 2u);
}

TEST_F(ZorvikBrowser, FavouritesWithoutFavouritesIsEmptyWhileTheRailStillCountsTheFilteredRows) {
  st.category = 1;
  st.search = "bass";
  frame();
  EXPECT_EQ(shown(), 0);
  EXPECT_TRUE(card_names().empty());
  size_t basses = 0, in_bass = 0;
  for (const presets::Preset& p : presets::all()) {
    const std::string text = utf8::lower(fmt::format("{} {} {} {}", p.name, p.about, p.category, fmt::join(p.tags, " ")));
    basses += text.find("bass") != std::string::npos;
    in_bass += text.find("bass") != std::string::npos && p.category == "bass";
  }
  // The counts stand right of the labels, in rail order: all, favourites, user, bass, ...
  std::vector<std::string> counts;
  for (const ui::Shape& s : rig.rec.shapes())
    if (s.kind == ui::Shape::Kind::Text && s.family == ui::Family::Num && s.size == 9.5f) counts.push_back(s.text);
  ASSERT_EQ(counts.size(), 14u);
  EXPECT_EQ(counts[0], std::to_string(basses));
  EXPECT_EQ(counts[1], "0");
  EXPECT_EQ(counts[2], "0");
  EXPECT_EQ(counts[3], std::to_string(in_bass));
}

TEST_F(ZorvikBrowser, TheSaveRowNeedsABodyWiderThan980AndTheGridItsColumns) {
  for (const auto& [width, row] : {std::pair{980.0f, false}, std::pair{981.0f, true}}) {
    body = {{0, 0}, {width, 500}};
    frame();
    EXPECT_EQ(has_text("SAVE"), row) << width;
  }
  struct Case {
    float width;
    size_t columns;
    float card;
  };
  for (const Case& c : {Case{249, 1, 237}, Case{250, 1, 238}, Case{500, 2, 241}, Case{1018, 4, 247}}) {
    const zorvik::GridLayout l = zorvik::grid_layout({{0, 0}, {c.width, 400}}, 9);
    EXPECT_EQ(l.columns, c.columns) << c.width;
    EXPECT_FLOAT_EQ(l.card_width, c.card) << c.width;
    EXPECT_EQ(l.rows, (9 + c.columns - 1) / c.columns);
  }
}

TEST_F(ZorvikBrowser, TheTagRowStopsAfter24ChipsOrAtTheFirstChipThatDoesNotFit) {
  // 30 tags on user presets, tag i on 31 - i of them: the chips come in that order.
  for (int n = 1; n <= 30; ++n) {
    std::vector<std::string> tags;
    for (int i = 1; i <= 31 - n; ++i) tags.push_back(fmt::format("tag{:02}", i));
    save(user(fmt::format("User {:02}", n), "", tags));
  }
  st.category = 2;
  body = {{0, 0}, {2400, 600}};
  frame();
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(has_text(fmt::format("tag{:02}", i)), i <= 24) << i;

  // A selected tag has its lamp and no chip; it does not count among the 24.
  st.tag = "tag01";
  frame();
  EXPECT_TRUE(has_text("tag01  \xC3\x97"));
  EXPECT_FALSE(has_text("tag01"));
  for (int i = 2; i <= 30; ++i) EXPECT_EQ(has_text(fmt::format("tag{:02}", i)), i <= 25) << i;
}

TEST_F(ZorvikBrowser, AChipThatDoesNotFitEndsTheRowEvenWhenALaterOneWouldFit) {
  const std::string wide(90, 'w');
  save(user("A", "", {"short", wide, "z"}));
  save(user("B", "", {"short", wide}));
  save(user("C", "", {"short"}));
  st.category = 2;
  body = {{0, 0}, {700, 600}};
  frame();
  EXPECT_TRUE(has_text("short"));
  EXPECT_FALSE(has_text(wide));
  EXPECT_FALSE(has_text("z"));
  body = {{0, 0}, {2400, 600}};
  frame();
  EXPECT_TRUE(has_text(wide));
  EXPECT_TRUE(has_text("z"));
}

TEST_F(ZorvikBrowser, ScrollingEndsAtTheLastRowAndOnlyChoosingResetsIt) {
  frame();
  const zorvik::GridLayout l = zorvik::grid_layout(grid(), presets::all().size());
  ASSERT_GT(l.max_scroll, 0);
  EXPECT_FLOAT_EQ(l.max_scroll, float(l.rows) * 48 - grid().height());
  const ui::Vec2 over = grid().centre();
  wheel = -1e6f;
  frame(over);
  EXPECT_FLOAT_EQ(st.scroll, l.max_scroll);
  wheel = 100;
  frame(over);
  EXPECT_FLOAT_EQ(st.scroll, l.max_scroll - 100);
  wheel = 100;
  frame(ui::Vec2{5, 5});  // outside the grid: no scrolling
  EXPECT_FLOAT_EQ(st.scroll, l.max_scroll - 100);

  // Loading a preset keeps the offset; a rail entry starts at the top.
  click(card(l.columns * (size_t(st.scroll / 48) + 1)).centre());
  ASSERT_FALSE(host.command_log.empty());
  EXPECT_FLOAT_EQ(st.scroll, l.max_scroll - 100);
  pause();
  click(rail(3));
  EXPECT_EQ(st.scroll, 0);

  // A tag chip starts at the top, and so does typing into the search field.
  st.category = 0;
  st.scroll = 200;
  frame();
  const ui::Shape* chip = nullptr;
  for (const ui::Shape& s : rig.rec.shapes())
    if (s.kind == ui::Shape::Kind::Text && s.size == 10.5f && s.points[0].y >= content().min.y &&
        s.points[0].y < content().min.y + 20 && s.points[0].x > content().min.x + 162) {
      chip = &s;
      break;
    }
  ASSERT_NE(chip, nullptr);
  const std::string tag = chip->text;
  click(ui::Vec2{chip->points[0].x + 2, chip->points[0].y + 4});
  EXPECT_EQ(st.tag, tag);
  EXPECT_EQ(st.scroll, 0);

  st.tag.reset();
  st.scroll = 200;
  pause();
  click(ui::Vec2{150, 14});  // into the search field
  ImGui::GetIO().AddInputCharactersUTF8("a");
  frame(ui::Vec2{150, 14});
  EXPECT_EQ(st.search, "a");
  EXPECT_EQ(st.scroll, 0);

  // A list shorter than the grid does not scroll.
  st.search.clear();
  save(user("Only One"));
  st.category = 2;
  wheel = -500;
  frame(over);
  EXPECT_EQ(st.scroll, 0);
}

TEST_F(ZorvikBrowser, TheFavouritesFileReadsLineEndsAndBlanksAlikeAndIsWrittenWithoutAFinalLineEnd) {
  for (const std::string_view text : {std::string_view("Fat Fingers\r\n Dusty Keys \r\n\r\nZ\r\n"),
                                      std::string_view("Fat Fingers\n\n Dusty Keys \nZ"),
                                      std::string_view("\nFat Fingers\n Dusty Keys \n\n\nZ\n")}) {
    spit(favs_file(), text);
    zorvik::ZorvikUi fresh;
    EXPECT_EQ(zorvik::qw_favs(fresh), (std::vector<std::string>{"Fat Fingers", " Dusty Keys ", "Z"}));
  }
  // Read once: the list stays while the file changes.
  spit(favs_file(), "Fat Fingers\n Dusty Keys \nZ\n");
  frame();
  spit(favs_file(), "Other");
  frame();
  ASSERT_EQ(*st.favourites, (std::vector<std::string>{"Fat Fingers", " Dusty Keys ", "Z"}));
  // Fat Fingers is the fifth factory preset: its star takes it out of the list.
  ASSERT_EQ(presets::all()[4].name, "Fat Fingers");
  click(star(4));
  EXPECT_EQ(slurp(favs_file()), " Dusty Keys \nZ");
  pause();
  click(star(0));
  EXPECT_EQ(slurp(favs_file()), fmt::format(" Dusty Keys \nZ\n{}", presets::all()[0].name));
  // No temporary file is left beside it.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(favs_file().parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST_F(ZorvikBrowser, AMissingFileStartsEmptyAndAnUnreadableOneIsKeptAsideBeforeTheFirstStar) {
  zorvik::ZorvikUi none;
  EXPECT_TRUE(zorvik::qw_favs(none).empty());
  zorvik::qw_save_favs(zorvik::ZorvikUi{});  // nothing loaded: nothing written
  EXPECT_FALSE(fs::exists(favs_file()));
  none.favourites->push_back("Fat Fingers");
  zorvik::qw_save_favs(none);  // creates the folder
  EXPECT_EQ(slurp(favs_file()), "Fat Fingers");

  const std::string latin1 = "Caf\xE9 Pad\nFat Fingers";
  spit(favs_file(), latin1);
  zorvik::ZorvikUi bad;
  EXPECT_TRUE(zorvik::qw_favs(bad).empty());
  bad.favourites->push_back("Z");
  zorvik::qw_save_favs(bad);
  EXPECT_EQ(slurp(favs_file()), "Z");
  fs::path aside = favs_file();
  aside += ".unreadable";
  EXPECT_EQ(slurp(aside), latin1);
  // With the aside name taken the unreadable file is not replaced.
  spit(favs_file(), "\xFF");
  zorvik::qw_save_favs(bad);
  EXPECT_EQ(slurp(favs_file()), "\xFF");
  EXPECT_EQ(slurp(aside), latin1);
}

TEST_F(ZorvikBrowser, ACardLoadsAndAuditionsItsPresetAndTheSaveRowSendsTheTrimmedName) {
  frame();
  EXPECT_EQ(st.audition, zorvik::Audition::On);
  const std::string first(presets::all()[0].name);
  click(card(0).centre());
  ASSERT_EQ(host.command_log.size(), 2u);
  EXPECT_EQ(host.command_log[0].name, "zorvik_patch");
  EXPECT_EQ(host.command_log[0].args, (nlohmann::json{{"track", "plugin"}, {"preset", first}, {"from", "panel"}}));
  EXPECT_EQ(host.command_log[1].name, "zorvik_audition");
  EXPECT_EQ(host.command_log[1].args, (nlohmann::json{{"preset", first}}));
  EXPECT_TRUE(st.browser_open);

  // The loaded preset's card is filled.
  loaded = first;
  frame();
  bool filled = false;
  for (const ui::Shape& s : rig.rec.shapes()) filled |= s.kind == ui::Shape::Kind::RectFilled && s.color == palette::kZorvikLoaded;
  EXPECT_TRUE(filled);

  // Audition off: only the load. A double click closes the browser.
  pause();
  st.audition = zorvik::Audition::Off;
  host.command_log.clear();
  const ui::Vec2 at = card(1).centre();
  frame(at);
  frame(at, true);
  frame(at);
  frame(at, true);
  frame(at);
  ASSERT_FALSE(host.command_log.empty());
  for (const auto& c : host.command_log) EXPECT_EQ(c.name, "zorvik_patch");
  EXPECT_FALSE(st.browser_open);

  // Save: the trimmed name, then an empty field and the favourites entry; a blank name sends nothing.
  pause();
  host.command_log.clear();
  const ui::Vec2 save{1200 - 72 - 104 - 98 - 250 + 170 + 4 + 33, 14};
  st.save_name = "   ";
  click(save);
  EXPECT_TRUE(host.command_log.empty());
  pause();
  st.save_name = "  Dusty Keys ";
  click(save);
  ASSERT_EQ(host.command_log.size(), 1u);
  EXPECT_EQ(host.command_log[0].name, "zorvik_preset_save");
  EXPECT_EQ(host.command_log[0].args, (nlohmann::json{{"track", "plugin"}, {"name", "Dusty Keys"}}));
  EXPECT_EQ(st.save_name, "");
  EXPECT_EQ(st.category, 1u);
}

}  // namespace
