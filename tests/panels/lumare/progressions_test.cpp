// The chord panel's PROGRESSIONS card: the genre in force and its chip, search across genres,
// the columns, the cells' numerals line and buttons, auditions and the workstation link.
#include <gtest/gtest.h>

#include "engine/lumare/library.h"
#include "panels/host/open_url.h"
#include "panels/lumare/progressions.h"
#include "tests/panels/lumare/lm_host.h"

namespace {

using lumare_test::json;
using lumare_test::PanelRig;

// Keeps the sending order and drops other commands, so a test can check that nothing else was
// auditioned.
std::vector<json> auditions(const lumare_test::LmHost& h) {
  std::vector<json> out;
  for (const auto& [name, args] : h.commands_seen)
    if (name == "lumare_audition") out.push_back(args);
  return out;
}

// A chip counts as filled when a rectangle of this colour starts exactly at its top left corner.
// Colour alone would not tell which chip it is.
bool filled(const PanelRig& r, ui::Rect chip, ui::Color c) {
  for (const ui::Shape& s : r.frames.rec.shapes())
    if (s.kind == ui::Shape::Kind::RectFilled && s.color == c && s.points[0] == chip.min) return true;
  return false;
}

TEST(LumareProgressions, TheSetsGenreUntilAChipIsClicked) {
  PanelRig r;
  r.frame();
  ASSERT_EQ(r.st.derived.genre, "house");
  ASSERT_TRUE(r.exposed.count("lm_pg.house"));
  EXPECT_TRUE(filled(r, r.exposed.at("lm_pg.house"), palette::kLumareGenreChip));
  EXPECT_FALSE(filled(r, r.exposed.at("lm_pg.all"), palette::kLumareGenreChip));
  // The list holds indices into the library's progressions, not the progressions themselves.
  const std::vector<size_t> house = lumare::prog_list(r.st);
  EXPECT_EQ(house.size(), 9u);
  for (size_t i : house) EXPECT_EQ(lumare::library::progressions()[i].genre, "house");

  // A search looks through every genre; the chip stays selected.
  r.st.prog_search = "sad";
  r.frame();
  const std::vector<size_t> sad = lumare::prog_list(r.st);
  bool other = false;
  for (size_t i : sad) other = other || lumare::library::progressions()[i].genre != "house";
  EXPECT_TRUE(other);
  EXPECT_TRUE(filled(r, r.exposed.at("lm_pg.house"), palette::kLumareGenreChip));

  r.st.prog_search.clear();
  // A scroll other than zero, so that the reset made by choosing a genre can be seen below.
  r.st.prog_scroll = 20;
  r.click("lm_pg.all");
  // The choice is empty until a chip is clicked, and until then the set's own genre applies.
  EXPECT_EQ(r.st.prog_genre, std::optional<std::string>("all"));
  EXPECT_EQ(r.st.prog_scroll, 0.0f);
  EXPECT_EQ(lumare::prog_list(r.st).size(), lumare::library::progressions().size());

  r.st.prog_search = "zzzz no such";
  r.frame();
  EXPECT_TRUE(r.shows("No progressions match"));
}

TEST(LumareProgressions, Columns) {
  // Each column needs 420 points: 840 gives two and 1260 three. The count stays between one and
  // three however narrow or wide the card is.
  EXPECT_EQ(lumare::prog_columns(839), 1u);
  EXPECT_EQ(lumare::prog_columns(840), 2u);
  EXPECT_EQ(lumare::prog_columns(1259), 2u);
  EXPECT_EQ(lumare::prog_columns(1260), 3u);
  EXPECT_EQ(lumare::prog_columns(5000), 3u);
  EXPECT_EQ(lumare::prog_columns(10), 1u);
}

TEST(LumareProgressions, PlayStopAndAnother) {
  PanelRig r;
  r.click("lm_ppl.Deep Stab Loop");
  EXPECT_EQ(auditions(r.host).back(), (json{{"progression", "Deep Stab Loop"}, {"track", "plugin"}}));
  EXPECT_EQ(r.st.playing, std::optional<std::string>("Deep Stab Loop"));
  // Cleared so that the exact comparison below sees only what the second click sends.
  r.host.commands_seen.clear();
  r.pause();
  r.click("lm_ppl.Deep Stab Loop");
  // The same button stops the progression that is playing, and the stop names only the track.
  EXPECT_EQ(auditions(r.host), (std::vector<json>{{{"stop", true}, {"track", "plugin"}}}));
  EXPECT_FALSE(r.st.playing);

  r.pause();
  r.click("lm_ppl.Deep Stab Loop");
  r.host.commands_seen.clear();
  r.pause();
  // The second progression listed. It has to differ from the one playing, or the click would stop
  // it instead of starting another.
  const std::string other = lumare::library::progressions()[lumare::prog_list(r.st)[1]].name;
  r.click("lm_ppl." + other);
  // Changing progression sends just the new start, with no stop before it.
  EXPECT_EQ(auditions(r.host), (std::vector<json>{{{"progression", other}, {"track", "plugin"}}}));
  EXPECT_EQ(r.st.playing, std::optional<std::string>(other));
}

TEST(LumareProgressions, TheLinkOpensTheWorkstation) {
  std::vector<std::string> opened;
  // The opener is shared by the whole process and captures a local list by reference, so it
  // records the address instead of opening a browser.
  host::set_url_opener([&](const std::string& a) {
    opened.push_back(a);
    return true;
  });
  PanelRig r;
  r.click("lm_pw.Deep Stab Loop");
  // Taken out before the assertion, which can leave the test early, so that no later test calls an
  // opener whose list is gone.
  host::set_url_opener({});
  ASSERT_TRUE(lumare::workstation_address());
  EXPECT_EQ(opened, (std::vector<std::string>{*lumare::workstation_address()}));
}

TEST(LumareProgressions, ButtonsOfAScrolledOutCellAreNotDrawn) {
  PanelRig r;
  // With every genre listed and no search, the library's first progression is also the first cell.
  r.st.prog_genre = "all";
  r.frame();
  const std::string first = lumare::library::progressions()[0].name;
  // Shows that the buttons are drawn at scroll zero, so their absence later comes from the
  // scrolling.
  ASSERT_TRUE(r.exposed.count("lm_ppl." + first));
  r.st.prog_scroll = 25;  // the first row's middle (20 below its top) is out of view
  r.frame();
  EXPECT_FALSE(r.exposed.count("lm_ppl." + first));
  EXPECT_FALSE(r.exposed.count("lm_pw." + first));
}

TEST(LumareProgressions, ChordsInTheFittedKey) {
  lumare::Derived d;
  // The chords depend only on the derived state, so no panel has to be drawn.
  lumare::derive(d, lumare_test::default_model());
  const auto& progs = lumare::library::progressions();
  size_t deep = 0;
  while (progs[deep].name != "Deep Stab Loop") ++deep;
  // A dorian set and an A dorian progression: the chords as written.
  EXPECT_EQ(lumare::prog_chords(deep, d), "Am9  Dm9  Am9  Dm9");
  // An index past the end of the library gives empty text rather than a failure.
  EXPECT_EQ(lumare::prog_chords(9999, d), "");
}

}  // namespace
