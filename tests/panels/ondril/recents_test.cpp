// The favourites and recents of the wavetable synth panel's preset browser in headless frames:
// the recents file in a temporary settings folder (read once, rewritten compact after every
// recorded load, refused when too large or malformed, none without a path or a folder), and the
// favourites as the browser's rows and detail pane edit them.
#include "panels/ondril/recents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/util/file_io.h"
#include "panels/ondril/ondril.h"
#include "tests/panels/ondril/browser_frames.h"
#include "tests/panels/ondril/temp_settings.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ui::Rect;
using ui::Vec2;

using testing_ondril::TempDir;

// One open panel; loading a preset draws a frame.
struct Panel : testing_ondril::PanelFrames {
  void load(const std::string& preset) {
    PanelFrames::load(preset);
    frame();
  }
};

std::string slurp(const fs::path& p) { return util::read_file(p).value_or("<none>"); }
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(OndrilRecents, LoadsAreRecordedNewestFirstWithoutDuplicates) {
  TempDir tmp;
  const fs::path file = tmp.path / "ondril-recent.json";
  Panel p;
  p.host.recent_file = file.string();
  p.frame();  // opened on "Init": nothing recorded
  p.load("A");
  p.load("B");
  p.load("A");
  EXPECT_EQ(p.ui.browser.recents, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(slurp(file), R"(["A","B"])");
  // "Init", and a user preset called Init, are never recorded; a frame without a change writes nothing.
  p.model.state.reset();
  p.frame();
  p.load("Init");
  EXPECT_EQ(slurp(file), R"(["A","B"])");
  fs::remove(file);
  for (int i = 0; i < 5; ++i) p.frame();
  EXPECT_FALSE(fs::exists(file));
  // 31 different loads keep the newest 30.
  for (int i = 0; i < 31; ++i) p.load("P" + std::to_string(i));
  ASSERT_EQ(p.ui.browser.recents.size(), 30u);
  EXPECT_EQ(p.ui.browser.recents.front(), "P30");
  EXPECT_EQ(p.ui.browser.recents.back(), "P1");
  EXPECT_EQ(json::parse(slurp(file)), json(p.ui.browser.recents));
  // No temporary sibling is left behind.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(tmp.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST(OndrilRecents, ThePresetLoadedWhenThePanelOpensIsNotRecorded) {
  TempDir tmp;
  Panel p;
  p.host.recent_file = (tmp.path / "ondril-recent.json").string();
  p.load("Opened With");
  p.frame();
  EXPECT_TRUE(p.ui.browser.recents.empty());
  EXPECT_FALSE(fs::exists(tmp.path / "ondril-recent.json"));
  p.load("Next");
  EXPECT_EQ(p.ui.browser.recents, std::vector<std::string>{"Next"});
}

TEST(OndrilRecents, TheFileIsReadOnceAndShownWhole) {
  TempDir tmp;
  const fs::path file = tmp.path / "ondril-recent.json";
  json forty = json::array();
  for (int i = 0; i < 40; ++i) forty.push_back("N" + std::to_string(i));
  put(file, forty.dump(2));
  Panel p;
  p.host.recent_file = file.string();
  p.frame();
  EXPECT_EQ(p.ui.browser.recents.size(), 40u);
  EXPECT_EQ(p.ui.browser.count({ondril::browser::Cat::Recent}), 40u);
  put(file, R"(["Changed"])");
  p.frame();
  EXPECT_EQ(p.ui.browser.recents.size(), 40u);  // not read again
  p.load("New");
  ASSERT_EQ(p.ui.browser.recents.size(), 30u);
  EXPECT_EQ(p.ui.browser.recents[0], "New");
  EXPECT_EQ(p.ui.browser.recents[1], "N0");
}

TEST(OndrilRecents, AMalformedOrHugeFileIsIgnoredAndReplacedByTheNextLoad) {
  const std::string long_name(257, 'x');
  const std::string huge = "[" + std::string(70 * 1024, ' ') + "\"A\"]";
  const std::string cases[] = {"{not json", "3", R"({"a":1})", R"(["A",3])", "[\"" + long_name + "\"]", huge, ""};
  for (const std::string& text : cases) {
    TempDir tmp;
    const fs::path file = tmp.path / "ondril-recent.json";
    put(file, text);
    Panel p;
    p.host.recent_file = file.string();
    p.frame();
    EXPECT_TRUE(p.ui.browser.recents.empty()) << text.substr(0, 40);
    EXPECT_EQ(slurp(file), text);  // left as it was until a load
    p.load("Z");
    EXPECT_EQ(slurp(file), R"(["Z"])");
  }
  // A name of exactly 256 bytes is read.
  TempDir tmp;
  const fs::path file = tmp.path / "ondril-recent.json";
  put(file, json::array({std::string(256, 'y')}).dump());
  Panel p;
  p.host.recent_file = file.string();
  p.frame();
  EXPECT_EQ(p.ui.browser.recents.size(), 1u);
}

TEST(OndrilRecents, WithoutAPathOrAFolderTheListLivesInMemory) {
  Panel p;
  p.frame();
  p.load("A");
  p.load("B");
  EXPECT_EQ(p.ui.browser.recents, (std::vector<std::string>{"B", "A"}));
  TempDir tmp;
  Panel q;
  q.host.recent_file = (tmp.path / "missing" / "ondril-recent.json").string();
  q.frame();
  q.load("A");
  q.load("B");
  EXPECT_EQ(q.ui.browser.recents, (std::vector<std::string>{"B", "A"}));
  EXPECT_FALSE(fs::exists(tmp.path / "missing"));
  EXPECT_TRUE(q.host.statuses.empty());
}

TEST(OndrilFavourites, TheBrowserAsksOnceAndEditsTheLocalList) {
  testing_ondril::TempSettings settings;
  Panel p;
  p.ui.view = ondril::kViewPresets;
  for (int i = 0; i < 10; ++i) p.frame();
  ASSERT_EQ(p.host.requests.size(), 1u);
  EXPECT_EQ(p.host.requests[0].key, "ondril_favs");
  p.host.replies["ondril_favs"] = host::Outcome::ok(
      json{{"items", json::array({json{{"id", "preset:ondril:Wobble"}}, json{{"id", "preset:zorvik:Wobble"}}, 7})}});
  p.frame();
  EXPECT_EQ(p.ui.browser.favs, std::vector<std::string>{"Wobble"});
  EXPECT_EQ(p.host.requests.size(), 1u);
  // A row's star: un-starring removes every copy, starring appends; the local list keeps a
  // change the engine refused.
  p.ui.browser.favs = {"Growl", "Reese", "Growl"};
  p.ui.browser.filter_key.reset();
  p.host.answers["sound_favorite"] = host::Outcome::fail("cannot store the preferences");
  p.ui.browser.query = "growl";
  p.click("ondril_pstar.Growl");
  EXPECT_EQ(p.ui.browser.favs, std::vector<std::string>{"Reese"});
  p.click("ondril_pstar.Growl");
  EXPECT_EQ(p.ui.browser.favs, (std::vector<std::string>{"Reese", "Growl"}));
  EXPECT_EQ(p.host.commands.back().args, (json{{"id", "preset:ondril:Growl"}, {"on", true}}));
  // Starring a favourite again moves it to the end.
  ondril::ondril_set_fav(p.host, p.ui, "Reese", true);
  EXPECT_EQ(p.ui.browser.favs, (std::vector<std::string>{"Growl", "Reese"}));
  ondril::ondril_set_fav(p.host, p.ui, "Reese", false);
  EXPECT_EQ(p.ui.browser.favs, std::vector<std::string>{"Growl"});
  EXPECT_EQ(p.host.commands.back().args, (json{{"id", "preset:ondril:Reese"}, {"on", false}}));
  EXPECT_EQ(p.host.requests.size(), 1u);
}

}  // namespace
