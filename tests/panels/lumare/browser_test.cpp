// The chord panel's set browser: mood chips, genre rows and counts, search, the grid's columns,
// the current set's outline, scrolling, and loading a set with a click or a double click.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/lumare/library.h"
#include "panels/lumare/browser_model.h"
#include "tests/panels/lumare/lm_host.h"

namespace {

using lumare_test::json;
using lumare_test::PanelRig;

// Drives the set browser through clicks and direct changes of the panel state, then compares what
// is painted or sent with the library's own data. Filtering is checked without a panel: set_filter
// turns the state into a filter, and browse returns the indices shown and a count per genre row.
// Clicks find their targets by id among the regions the drawn panel exposes. State written
// directly, such as a scroll position or a search text, is corrected when the next frame is drawn,
// so those tests draw before they look.
std::set<std::string> names_of(const std::vector<size_t>& idx) {
  std::set<std::string> out;
  for (size_t i : idx) out.insert(lumare::library::sets()[i].name);
  return out;
}

// A panel with the browser open.
struct Browser : PanelRig {
  // Drawing at once gives the recorder the open browser, so a test can read outlines straight
  // after construction.
  Browser() {
    st.browser_open = true;
    frame();
  }
  size_t outlines(ui::Color c) const {
    size_t n = 0;
    for (const ui::Shape& s : frames.rec.shapes()) n += s.kind == ui::Shape::Kind::Rect && s.color == c;
    return n;
  }
};

TEST(LumareBrowser, AMoodChipSelectsAndASecondClickClears) {
  Browser b;
  // A scroll other than 0 is needed to see that choosing a chip resets it.
  b.st.set_scroll = 40;
  b.click("lm_mood.2");
  ASSERT_EQ(b.st.mood, std::optional<size_t>(2));
  EXPECT_EQ(b.st.set_scroll, 0.0f);
  const lumare::Browse dark = lumare::browse(lumare::set_filter(b.st));
  ASSERT_FALSE(dark.shown.empty());
  EXPECT_LT(dark.shown.size(), 31u);
  for (size_t i : dark.shown) {
    const auto& moods = lumare::library::sets()[i].moods;
    EXPECT_NE(std::find(moods.begin(), moods.end(), "dark"), moods.end());
  }
  EXPECT_EQ(dark.counts[0], dark.shown.size());
  size_t by_genre = 0;
  // Row 0 is the total, so the sum starts at 1. A set counted under two genres would make the sum
  // too large.
  for (size_t k = 1; k < dark.counts.size(); ++k) by_genre += dark.counts[k];
  EXPECT_EQ(by_genre, dark.shown.size());
  EXPECT_TRUE(b.shows(std::to_string(dark.shown.size())));
  // The pause keeps the two clicks apart; the double click test below makes its pair without one.
  b.pause();
  b.click("lm_mood.2");
  EXPECT_FALSE(b.st.mood);
}

TEST(LumareBrowser, GenreRowsAndTheirCounts) {
  const auto& rows = lumare::genre_rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "all");
  EXPECT_TRUE(std::is_sorted(rows.begin() + 1, rows.end()));
  Browser b;
  const auto it = std::find(rows.begin(), rows.end(), "house");
  ASSERT_NE(it, rows.end());
  const size_t house = size_t(it - rows.begin());
  b.st.set_scroll = 30;
  b.click("lm_gen." + std::to_string(house));
  EXPECT_EQ(b.st.genre_row, house);
  EXPECT_EQ(b.st.set_scroll, 0.0f);
  const lumare::Browse found = lumare::browse(lumare::set_filter(b.st));
  EXPECT_EQ(names_of(found.shown), (std::set<std::string>{"Deep House", "Classic House"}));
  EXPECT_EQ(found.counts[house], 2u);
  // Counts ignore the chosen genre: two sets are shown, yet row 0 still reports 31, so the rows
  // tell what another choice would give.
  EXPECT_EQ(found.counts[0], 31u);

  // A row beyond the list selects "all".
  b.st.genre_row = 999;
  EXPECT_EQ(lumare::set_filter(b.st).genre, "all");
  EXPECT_EQ(lumare::browse(lumare::set_filter(b.st)).shown.size(), 31u);
}

TEST(LumareBrowser, ATwoWordSearchNeedsBothWordsInAnyOrder) {
  lumare::LumareUi st;
  st.set_search = "minor house";
  const lumare::Browse a = lumare::browse(lumare::set_filter(st));
  st.set_search = "house minor";
  const lumare::Browse b = lumare::browse(lumare::set_filter(st));
  EXPECT_EQ(a.shown, b.shown);
  EXPECT_EQ(a.counts, b.counts);
  ASSERT_FALSE(a.shown.empty());
  st.set_search = "house";
  const lumare::Browse one = lumare::browse(lumare::set_filter(st));
  // Adding 1 turns the comparison into less than or equal: a second word may narrow the result or
  // leave it as it is.
  EXPECT_LT(a.shown.size(), one.shown.size() + 1);
  for (size_t i : a.shown) EXPECT_TRUE(lumare::library::sets()[i].matches("", "", "minor house"));
  // The opposite direction of the check above: a set that was left out must not match either, here
  // with the words swapped.
  for (size_t i = 0; i < 31; ++i)
    if (std::find(a.shown.begin(), a.shown.end(), i) == a.shown.end())
      EXPECT_FALSE(lumare::library::sets()[i].matches("", "", "house minor")) << i;
  st.set_search = "   ";  // blank is no filter
  EXPECT_TRUE(lumare::set_filter(st).search.empty());
}

TEST(LumareBrowser, TheSearchTextIsCapped) {
  Browser b;
  b.st.set_search = std::string(300, 'a');
  b.frame();
  EXPECT_EQ(b.st.set_search.size(), lumare::kSearchCap);
  std::string s = std::string(255, 'a') + "\xC3\xA9x";  // "é" across the cap
  // The two bytes of the letter sit at positions 255 and 256, so a cut at 256 would leave half a
  // character. The whole letter goes, which leaves 255 bytes.
  lumare::cap_text(s, 256);
  EXPECT_EQ(s.size(), 255u);
}

TEST(LumareBrowser, GridColumns) {
  struct Case {
    float width;
    size_t columns;
    float cell;
  };
  // Columns are 6 apart: (600 - 6) / 2 = 297 and (900 - 12) / 3 = 296. The counts change at
  // exactly 600 and 900.
  for (const Case& c : {Case{599, 1, 599}, Case{600, 2, 297}, Case{899, 2, 446.5f}, Case{900, 3, 296}, Case{100, 1, 100}}) {
    const lumare::SetGrid g = lumare::set_grid(c.width, 31);
    EXPECT_EQ(g.columns, c.columns) << c.width;
    EXPECT_FLOAT_EQ(g.cell_w, c.cell) << c.width;
    // The division rounds up to whole rows of 70: 31 sets in 2 columns need 16 rows, which is
    // 1120.
    EXPECT_FLOAT_EQ(g.content, 70.0f * float((31 + c.columns - 1) / c.columns));
  }
}

TEST(LumareBrowser, TheCurrentSetIsOutlinedOnlyWhenShown) {
  Browser b;
  EXPECT_EQ(b.outlines(palette::kLumareOrange), 1u);
  b.st.set_search = "jazz";
  b.frame();
  // Shows that sets are still drawn, so the missing outline below is not due to an empty grid.
  EXPECT_TRUE(b.exposed.count("lm_set.Jazz"));
  EXPECT_EQ(b.outlines(palette::kLumareOrange), 0u);
}

TEST(LumareBrowser, ScrollingStopsAtTheLastRow) {
  Browser b;
  const ui::Rect body = lumare::body_layout(b.rect, true).browser;
  // The visible part of the grid, worked out from the panel layout. The furthest scroll is the
  // content height less this height.
  const float grid_h = (body.max.y - 6) - (body.min.y + 24);
  const float grid_w = (body.max.x - 8) - (body.min.x + 8 + 130);
  b.st.set_scroll = 1e6f;
  b.frame();
  EXPECT_FLOAT_EQ(b.st.set_scroll, lumare::set_grid(grid_w, 31).content - grid_h);
  b.st.set_search = "jazz";
  b.st.set_scroll = 50;
  b.frame();
  // The search leaves less than one view of content, so the limit is 0 and not a negative number.
  EXPECT_EQ(b.st.set_scroll, 0.0f);
}

TEST(LumareBrowser, AClickLoadsASetAndADoubleClickAlsoCloses) {
  Browser b;
  b.click("lm_set.Jazz");
  ASSERT_FALSE(b.host.sets().empty());
  EXPECT_EQ(b.host.sets().front(), (json{{"track", "plugin"}, {"set", "Jazz"}}));
  EXPECT_TRUE(b.st.browser_open);
  b.pause();
  // The load from the first click has to go, or it could stand in for one from the double click.
  b.host.commands_seen.clear();
  // The position is taken once, before the clicks, since the second one closes the browser.
  const ui::Vec2 at = b.exposed.at("lm_set.Jazz").centre();
  b.frames.click(at, [&](const ui::Ui& u) { b.draw(u); });
  b.frames.click(at, [&](const ui::Ui& u) { b.draw(u); });
  EXPECT_FALSE(b.st.browser_open);
  ASSERT_FALSE(b.host.sets().empty());
  // The number of loads sent by a double click is left open; what counts is that each names the
  // same set.
  for (const json& s : b.host.sets()) EXPECT_EQ(s, (json{{"track", "plugin"}, {"set", "Jazz"}}));

  // Close.
  b.st.browser_open = true;
  b.pause();
  b.click("lm_close");
  EXPECT_FALSE(b.st.browser_open);
}

}  // namespace
