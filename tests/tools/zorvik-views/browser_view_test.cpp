// The preset browser end to end: build/zorvik-views draws it over a settings folder of its own and
// logs what its clicks send; the logged commands then run through the synth's row in
// build/kst-host command, as the editor's panel host would run them. A card loads its preset, the
// save row stores a user preset that the next browser lists first, a star writes the favourites
// file; refused saves, unknown presets and unreadable files change nothing that is stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/kst-host/host_run.h"
#include "tests/tools/zorvik-views/views_run.h"

namespace {

namespace fs = std::filesystem;
using host_run::HostRun;
using host_run::json;
using views_run::ViewsRun;

// The browser at 1200 x 600: card k of the four columns, the save row's field and lamp, a star.
constexpr const char* kSize = " --size 1200x600";
std::string card(int k) { return std::to_string(250 + 253 * (k % 4)) + ":" + std::to_string(77 + 48 * (k / 4)); }
std::string star(int k) { return std::to_string(405 + 253 * (k % 4)) + ":" + std::to_string(69 + 48 * (k / 4)); }
constexpr const char* kSaveField = "700:14";
constexpr const char* kSaveLamp = "883:14";

struct Settings {
  host_run::Dir dir;
  std::string env() const { return "KESTRUNE_SETTINGS_DIR='" + (dir.path / "settings").string() + "' "; }
  fs::path presets() const { return dir.path / "settings" / "presets"; }
  ViewsRun browser(const std::string& args) const { return views_run::views("browser" + std::string(kSize) + " " + args, env()); }
  // One logged command run through the synth's row.
  HostRun run(const json& command, const std::string& more = "") const {
    return host_run::kst_host("kst:zorvik",
                              "command " + host_run::module() + " " + command["name"].get<std::string>() + " '" +
                                  command["args"].dump() + "' " + more,
                              env());
  }
};

std::string slurp(const fs::path& p) { return host_run::slurp(p.string()); }

TEST(ZorvikBrowserView, ACardLoadsItsPresetAndASavedSoundIsListedFirstNextTime) {
  const Settings s;
  // The fifth card is "Fat Fingers": a load, then its audition.
  const ViewsRun pick = s.browser("--click " + card(4));
  ASSERT_EQ(pick.rc, 0) << pick.err;
  ASSERT_EQ(pick.j["commands"].size(), 2u) << pick.j.dump();
  EXPECT_EQ(pick.j["commands"][0], (json{{"name", "zorvik_patch"},
                                         {"args", {{"track", "plugin"}, {"preset", "Fat Fingers"}, {"from", "panel"}}}}));
  EXPECT_EQ(pick.j["commands"][1], (json{{"name", "zorvik_audition"}, {"args", {{"preset", "Fat Fingers"}}}}));
  const HostRun load = s.run(pick.j["commands"][0], "--state-out " + s.dir / "loaded.json");
  ASSERT_EQ(load.rc, 0) << load.err;
  EXPECT_EQ(load.j["error"], nullptr);
  EXPECT_EQ(load.j["state"], (json{{"preset", "Fat Fingers"}}));
  EXPECT_EQ(load.j["answer"]["preset"], "Fat Fingers");

  // The save row: the typed name trimmed; a blank name sends nothing.
  const ViewsRun blank = s.browser(std::string("--type '") + kSaveField + ":   ' --click " + kSaveLamp);
  ASSERT_EQ(blank.rc, 0) << blank.err;
  EXPECT_TRUE(blank.j["commands"].empty());
  const ViewsRun typed = s.browser(std::string("--type '") + kSaveField + ":  Dusty Keys ' --click " + kSaveLamp);
  ASSERT_EQ(typed.rc, 0) << typed.err;
  ASSERT_EQ(typed.j["commands"].size(), 1u) << typed.j.dump();
  EXPECT_EQ(typed.j["commands"][0],
            (json{{"name", "zorvik_preset_save"}, {"args", {{"track", "plugin"}, {"name", "Dusty Keys"}}}}));
  const HostRun saved = s.run(typed.j["commands"][0], "--state-in " + s.dir / "loaded.json");
  ASSERT_EQ(saved.rc, 0) << saved.err;
  EXPECT_EQ(saved.j["error"], nullptr);
  EXPECT_EQ(saved.j["state"], (json{{"preset", "Dusty Keys"}}));
  ASSERT_TRUE(saved.j["answer"]["file"].is_string()) << saved.out;
  const fs::path file = saved.j["answer"]["file"].get<std::string>();
  EXPECT_EQ(file.parent_path(), s.presets() / "zorvik");
  EXPECT_TRUE(fs::exists(file));

  // The next browser lists the user preset first; loading it through the row names it.
  const ViewsRun again = s.browser("--state '{\"preset\":\"Dusty Keys\"}' --click " + card(0) + " --png " +
                                   views_run::artefact("zorvik_views_browser.png"));
  ASSERT_EQ(again.rc, 0) << again.err;
  ASSERT_FALSE(again.j["commands"].empty());
  EXPECT_EQ(again.j["commands"][0]["args"]["preset"], "Dusty Keys");
  const HostRun mine = s.run(again.j["commands"][0]);
  ASSERT_EQ(mine.rc, 0) << mine.err;
  EXPECT_EQ(mine.j["error"], nullptr);
  EXPECT_EQ(mine.j["state"], (json{{"preset", "Dusty Keys"}}));
}

TEST(ZorvikBrowserView, AStarWritesTheFavouritesFileAndBadInputLeavesStoredDataAsItWas) {
  const Settings s;
  fs::create_directories(s.presets() / "zorvik");
  const std::string broken = "{\"name\": \"Half";
  std::ofstream(s.presets() / "zorvik" / "half.json", std::ios::binary) << broken;
  const std::string latin1 = "Caf\xE9 Pad\nFat Fingers";
  std::ofstream(s.presets() / "zorvik-favourites.txt", std::ios::binary) << latin1;

  // The unreadable preset is not listed (the first card is the first factory preset) and the
  // unreadable favourites file is kept aside before the star's list replaces it.
  const ViewsRun starred = s.browser("--click " + star(0) + " --click " + card(0) + " --png " +
                                     views_run::artefact("zorvik_views_browser_starred.png"));
  ASSERT_EQ(starred.rc, 0) << starred.err;
  ASSERT_FALSE(starred.j["commands"].empty());
  EXPECT_EQ(starred.j["commands"][0]["args"]["preset"], "Rubber Funk");
  EXPECT_EQ(slurp(s.presets() / "zorvik-favourites.txt"), "Rubber Funk");
  EXPECT_EQ(slurp(s.presets() / "zorvik-favourites.txt.unreadable"), latin1);
  EXPECT_EQ(slurp(s.presets() / "zorvik" / "half.json"), broken);

  // A second star on the same card takes it out again; the file is empty, not missing.
  const ViewsRun unstarred = s.browser("--click " + star(0));
  ASSERT_EQ(unstarred.rc, 0) << unstarred.err;
  EXPECT_TRUE(fs::exists(s.presets() / "zorvik-favourites.txt"));
  EXPECT_EQ(slurp(s.presets() / "zorvik-favourites.txt"), "");

  // A save under a factory name and a load of a preset nobody has are refused; nothing changes.
  const HostRun factory = s.run(json{{"name", "zorvik_preset_save"}, {"args", {{"track", "plugin"}, {"name", "fat fingers"}}}});
  ASSERT_EQ(factory.rc, 0) << factory.err;
  EXPECT_EQ(factory.j["error"], "'fat fingers' is a factory preset; save yours under another name");
  EXPECT_EQ(factory.j["state"], nullptr);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(s.presets() / "zorvik")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  const HostRun unknown = s.run(json{{"name", "zorvik_patch"}, {"args", {{"track", "plugin"}, {"preset", "Qqqq Zzzz"}, {"from", "panel"}}}});
  ASSERT_EQ(unknown.rc, 0) << unknown.err;
  EXPECT_TRUE(unknown.j["error"].is_string()) << unknown.out;
  EXPECT_EQ(unknown.j["state"], nullptr);
  EXPECT_EQ(slurp(s.presets() / "zorvik" / "half.json"), broken);
}

}  // namespace
