// The wavetable synth's PRESETS page as a user drives it in `kst-host gui` under Xvfb, with a
// settings folder of its own: the page drawn at a wide and a compact size (pictures kept as
// artefacts), a preset loaded from its row and the detail pane's Load button, a star set, a
// search typed and loaded with the keys, the recents file written after each load, a refused
// save, and the stored files the run had no reason to touch left as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/ondril_gui.h"

namespace {

using namespace host_run;
using J = nlohmann::json;

// `kst-host gui` on the synth's row in a window under Xvfb, with its own settings folder.
J gui(const std::string& settings, const std::string& args) {
  return ondril_gui::gui(args, true, "KESTRUNE_SETTINGS_DIR='" + settings + "' ");
}

constexpr unsigned kAccent = 0x38E2C4;
constexpr unsigned kWell = 0x040C10;

std::string preset_of(const fs::path& state_file) {
  const J device = device_state(state_file.string());
  if (device.is_null()) return "<no state>";
  return device.is_object() && device.contains("preset") && device["preset"].is_string()
             ? device["preset"].get<std::string>()
             : "<none>";
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The page at its sizes: the sidebar and the detail pane at 1300 points, the list alone in the
// compact panel.
TEST(OndrilBrowserRow, ThePresetsPageIsDrawnAtItsSizes) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const struct {
    const char* size;
    int w, h;
    bool detail;
  } cases[] = {{"1300x782", 1300, 782, true}, {"1000x442", 1000, 442, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Dir d;
    const std::string png = artefact(std::string("ondril_browser_") + c.size + ".png");
    fs::remove(png);
    // Opened, and a row selected so that the detail pane shows its preset.
    const J out = gui(d / "settings", std::string("--size ") + c.size + " --frames 20 --click-id " +
                                          (c.detail ? "ondril_views.3" : "ondril_preset") +
                                          " --click-id ondril_pre.Reese --png " + png);
    ASSERT_TRUE(out.is_object()) << out.dump();
    const Picture p(png);
    ASSERT_EQ(p.w, c.w);
    // The search well and the rows' dark wells; the selected sidebar row and the titles in the accent.
    EXPECT_GT(p.count(kWell, 200, 60, c.w - 10, 100, 2), 1000u);
    if (c.detail) {
      EXPECT_GT(p.count(kAccent, 10, 60, 206, 120, 24), 30u);        // "LIBRARY" and the lit "All presets" bar
      EXPECT_GT(p.count(kWell, 970, 120, 1280, 330, 2), 5000u);  // the detail's thumbnail well
      EXPECT_GT(p.count(kAccent, 970, 120, 1280, 330, 40), 150u);  // and its swells
    }
  }
}

// Loading from a row, a star, the recents file, a typed search loaded with the keys, a refused
// save; the user's own preset file and the unreadable one are never rewritten.
TEST(OndrilBrowserRow, LoadStarSearchAndRecentsEndToEnd) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir d;
  const fs::path settings = d / "settings";
  const std::string mine =
      R"({"name": "Mine", "type": "ondril", "category": "", "about": "kept as it is", "tags": [], "params": {}})";
  put(settings / "presets" / "ondril" / "mine.json", mine);
  put(settings / "presets" / "ondril" / "broken.json", "{this is not a preset");
  put(settings / "ondril-recent.json", "[1, 2, 3]");  // malformed: ignored, replaced by the next load

  // A row, then the detail pane's Load; the star of another row.
  const std::string png = artefact("ondril_browser_load.png");
  J out = gui(settings.string(), "--size 1300x782 --frames 40 --click-id ondril_views.3 --click-id ondril_pre.Reese "
                                 "--click-id ondril_dload --click-id ondril_pstar.Wobble --state-out " +
                                     (d / "state1.json") + " --png " + png);
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(preset_of(d / "state1.json"), "Reese");
  EXPECT_EQ(slurp((settings / "ondril-recent.json").string()), R"(["Reese"])");
  const J prefs = J::parse(slurp((settings / "sounds.json").string()), nullptr, false);
  ASSERT_TRUE(prefs.is_object()) << slurp((settings / "sounds.json").string());
  EXPECT_EQ(prefs["favorites"], J::array({"preset:ondril:Wobble"}));
  EXPECT_EQ(slurp((settings / "presets" / "ondril" / "mine.json").string()), mine);
  EXPECT_EQ(slurp((settings / "presets" / "ondril" / "broken.json").string()), "{this is not a preset");
  // The loaded row's name and its "LOADED" badge are lit in the picture.
  const Picture loaded(png);
  EXPECT_GT(loaded.count(0x77E4DC, 216, 100, 950, 400, 40), 5u);
  EXPECT_GT(loaded.count(0xD6E6FF, 216, 100, 950, 400, 60), 3u);

  // A search typed into the field (which has the keyboard on opening), the first row taken with
  // Down and loaded with Return; the earlier load moves down the recents file.
  out = gui(settings.string(), "--size 1300x782 --frames 60 --state-in " + (d / "state1.json") +
                                   " --click-id ondril_views.3 --key w --key o --key b --key b --key l --key Down "
                                   "--key Return --state-out " + (d / "state2.json") + " --png " +
                                   artefact("ondril_browser_search.png"));
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(preset_of(d / "state2.json"), "Wobble");
  EXPECT_EQ(slurp((settings / "ondril-recent.json").string()), R"(["Wobble","Reese"])");

  // Saving under a factory name is refused: no file is written, the error is on the status line.
  const std::string refused = artefact("ondril_browser_refused_save.png");
  out = gui(settings.string(), "--size 1300x782 --frames 60 --click-id ondril_views.3 --click-id ondril_save_name "
                               "--key r --key e --key e --key s --key e --click-id ondril_save --png " + refused);
  ASSERT_TRUE(out.is_object()) << out.dump();
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(settings / "presets" / "ondril")) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
  const Picture r(refused);
  EXPECT_GT(r.count(0xE06A4A, 0, 782 - 22, 700, 782, 40), 10u);  // the footer's error text

  // A name that tries to climb out of the folder is saved inside it.
  out = gui(settings.string(), "--size 1300x782 --frames 60 --click-id ondril_views.3 --click-id ondril_save_name "
                               "--key period --key period --key slash --key e --key v --key i --key l "
                               "--click-id ondril_save --png " + artefact("ondril_browser_saved.png"));
  ASSERT_TRUE(out.is_object()) << out.dump();
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(d.path)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), d.path).string();
    if (rel.find("evil") != std::string::npos) names.push_back(rel);
  }
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("settings/presets/ondril/", 0), 0u) << names[0];
  const J saved = J::parse(slurp((d.path / names[0]).string()), nullptr, false);
  EXPECT_EQ(saved["name"], "../evil");
}

}  // namespace
