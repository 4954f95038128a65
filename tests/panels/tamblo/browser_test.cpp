// The kit browser in headless frames with a recording host over the browser area of a
// 1100 × 740 panel: geometry, filtering, row and credit texts, tabs and list renewals, actions,
// the save section and scroll clamping, and the list helpers on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/tamblo/browser.h"
#include "tests/panels/tamblo/panel_host.h"

namespace {

using namespace tamblo_bench;
using tb::KitEntry;

// The area starts 449.6 points in from the left, so the expected x positions below are window
// positions: the chips begin at 457.6 and the search field ends at 1084, each 8 points inside its
// edge.
const ui::Rect kArea{{449.6f, 44}, {1092, 732}};

// The browser alone over the area, with `current` loaded.
struct Browser : Bench {
  // Passed to every drawn frame as the loaded kit and compared with kit ids, so "a" marks the
  // entry whose id is "a". Empty means that nothing is loaded.
  std::string current;
  // Draws the browser function directly, so it keeps being drawn after browser_open turns false;
  // the tests check that flag on its own and can still read the texts afterwards.
  void step(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    frame(at, down, [&](const ui::Ui& u) { tb::tb_browser(host, u, *ui, kArea, "plugin", current); });
  }
  // 24 frames come to about 0.4 s, as 20 frames are a third of a second. No pointer is over the
  // view meanwhile.
  void idle(int n = 24) {
    for (int i = 0; i < n; ++i) step();
  }
  // The idle frames come first so that this press does not pair with an earlier one into a double
  // click. The pointer then hovers for a frame before the button goes down and comes up.
  void click(ui::Vec2 at) {
    idle();
    step(at);
    step(at, true);
    step(at);
  }
  // The second press follows the first release at once, with no idle frames between them. The
  // first click still has its own effect, so a double click on a row also picks that row.
  void double_click(ui::Vec2 at) {
    click(at);
    step(at, true);
    step(at);
  }
  // Draws a fresh frame first, because each frame clears the exposed rectangles. A missing name is
  // recorded as a failure and gives an empty rectangle, so the test goes on instead of throwing.
  ui::Rect at(const std::string& name) {
    step();
    EXPECT_TRUE(exposed.count(name)) << name;
    return exposed.count(name) ? exposed.at(name) : ui::Rect{};
  }
  // Stands in for the host's answer: it stores the list and clears the pending flag together. A
  // test that set only the list would leave the browser believing that its request is still out.
  void reply(const Json& j) {
    ui->kits = j;
    ui->kits_pending = false;
  }
};

void near(ui::Rect r, ui::Rect want) {
  EXPECT_NEAR(r.min.x, want.min.x, 0.01);
  EXPECT_NEAR(r.min.y, want.min.y, 0.01);
  EXPECT_NEAR(r.max.x, want.max.x, 0.01);
  EXPECT_NEAR(r.max.y, want.max.y, 0.01);
}

// The extra fields are copied last, so they can replace a basic one as well as add to it. The path
// differs from the id on purpose of the load test, which expects the path in its command.
Json kit(const std::string& id, const std::string& name, const std::string& category, Json extra = Json::object()) {
  Json j{{"id", id}, {"name", name}, {"category", category}, {"path", "/kits/" + id}};
  for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

// With rows 44 points high in a view of 554, the count decides the scroll range: 30 kits give 1320
// points and overflow, 3 give 132 and fit.
Json many(size_t n) {
  Json a = Json::array();
  for (size_t i = 0; i < n; ++i) a.push_back(kit("k" + std::to_string(i), "Kit " + std::to_string(i), "acoustic"));
  return Json{{"installed", a}};
}

std::vector<std::string> ids(const std::vector<KitEntry>& rows) {
  std::vector<std::string> out;
  for (const KitEntry& e : rows) out.push_back(e.id);
  return out;
}

TEST(TambloBrowser, GeometryOfTheHeaderChipsWellAndButton) {
  Browser b;
  b.reply(many(30));
  b.current = "k0";
  b.step();
  near(b.at("tb_search"), {{837.6f, 68}, {1084, 90}});
  const ui::Rect t0 = b.exposed.at("tb_tabs:0"), t1 = b.exposed.at("tb_tabs:1");
  // Joins the first tab's top left corner to the second's bottom right, which checks the outer
  // bounds of the pair but not where they meet.
  near({t0.min, t1.max}, {{607.6f, 68}, {827.6f, 90}});
  near(b.exposed.at("tb_cat:0"), {{457.6f, 98}, {597.6f, 122}});
  near(b.exposed.at("tb_cat:6"), {{457.6f, 254}, {597.6f, 278}});
  near(b.exposed.at("tb_act"), {{958, 674}, {1084, 702}});
  // 30 rows of 44 are 1320 points, less the 554 in view leaves 766 to scroll. The thumb is 554 ×
  // 554 / 1320 = 232.5 high, and at half the range it sits half way down the remaining 321.5, at
  // 160.74.
  const tb::KitScroll s = tb::kit_scroll(30, 554, 383);
  EXPECT_FLOAT_EQ(s.max, 766);
  EXPECT_NEAR(s.thumb, 232.5, 0.02);
  EXPECT_NEAR(98 + s.thumb_y, 258.74, 0.02);
  // The thumb as drawn, scrolled half way.
  b.ui->list_scroll = 383;
  b.step();
  const std::vector<ui::Shape> thumbs = b.fills(palette::kTambloButtonHover);
  // The assertion has to stop the test here, since back() on an empty vector is undefined.
  ASSERT_FALSE(thumbs.empty());
  EXPECT_NEAR(thumbs.back().points[0].y, 258.74, 0.02);
  EXPECT_NEAR(thumbs.back().points[1].y - thumbs.back().points[0].y, 232.5, 0.02);
  // The well's first row at its top.
  near(b.exposed.at("tb_row:k9"), {{608.6f, 97 + 1 + 9 * 44 - 383.0f}, {1083, 97 + 1 + 10 * 44 - 383.0f}});
}

TEST(TambloBrowser, FilteringByCategoryAndWords) {
  // The entries are chosen to differ in one respect each: the words lie in the name, the tags or
  // the about text, "LoFi" and "lo-fi" differ by a hyphen, and "user" is once true and once a
  // text.
  const Json reply{{"installed",
                    {kit("a", "Brush Kit", "Acoustic", {{"tags", {"snare", 7, "jazz"}}}),
                     kit("b", "Snare Pack", "LoFi", {{"about", "brush strokes"}}),
                     kit("c", "Tape", "lo-fi", {{"about", "SNARE brush"}}),
                     kit("d", "Mine", "hybrid", {{"user", true}}),
                     kit("e", "Other", "acoustic", {{"user", "yes"}, {"about", "Un \u00e9t\u00e9"}})}},
                   {"downloadable", {kit("p", "Pack", "acoustic")}}};
  struct Case {
    bool download;
    unsigned category;
    std::string search;
    std::vector<std::string> want;
  };
  // Every word must match, but each may match a different field: "SNARE Brush" finds "a" by its
  // tag and its name. Case is ignored beyond ASCII too, and the category's own text counts, so
  // "acoustic brush" finds "a" and not "e". Category 4 takes "LoFi" but not "lo-fi"; category 6
  // takes only an entry whose user field is the boolean true; an index past the chips matches
  // nothing.
  const Case cases[] = {
      {false, 0, "", {"a", "b", "c", "d", "e"}},
      {false, 0, "SNARE Brush", {"a", "b", "c"}},
      {false, 0, "  jazz  ", {"a"}},
      {false, 0, "7", {}},  // tags that are not texts are skipped
      {false, 0, "\u00c9T\u00c9", {"e"}},
      {false, 4, "", {"b"}},
      {false, 6, "", {"d"}},
      {false, 1, "", {"a", "e"}},
      {false, 1, "acoustic brush", {"a"}},
      {true, 6, "", {}},
      {true, 0, "", {"p"}},
      {false, 9, "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(tb::kit_rows(reply, c.download, c.category, c.search)), c.want)
        << c.download << " " << c.category << " '" << c.search << "'";
  // A reply of the wrong shape, no reply at all, or a list that is not an array must give no rows
  // instead of throwing.
  EXPECT_TRUE(tb::kit_rows(Json::array(), false, 0, "").empty());
  EXPECT_TRUE(tb::kit_rows(std::nullopt, false, 0, "").empty());
  EXPECT_TRUE(tb::kit_rows(Json{{"installed", "no"}}, false, 0, "").empty());

  Browser b;
  b.reply(reply);
  b.ui->download_tab = true;
  b.ui->category = 6;
  b.step();
  // The reply does hold a pack, but category 6 filters it out: the message depends on the filtered
  // rows, not on the reply.
  EXPECT_TRUE(b.drew("Nothing to download right now. Packs appear here when the library is online."));
  b.ui->download_tab = false;
  b.ui->category = 0;
  b.step();
  const std::vector<std::string> texts = b.rig.texts();
  std::vector<std::string> names;
  // Collects the names in drawing order, so the comparison also fails if a row is drawn twice or
  // out of the reply's order.
  for (const std::string& t : texts)
    if (t == "Brush Kit" || t == "Snare Pack" || t == "Tape" || t == "Mine" || t == "Other") names.push_back(t);
  EXPECT_EQ(names, (std::vector<std::string>{"Brush Kit", "Snare Pack", "Tape", "Mine", "Other"}));
}

TEST(TambloBrowser, RowAndCreditTexts) {
  // Wraps one entry in a reply and sends it through kit_rows, so the texts are checked on what the
  // parser produces. The inner braces around j make it an array of one.
  auto entry = [](const Json& j, bool download = false) {
    const std::vector<KitEntry> rows = tb::kit_rows(Json{{download ? "downloadable" : "installed", {j}}}, download, 0, "");
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? KitEntry{} : rows[0];
  };
  EXPECT_EQ(tb::kit_second_line(entry(kit("a", "A", "x", {{"about", "Warm room."}}))), "Warm room.");
  // The dash and its spaces follow the tags even when there is no about text, so the trailing
  // blanks here are expected.
  EXPECT_EQ(tb::kit_second_line(entry(kit("a", "A", "x", {{"tags", {"a", "b"}}}))), "a \u00b7 b  \u2014  ");
  EXPECT_EQ(tb::kit_second_line(entry(kit("a", "A", "x", {{"tags", {"a"}}, {"about", "Z"}}))), "a  \u2014  Z");
  // One pad takes the singular, and megabytes are shown whole: 35.2 reads as 35. A negative or
  // fractional pad count drops the pad part and leaves just the size.
  EXPECT_EQ(tb::kit_size_text(entry(kit("a", "A", "x", {{"pads", 1}, {"disk_mb", 35.2}}))), "1 pad  \u00b7  35 MB");
  EXPECT_EQ(tb::kit_size_text(entry(kit("a", "A", "x", {{"pads", 12}, {"disk_mb", 35}}))), "12 pads  \u00b7  35 MB");
  EXPECT_EQ(tb::kit_size_text(entry(kit("a", "A", "x", {{"pads", -1}, {"disk_mb", 35}}))), "35 MB");
  EXPECT_EQ(tb::kit_size_text(entry(kit("a", "A", "x", {{"pads", 2.5}, {"disk_mb", 35}}))), "35 MB");
  EXPECT_EQ(tb::kit_size_text(entry(kit("a", "A", "x", {{"disk_mb", 35}}))), "35 MB");
  // A downloadable entry shows its download size even when a disk size is present.
  EXPECT_EQ(tb::kit_size_text(entry(kit("a", "A", "x", {{"download_mb", 35}, {"disk_mb", 90}}), true)), "35 MB");
  // An entry with no id and a name that is not a text still makes a row, and its missing size
  // reads as 0.
  EXPECT_EQ(tb::kit_size_text(entry(Json{{"name", 4}})), "0 MB");

  struct Install {
    Json j;
    float want;
  };
  // A missing total acts like 1, so 0.5 bytes give 0.5. A total of 0 must not divide, and 5 bytes
  // of it give the cap of 1, as 30 of 10 do; 5 of 20 is 0.25.
  for (const Install& c : {Install{Json{{"bytes", 5}, {"total", 0}}, 1.0f}, Install{Json{{"bytes", 0.5}}, 0.5f},
                           Install{Json{{"bytes", 30}, {"total", 10}}, 1.0f}, Install{Json{{"bytes", 5}, {"total", 20}}, 0.25f},
                           Install{Json::object(), 0.0f}})
    EXPECT_FLOAT_EQ(tb::install_fraction(c.j), c.want) << c.j.dump();

  struct Credit {
    std::string c, l, want;
  };
  for (const Credit& c : {Credit{"Studio X", "CC-BY-4.0", "Studio X  \u00b7  Licence CC-BY-4.0"},
                          Credit{"", "CC-BY-4.0", "Licence CC-BY-4.0  \u00b7  made for Kestrune"},
                          Credit{"Studio X", "", "Studio X"}, Credit{"", "", "Made for Kestrune"}}) {
    KitEntry e;
    e.credit = c.c;
    e.license = c.l;
    EXPECT_EQ(tb::kit_credit_line(e), c.want);
  }

  // The bar as drawn: a download with bytes past its total fills all 110 points.
  Browser b;
  b.reply({{"downloadable", {kit("p", "Pack", "acoustic", {{"download_mb", 35}})}},
           {"installing", {{{"id", "p"}, {"bytes", 90}, {"total", 10}}}}});
  b.ui->download_tab = true;
  // Counts the list as asked for just now, so the running install does not make a renewal due in
  // this frame.
  b.ui->kits_asked_at = b.host.time;
  b.step();
  const std::vector<ui::Shape> bars = b.fills(palette::kTambloAccent);
  bool full = false;
  // Other things may be filled in the accent colour, so the bar is recognised by its width: 90 of
  // 10 bytes must stop at 110 points, not reach 990.
  for (const ui::Shape& s : bars) full = full || std::abs(s.points[1].x - s.points[0].x - 110) < 0.01f;
  EXPECT_TRUE(full);
  EXPECT_TRUE(b.drew("35 MB"));
}

TEST(TambloBrowser, TabsAndRenewals) {
  Browser b;
  b.reply({{"installed", {kit("a", "A", "acoustic")}}});
  b.click(b.at("tb_tabs:1").centre());
  EXPECT_TRUE(b.ui->download_tab);
  ASSERT_EQ(b.host.requests_of("tamblo_kits"), 1u);
  EXPECT_EQ(b.host.requests.back().args, (Json{{"online", true}}));
  EXPECT_TRUE(b.drew("Looking\u2026"));
  // The answer must arrive before the tabs are switched back and forth, or the missing second
  // request could be put down to the first still being out.
  b.reply({{"downloadable", {kit("p", "P", "acoustic")}}});
  b.click(b.at("tb_tabs:0").centre());
  b.click(b.at("tb_tabs:1").centre());
  EXPECT_EQ(b.host.requests_of("tamblo_kits"), 1u) << "only the first visit asks online";

  // While installs run: one request out at a time, a new one at most every half second.
  b.reply({{"downloadable", {kit("p", "P", "acoustic")}}, {"installing", {{{"id", "p"}, {"bytes", 1}}}}});
  // Starts the half second now. The first 20 frames stay within it, and the next 20 reach about
  // 0.67 s, past one renewal but short of a second.
  b.ui->kits_asked_at = b.host.time;
  const size_t before = b.host.requests.size();
  for (int i = 0; i < 20; ++i) b.step();  // a third of a second
  EXPECT_EQ(b.host.requests.size(), before);
  // With no input to wake it, the panel must ask for frames itself, or the renewal would not come
  // due on screen.
  EXPECT_TRUE(b.repaint);
  for (int i = 0; i < 20; ++i) b.step();
  ASSERT_EQ(b.host.requests.size(), before + 1);
  // A renewal asks only for the local state; going online is left to the first visit to the tab.
  EXPECT_EQ(b.host.requests.back().args, (Json{{"online", false}}));
  for (int i = 0; i < 60; ++i) b.step();
  EXPECT_EQ(b.host.requests.size(), before + 1) << "the request is still out";
  b.reply({{"downloadable", {kit("p", "P", "acoustic")}}, {"installing", Json::array()}});
  for (int i = 0; i < 60; ++i) b.step();
  EXPECT_EQ(b.host.requests.size(), before + 1) << "no renewals once no install runs";
  EXPECT_FALSE(b.repaint);
  // A reply that is not an object reads as an empty list.
  b.ui->kits = Json("nonsense");
  // Pending is set along with the bad reply, so the empty list shows the waiting text and not the
  // one for nothing to download.
  b.ui->kits_pending = true;
  b.step();
  EXPECT_TRUE(b.drew("Looking\u2026"));
}

TEST(TambloBrowser, ActionsDownloadAndLoad) {
  Browser b;
  b.ui->download_tab = true;
  // Marks the first online request as already made, so the single list request counted below can
  // only come from starting the install.
  b.ui->online_asked = true;
  b.reply({{"downloadable", {kit("p", "Pack", "acoustic", {{"credit", "Studio X"}, {"license", "CC-BY-4.0"}})}}});
  b.double_click(b.at("tb_row:p").centre());
  ASSERT_EQ(b.host.commands_of("tamblo_pack_install").size(), 1u);
  // The command does not wait for the install to finish; its progress comes through the list
  // requests.
  EXPECT_EQ(b.host.commands_of("tamblo_pack_install")[0].args, (Json{{"id", "p"}, {"wait", false}}));
  EXPECT_EQ(b.host.requests_of("tamblo_kits"), 1u);
  EXPECT_EQ(b.ui->picked_kit, "p");
  EXPECT_TRUE(b.drew("Download"));
  EXPECT_TRUE(b.drew("Studio X  \u00b7  Licence CC-BY-4.0"));
  b.reply({{"downloadable", {kit("p", "Pack", "acoustic")}}, {"installing", {{{"id", "p"}, {"bytes", 1}}}}});
  b.ui->kits_asked_at = b.host.time + 100;  // no renewal in the way
  b.click(b.at("tb_act").centre());
  EXPECT_TRUE(b.drew("Downloading\u2026"));
  EXPECT_EQ(b.host.commands_of("tamblo_pack_install").size(), 1u) << "the button is disabled";
  b.double_click(b.at("tb_row:p").centre());
  EXPECT_EQ(b.host.commands_of("tamblo_pack_install").size(), 2u) << "a double click on the row still sends";

  Browser i;
  i.ui->browser_open = true;
  i.reply({{"installed", {kit("a", "A", "acoustic"), kit("b", "B", "acoustic")}}});
  i.double_click(i.at("tb_row:b").centre());
  ASSERT_EQ(i.host.commands_of("tamblo_kit_load").size(), 1u);
  // The kit is named by its path, not its id, and the track is the one handed to the browser by
  // step.
  EXPECT_EQ(i.host.commands_of("tamblo_kit_load")[0].args, (Json{{"kit", "/kits/b"}, {"track", "plugin"}}));
  EXPECT_FALSE(i.ui->browser_open);
  EXPECT_TRUE(i.drew("Load kit"));
}

TEST(TambloBrowser, CloseLoadedAndTheSaveSection) {
  Browser b;
  b.ui->browser_open = true;
  b.reply({{"installed", {kit("a", "A", "acoustic")}}});
  b.click(b.at("tb_browser_close").centre());
  EXPECT_TRUE(b.ui->browser_open) << "Close does nothing without a loaded kit";
  // Picking a kit is not loading it: with no current kit, the picked row shows neither the loaded
  // mark nor the save section.
  b.ui->picked_kit = "a";
  b.step();
  EXPECT_FALSE(b.drew("LOADED"));
  EXPECT_FALSE(b.drew("Reload kit"));
  EXPECT_FALSE(b.drew("SAVE AS A KIT"));

  b.current = "a";
  b.step();
  EXPECT_TRUE(b.drew("LOADED"));
  EXPECT_TRUE(b.drew("Reload kit"));
  EXPECT_TRUE(b.drew("SAVE AS A KIT"));
  // A name of blanks alone sends nothing and stays in the field, while a good one is trimmed, sent
  // and then cleared.
  b.ui->save_name = "   ";
  b.click(b.at("tb_save").centre());
  EXPECT_EQ(b.host.requests_of("tamblo_kit_save"), 0u);
  EXPECT_EQ(b.ui->save_name, "   ");
  b.ui->save_name = "  My Kit ";
  b.click(b.at("tb_save").centre());
  ASSERT_EQ(b.host.requests_of("tamblo_kit_save"), 1u);
  EXPECT_EQ(b.host.requests.back().key, "tb_save");
  EXPECT_EQ(b.host.requests.back().args, (Json{{"name", "My Kit"}, {"track", "plugin"}}));
  EXPECT_EQ(b.ui->save_name, "");
  // The kit is still loaded here, so the tab alone hides the section.
  b.ui->download_tab = true;
  b.step();
  EXPECT_FALSE(b.drew("SAVE AS A KIT"));
  b.ui->download_tab = false;
  b.click(b.at("tb_browser_close").centre());
  EXPECT_FALSE(b.ui->browser_open);
}

TEST(TambloBrowser, AShrunkListClampsTheScrollInTheSameFrame) {
  Browser b;
  b.reply(many(30));
  b.ui->list_scroll = 700;
  b.step();
  // 700 lies below the 766 that 30 rows allow, so it must stay as it is.
  EXPECT_FLOAT_EQ(b.ui->list_scroll, 700);
  b.reply(many(14));
  b.step();
  // 14 rows are 616 points, which leaves 62 to scroll. A single frame after the reply has to bring
  // 700 down to that, or one frame would be drawn past the end of the list.
  EXPECT_FLOAT_EQ(b.ui->list_scroll, 14 * 44 - 554);
  b.reply(many(3));
  b.step();
  // 3 rows are shorter than the view, so 132 − 554 is negative and the scroll must stop at 0.
  EXPECT_FLOAT_EQ(b.ui->list_scroll, 0);
}

}  // namespace
