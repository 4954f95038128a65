// The Ondril synth's commands as the panel sends them: patch edits with user and factory
// presets and their tables, saving a user preset, and every refusal leaving the model as it was.
#include "engine/commands/ondril.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/commands/dispatcher.h"
#include "engine/dsp/ondril/patch.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/fx_presets/store.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;
namespace od = dsp::ondril;
namespace presets = dsp::ondril::presets;
using commands::Json;
using commands::Outcome;
using od::patch::State;

// A small factory library: one preset with two tables, one with a missing table, one without.
constexpr std::string_view kText =
    "= Two Tables | pad | carries two tables | t | -3\n"
    "tables: Table_A Table_B\n"
    "set: osc1_table=160 voices=4\n"
    "= Broken | pad | its second table is missing | t\n"
    "tables: Table_A Nowhere\n"
    "= Warm Pad | pad | factory namesake | t\n"
    "osc1: level=0.5\n"
    "= Plain | lead | no tables | t\n"
    "set: mode=mono\n";

// The tables differ only by name, so comparing whole tables shows which one ended up in a slot.
od::recipes::UserTable table(const char* name) { return {name, "", 1, 1, "//8AAA=="}; }

// Puts a small factory library in place of the built-in one for the length of each test. The
// library is a member, so the pointer that is handed out is valid only while the fixture lives.
struct OndrilCommands : ::testing::Test {
  fixtures::TempDir tmp;
  EnvGuard env;
  presets::testing::Library library;

  void SetUp() override {
    env.set("KESTRUNE_SETTINGS_DIR", (tmp / "settings").string());
    auto parsed = presets::parse_src(kText);
    ASSERT_TRUE(parsed) << parsed.error();
    library.presets = std::move(parsed).value();
    // Keys are the identifiers used on the "tables:" lines, while the tables carry display names.
    // "Nowhere" has no entry, which is what makes the Broken preset fail.
    library.baked = {{"Table_A", table("Table A")}, {"Table_B", table("Table B")}};
    presets::testing::use_library(&library);
  }
  // Takes the pointer back before the member it points to is destroyed.
  void TearDown() override { presets::testing::use_library(nullptr); }

  // glide_ms is in no preset used here, so finding it afterwards shows that the map was kept, and
  // missing it shows that the map was cleared.
  static model::Plugin ondril(std::optional<std::string> state = std::nullopt) {
    model::Plugin m;
    m.device_id = "ondril";
    m.params = {{"glide_ms", 50.0}};
    m.state = std::move(state);
    return m;
  }
  // An empty optional in user stands for an unused slot, so a table can sit in slot 1 with slot 0
  // free.
  static std::string state_with(std::optional<std::string> preset, std::vector<std::optional<od::recipes::UserTable>> user) {
    State s;
    s.preset = std::move(preset);
    s.user = std::move(user);
    return s.encode().value();
  }
};

TEST_F(OndrilCommands, OnlyItsOwnCommandsOnOndrilModels) {
  model::Plugin eq;
  eq.device_id = "eq";
  EXPECT_TRUE(commands::ondril::plugin_command("synth_patch", Json::object(), eq).is_not_mine());
  model::Plugin upper = ondril();
  upper.device_id = "Ondril";
  EXPECT_TRUE(commands::ondril::plugin_command("synth_patch", Json::object(), upper).is_not_mine());
  model::Plugin m = ondril();
  for (const char* name : {"zorvik_patch", "synth_tables", "synth_presets", ""})
    EXPECT_TRUE(commands::ondril::plugin_command(name, Json::object(), m).is_not_mine()) << name;
  // Through the dispatcher the synth's command is found, the others live in the workstation.
  EXPECT_TRUE(commands::plugin_command("synth_patch", {{"params", {{"voices", 3}}}}, m).is_value());
  EXPECT_EQ(m.params.at("voices"), 3.0);
  // What no handler claims comes back from the dispatcher as this one error, whether or not such a
  // command exists.
  for (const char* name : {"sound_preview", "synth_tables", "no_such_command"}) {
    const Outcome out = commands::plugin_command(name, Json::object(), m);
    ASSERT_TRUE(out.is_error()) << name;
    EXPECT_EQ(out.error, "That lives in Kestrune");
  }
}

TEST_F(OndrilCommands, AUserPresetComesBeforeTheFactoryOneUnlessACategoryIsGiven) {
  fx_presets::UserPreset user;
  user.name = "Warm Pad";
  user.type = "ondril";
  user.params = {{"voices", 6.0}, {"filter1_type", 3.0}};
  // The stored state carries another preset name on purpose: after loading, the name must be that
  // of the preset itself.
  user.state = state_with("old name", {std::nullopt, table("Mine")});
  ASSERT_TRUE(fx_presets::save(user));

  // The table in slot 0 must disappear: a user preset brings its whole slot list, empty slots
  // included.
  model::Plugin m = ondril(state_with("Plain", {table("Kept")}));
  Outcome out = commands::ondril::plugin_command("synth_patch", {{"preset", "  warm PAD"}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(m.params, user.params);  // the map was emptied first
  const State s = State::parse(m.state);
  EXPECT_EQ(s.preset, "Warm Pad");
  ASSERT_EQ(s.user.size(), 2u);
  EXPECT_FALSE(s.user[0]);
  EXPECT_EQ(s.user[1]->name, "Mine");
  EXPECT_EQ(out.value["preset"], "Warm Pad");

  m = ondril();
  // The saved preset has no category, so asking for "pad" skips it and reaches the factory preset
  // of the same name.
  out = commands::ondril::plugin_command("synth_patch", {{"preset", "warm pad"}, {"category", "pad"}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(m.params, (dsp::ParamMap{{"osc1_level", 0.5}}));
}

TEST_F(OndrilCommands, AFactoryPresetsTablesFillTheFirstUserSlots) {
  // The preset's two tables go into slots 0 and 1, over "One" and the empty slot. "Three" keeps
  // its place, and "Four" is dropped because three slots remain.
  model::Plugin m = ondril(state_with(std::nullopt, {table("One"), std::nullopt, table("Three"), table("Four")}));
  Outcome out = commands::ondril::plugin_command("synth_patch", {{"preset", "two tables"}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  State s = State::parse(m.state);
  EXPECT_EQ(s.preset, "Two Tables");
  ASSERT_EQ(s.user.size(), 3u);
  EXPECT_EQ(s.user[0], table("Table A"));
  EXPECT_EQ(s.user[1], table("Table B"));
  EXPECT_EQ(s.user[2], table("Three"));
  // The -3 at the end of the preset's heading becomes level_db, and glide_ms is gone because the
  // map is cleared first.
  EXPECT_EQ(m.params, (dsp::ParamMap{{"level_db", -3.0}, {"osc1_table", 160.0}, {"voices", 4.0}}));
  EXPECT_EQ(out.value["preset"], "Two Tables");

  // A preset without tables keeps the user slots.
  out = commands::ondril::plugin_command("synth_patch", {{"preset", "plain"}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  const State after = State::parse(m.state);
  EXPECT_EQ(after.preset, "Plain");
  EXPECT_EQ(after.user, s.user);

  // "params" alone keeps the preset name although the sound changed.
  out = commands::ondril::plugin_command("synth_patch", {{"params", {{"voices", 9}}}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(State::parse(m.state).preset, "Plain");
  EXPECT_EQ(out.value["preset"], "Plain");
}

TEST_F(OndrilCommands, InitClearsTheMapAndThePresetName) {
  model::Plugin m = ondril(state_with("Plain", {}));
  Outcome out = commands::ondril::plugin_command("synth_patch", {{"init", true}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_TRUE(m.params.empty());
  EXPECT_FALSE(m.state);  // nothing left to keep
  EXPECT_TRUE(out.value["preset"].is_null());

  // With a table in a slot the state has to stay, now without a preset name: init resets the sound
  // but not the user's tables.
  m = ondril(state_with("Plain", {table("Kept")}));
  out = commands::ondril::plugin_command("synth_patch", {{"init", true}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  const State s = State::parse(m.state);
  EXPECT_FALSE(s.preset);
  EXPECT_EQ(s.user.at(0), table("Kept"));
}

TEST_F(OndrilCommands, ARefusedEditLeavesTheModelExactlyAsItWas) {
  // The rows fail at different stages, some after part of the edit has been worked out, so
  // anything written to the model too early would show.
  const Json refused[] = {
      {{"preset", "broken"}},                                     // a missing baked table
      {{"preset", "plain"}, {"params", {{"voices", "many"}}}},    // a bad value after the preset loaded
      {{"params", {{"voices", 2}}}, {"mods", 5}},                 // a bad step after the params merged
      {{"category", "ambient"}},
  };
  for (const Json& args : refused) {
    model::Plugin m = ondril(state_with("Plain", {table("Kept")}));
    const model::Plugin before = m;
    const Outcome out = commands::ondril::plugin_command("synth_patch", args, m);
    ASSERT_TRUE(out.is_error()) << args.dump();
    EXPECT_EQ(m.params, before.params) << args.dump();
    EXPECT_EQ(m.state, before.state) << args.dump();
  }
  model::Plugin m = ondril();
  const Outcome out = commands::ondril::plugin_command("synth_patch", {{"preset", "broken"}}, m);
  // The message uses the library's spelling of the name, not the lower case that was asked for.
  EXPECT_EQ(out.error, "preset 'Broken' is missing its table 'Nowhere'");
}

TEST_F(OndrilCommands, SavingAPreset) {
  model::Plugin m = ondril(state_with("Plain", {std::nullopt, table("Mine")}));
  // Factory names are compared without case or outer spaces, but the message quotes the name
  // exactly as it was given.
  for (const char* name : {"two TABLES", "  Plain  "}) {
    const model::Plugin before = m;
    const Outcome out = commands::ondril::plugin_command("synth_preset_save", {{"name", name}}, m);
    ASSERT_TRUE(out.is_error()) << name;
    EXPECT_EQ(out.error, std::string("'") + name + "' is a factory preset; save yours under another name");
    EXPECT_EQ(m.state, before.state);
  }
  Outcome out = commands::ondril::plugin_command("synth_preset_save", Json::object(), m);
  EXPECT_EQ(out.error, "missing 'name'");
  out = commands::ondril::plugin_command("synth_preset_save", {{"name", "   "}}, m);
  EXPECT_EQ(out.error, "the preset needs a name");

  // The name is trimmed, the category is put in lower case, and the tag that is not a string is
  // left out without an error.
  out = commands::ondril::plugin_command(
      "synth_preset_save",
      {{"name", " My Sound "}, {"category", "PAD"}, {"about", "mine"}, {"tags", {"warm", 3, "wide"}}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(out.value["saved"], "My Sound");
  EXPECT_TRUE(fs::exists(out.value["file"].get<std::string>()));
  EXPECT_EQ(out.value.size(), 2u);
  const auto stored = fx_presets::find("ondril", "my sound");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "My Sound");
  EXPECT_EQ(stored->type, "ondril");
  EXPECT_EQ(stored->category, "pad");
  EXPECT_EQ(stored->about, "mine");
  EXPECT_EQ(stored->tags, (std::vector<std::string>{"warm", "wide"}));
  EXPECT_EQ(stored->params, m.params);
  const State kept = State::parse(stored->state);
  EXPECT_FALSE(kept.preset);  // the stored state carries only the tables
  EXPECT_EQ(kept.user.at(1), table("Mine"));
  // After a save the model counts as playing the new preset, so its own state takes the name that
  // the stored copy leaves out.
  EXPECT_EQ(State::parse(m.state).preset, "My Sound");
}

TEST_F(OndrilCommands, SavedFileNamesStayInsideTheKindsFolder) {
  // weakly_canonical resolves links and ".." and accepts a path that does not exist yet. Both
  // sides go through it, so a temporary directory behind a link still compares equal.
  const fs::path folder = fs::weakly_canonical(fx_presets::dir("ondril"));
  // These names are accepted, not refused: only the file name is altered to stay in the folder,
  // and the preset is still found under the name as typed.
  for (const char* name : {"../x", "a/b", "..."}) {
    model::Plugin m = ondril();
    const Outcome out = commands::ondril::plugin_command("synth_preset_save", {{"name", name}}, m);
    ASSERT_TRUE(out.is_value()) << name << ": " << out.error;
    const fs::path file = fs::weakly_canonical(out.value["file"].get<std::string>());
    EXPECT_EQ(file.parent_path(), folder) << name;
    EXPECT_TRUE(fx_presets::find("ondril", name)) << name;
  }
}

}  // namespace
