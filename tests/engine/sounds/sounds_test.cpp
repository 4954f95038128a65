/*
 * Runs the sound commands through commands::plugin_command and compares their answers with the
 * sounds.json they leave behind. The fixture points the settings variable into a temporary folder,
 * so each test has a file of its own, which it writes by hand or lets a star create. Reading
 * tolerates a damaged file and leaves it alone; the next star keeps it aside and starts afresh. A
 * star that cannot be saved is held in memory until a later one gets through.
 */
#include "engine/sounds/commands.h"

#include <gtest/gtest.h>

#include "engine/commands/dispatcher.h"
#include "engine/sounds/prefs.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"
#include "tests/support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using commands::Json;

struct Sounds : ::testing::Test {
  fixtures::TempDir tmp;
  EnvGuard env;
  model::Plugin model;
  // Only names the folder and does not create it: a test that writes the file by hand must make
  // the folder first, while a star makes it itself.
  void SetUp() override { env.set("KESTRUNE_SETTINGS_DIR", (tmp / "settings").string()); }
  fs::path file() { return tmp / "settings" / "sounds.json"; }
  commands::Outcome run(const char* name, Json args) { return commands::plugin_command(name, args, model); }
  // Asks for the favourites through the command rather than the file, so it also sees stars held
  // only in memory. Instrument ids come back too, although the kind says preset.
  std::vector<std::string> listed() {
    auto out = run("sound_list", {{"favorites", true}, {"kind", "preset"}, {"limit", 2000}});
    EXPECT_TRUE(out.is_value());
    std::vector<std::string> ids;
    for (auto& item : out.value["items"]) ids.push_back(item["id"]);
    return ids;
  }
};

TEST_F(Sounds, FavouritesRoundTripThroughTheFile) {
  EXPECT_TRUE(listed().empty());  // no file yet
  auto on = run("sound_favorite", {{"id", "preset:ondril:Glass Keys"}, {"on", true}});
  ASSERT_TRUE(on.is_value());
  EXPECT_EQ(on.value, Json({{"favorite", true}}));
  ASSERT_TRUE(run("sound_favorite", {{"id", "inst:zorvik"}}).is_value());  // "on" absent: true
  EXPECT_EQ(listed(), (std::vector<std::string>{"preset:ondril:Glass Keys", "inst:zorvik"}));
  // Pins the exact bytes: the order of starring, an indent of two spaces and no newline at the
  // end.
  EXPECT_EQ(fixtures::read_bytes(file()),
            "{\n  \"favorites\": [\n    \"preset:ondril:Glass Keys\",\n    \"inst:zorvik\"\n  ]\n}");

  // Starring again moves the id to the end; turning it off removes it.
  ASSERT_TRUE(run("sound_favorite", {{"id", "preset:ondril:Glass Keys"}, {"on", true}}).is_value());
  EXPECT_EQ(listed(), (std::vector<std::string>{"inst:zorvik", "preset:ondril:Glass Keys"}));
  auto off = run("sound_favorite", {{"id", "inst:zorvik"}, {"on", false}});
  EXPECT_EQ(off.value, Json({{"favorite", false}}));
  EXPECT_EQ(listed(), (std::vector<std::string>{"preset:ondril:Glass Keys"}));
  EXPECT_EQ(sounds::load_prefs().favorites, (std::vector<std::string>{"preset:ondril:Glass Keys"}));
}

TEST_F(Sounds, OtherKeysOfTheFileSurviveARewrite) {
  fs::create_directories(tmp / "settings");
  fixtures::write_bytes(file(), R"({"favorites": ["inst:eq"], "recent": ["inst:ondril"], "volume": 0.5})");
  ASSERT_TRUE(run("sound_favorite", {{"id", "inst:ondril"}}).is_value());
  auto doc = Json::parse(fixtures::read_bytes(file()));
  EXPECT_EQ(doc["favorites"], Json::array({"inst:eq", "inst:ondril"}));
  EXPECT_EQ(doc["recent"], Json::array({"inst:ondril"}));
  EXPECT_EQ(doc["volume"], 0.5);
}

// Ids of the analog synth's old name read as their current form, from the file and from a
// command alike.
TEST_F(Sounds, OldAnalogSynthIdsAreUpgraded) {
  fs::create_directories(tmp / "settings");
  // The prefix is matched by exact case, so "Inst:quarrow" stays as it is; in the preset id both
  // the synth part and the preset name are replaced.
  fixtures::write_bytes(file(), R"({"favorites": ["inst:quarrow", "preset:quarrow:Clavinet Bite", "Inst:quarrow"]})");
  EXPECT_EQ(sounds::load_prefs().favorites,
            (std::vector<std::string>{"inst:zorvik", "preset:zorvik:Clav Bite", "Inst:quarrow"}));
  ASSERT_TRUE(run("sound_favorite", {{"id", "preset:zorvik:Zorvik Organ"}}).is_value());
  // The synth part is already current here, yet the preset name is still replaced.
  EXPECT_EQ(sounds::load_prefs().favorites.back(), "preset:zorvik:Hearth Organ");
}

TEST_F(Sounds, OnThatIsNoBooleanCountsAsOn) {
  auto out = run("sound_favorite", {{"id", "inst:eq"}, {"on", 0}});
  EXPECT_EQ(out.value, Json({{"favorite", true}}));
  EXPECT_EQ(listed(), std::vector<std::string>{"inst:eq"});
}

TEST_F(Sounds, AMissingIdIsRefusedAndNothingIsWritten) {
  // No id, an id that is not a string and arguments that are no object get the same answer.
  for (Json args : {Json::object(), Json{{"id", 3}}, Json::array()}) {
    auto out = run("sound_favorite", args);
    ASSERT_TRUE(out.is_error());
    EXPECT_EQ(out.error, "missing 'id'");
  }
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Sounds, AnUnreadableFileCountsAsNoFavourites) {
  fs::create_directories(tmp / "settings");
  fixtures::write_bytes(file(), "{\"favorites\": [");
  EXPECT_TRUE(listed().empty());
  // Entries that are not strings are skipped one by one, while text that does not parse yields an
  // empty list.
  fixtures::write_bytes(file(), "{\"favorites\": [\"inst:eq\", 4, null]}");
  EXPECT_EQ(listed(), std::vector<std::string>{"inst:eq"});
}

// Files the strict reader cannot take: the next star keeps each aside, byte for byte, under a name
// that says so and tells where; the new file holds the star alone.
TEST_F(Sounds, AnUnreadableFileIsKeptAsideNeverOverwritten) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');  // valid, beyond the reader's depth
  // The text with 1e999 keeps to the JSON grammar, but its number exceeds a double; the last text
  // is valid JSON, but an array instead of an object.
  const std::string cases[] = {
      R"({"favorites": ["inst:eq", "inst:ondril"], "recent": [)" + deep + "]}",
      R"({"favorites": ["inst:eq"], "gain": 1e999})",
      "{\"favorites\": [\"inst:eq\"\n  \"inst:ondril\"]}",  // a hand edit without its comma
      "{\"favorites\": [\"inst:\xff\"]}",                     // not UTF-8
      R"(["inst:eq"])",
  };
  fs::create_directories(tmp / "settings");
  int n = 0;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    ++n;
    fixtures::write_bytes(file(), text);
    // The file was replaced since the last round, so an empty list shows that it is read again
    // rather than remembered.
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(fixtures::read_bytes(file()), text);  // reading changes nothing
    // Names already taken are passed over: the first round gets no number, the second gets 2, the
    // third 3.
    const fs::path aside = tmp / "settings" / (n == 1 ? "sounds.unreadable.json" : "sounds.unreadable-" + std::to_string(n) + ".json");
    auto out = run("sound_favorite", {{"id", "inst:zorvik"}});
    ASSERT_TRUE(out.is_value());
    EXPECT_EQ(out.value, Json({{"favorite", true}, {"kept_aside", aside.string()}}));
    EXPECT_EQ(fixtures::read_bytes(aside), text);
    EXPECT_EQ(listed(), std::vector<std::string>{"inst:zorvik"});
    // The new file is readable again: the next star adds to it and keeps nothing aside.
    auto again = run("sound_favorite", {{"id", "inst:eq"}});
    EXPECT_EQ(again.value, Json({{"favorite", true}}));
    EXPECT_EQ(listed(), (std::vector<std::string>{"inst:zorvik", "inst:eq"}));
  }
  // One current file plus one kept copy for each round, so no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "settings"), fs::directory_iterator()), 1 + n);
}

TEST_F(Sounds, AStarThatCouldNotBeWrittenIsAnErrorYetHoldsAndIsWrittenWithTheNextChange) {
  {
    // The limit ends with this block, so the star after it can be written.
    FileSizeLimit limit(0);  // no file of this process may grow: the write fails
    auto out = run("sound_favorite", {{"id", "inst:eq"}});
    ASSERT_TRUE(out.is_error());
    EXPECT_EQ(out.error.rfind("the favourite holds for this session but was not saved: ", 0), 0u) << out.error;
  }
  EXPECT_FALSE(fs::exists(file()));
  // No file exists at this point, so the star listed here comes from memory.
  EXPECT_EQ(listed(), std::vector<std::string>{"inst:eq"});

  ASSERT_TRUE(run("sound_favorite", {{"id", "inst:ondril"}}).is_value());
  EXPECT_EQ(sounds::load_prefs().favorites, (std::vector<std::string>{"inst:eq", "inst:ondril"}));
}

TEST_F(Sounds, PreviewsLiveInKestrune) {
  for (const char* name : {"sound_preview", "sound_preview_stop"}) {
    // The id is a usable one, so the refusal is about the command and not its arguments.
    auto out = run(name, {{"id", "inst:eq"}});
    ASSERT_TRUE(out.is_error());
    EXPECT_EQ(out.error, "That lives in Kestrune");
  }
}

}  // namespace
