/*
 * Runs the user preset store against a real temporary settings folder and checks both what its
 * calls return and which bytes end up on disk. Tests save through the store or write files
 * directly, then read back through the listing and the name lookup. Refused or failed saves are
 * judged by comparing the whole folder tree before and after. Later tests cover the move from an
 * older folder, a listing kept true under caching, and threads or processes saving at once. The
 * settings folder is chosen by an environment variable, which the fixture has to set before the
 * first store call.
 */
#include "engine/fx_presets/store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "engine/settings/settings.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"
#include "tests/support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using fx_presets::UserPreset;

// Builds a complete preset in which only name, kind and cutoff vary, so a test can rebuild the
// expected preset with the same arguments and compare it whole. The state is left unset.
UserPreset preset(std::string name, std::string type = "zorvik", double cutoff = 0.5) {
  UserPreset p;
  p.name = std::move(name);
  p.type = std::move(type);
  p.category = "Pad";
  p.about = "slow and wide";
  p.tags = {"warm", "wide"};
  p.params = {{"cutoff", cutoff}, {"res", 0.25}};
  return p;
}

// A fresh settings folder for each test.
struct Store : ::testing::Test {
  // Members are destroyed in reverse order, so the folder outlives the guard of the variable that
  // points into it.
  fixtures::TempDir tmp;
  EnvGuard env;
  void SetUp() override { env.set("KESTRUNE_SETTINGS_DIR", (tmp / "settings").string()); }
  // Spells the path out by hand instead of asking the store, so the tests can check the store's
  // own idea of its folder against it.
  fs::path kind_dir(const char* kind) { return tmp / "settings" / "presets" / kind; }
  // Every file below the temporary folder, with its bytes.
  std::map<std::string, std::string> snapshot() {
    // Keyed by path, so two snapshots compare equal whatever order the folder is walked in. The
    // walk starts at the temporary root, which also catches files written outside the presets
    // folder. Only regular files count; a new empty folder would not show.
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(tmp.path))
      if (e.is_regular_file()) out[e.path().string()] = fixtures::read_bytes(e.path());
    return out;
  }
};

TEST_F(Store, SavedPresetsListSortedAndAreFoundIgnoringCaseAndSpace) {
  // Saved in an order that differs from the expected listing, so the listing has to sort. "Été"
  // comes last.
  for (const char* name : {"bright Lead", "Acid", "alpha", "Été"}) ASSERT_TRUE(fx_presets::save(preset(name)).ok());
  auto all = fx_presets::list("zorvik");
  std::vector<std::string> names;
  for (auto& p : all) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Acid", "alpha", "bright Lead", "Été"}));
  EXPECT_EQ(fx_presets::dir("zorvik"), kind_dir("zorvik"));

  // The lookup ignores blanks around the name and letter case, but the preset returned carries the
  // name as it was saved.
  auto found = fx_presets::find("zorvik", "  BRIGHT lead\t");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, preset("bright Lead"));
  ASSERT_TRUE(fx_presets::find("zorvik", "ÉTÉ"));  // letter case beyond ASCII
  // A beginning of a name is no match, and a name saved under one kind is not found under another.
  EXPECT_FALSE(fx_presets::find("zorvik", "bright"));
  EXPECT_FALSE(fx_presets::find("kavori", "acid"));
  EXPECT_TRUE(fx_presets::list("kavori").empty());
}

// Pins the exact bytes: field order, two-space indent, an empty list as [] and no newline at the
// end. The state is stored as a string, so JSON inside it is escaped and not nested.
TEST_F(Store, TheFileIsPrettyJsonOfTheSevenFields) {
  UserPreset p = preset("Warm Pad");
  p.tags = {};
  p.state = "{\"a\":1}";
  auto path = fx_presets::save(p);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, kind_dir("zorvik") / "warm-pad.json");
  EXPECT_EQ(fixtures::read_bytes(*path),
            "{\n"
            "  \"name\": \"Warm Pad\",\n"
            "  \"type\": \"zorvik\",\n"
            "  \"category\": \"Pad\",\n"
            "  \"about\": \"slow and wide\",\n"
            "  \"tags\": [],\n"
            "  \"params\": {\n"
            "    \"cutoff\": 0.5,\n"
            "    \"res\": 0.25\n"
            "  },\n"
            "  \"state\": \"{\\\"a\\\":1}\"\n"
            "}");
  // Counts every entry of the folder, so a leftover temporary file would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(kind_dir("zorvik")), fs::directory_iterator()), 1);  // no temporary
}

TEST_F(Store, SavingUnderTheSameNameReplacesTheOldPreset) {
  ASSERT_TRUE(fx_presets::save(preset("Pad", "zorvik", 0.1)).ok());
  // "  pAD " is the same preset as "Pad" once blanks and letter case are ignored. The new spelling
  // wins and is stored trimmed.
  auto again = fx_presets::save(preset("  pAD ", "zorvik", 0.9));
  ASSERT_TRUE(again.ok());
  auto all = fx_presets::list("zorvik");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "pAD");
  EXPECT_EQ(all[0].params.at("cutoff"), 0.9);
  EXPECT_EQ(std::distance(fs::directory_iterator(kind_dir("zorvik")), fs::directory_iterator()), 1);

  // A preset someone stored under another file name is replaced too, and its file goes.
  fixtures::write_bytes(kind_dir("zorvik") / "Old Name.json", "{\"name\": \"Bass\", \"type\": \"zorvik\"}");
  auto bass = fx_presets::save(preset("bass", "zorvik", 0.3));
  ASSERT_TRUE(bass.ok());
  EXPECT_FALSE(fs::exists(kind_dir("zorvik") / "Old Name.json"));
  EXPECT_EQ(fx_presets::find("zorvik", "BASS")->params.at("cutoff"), 0.3);
}

// "Pad!" and "Pad?" are different names but both reduce to the file name "pad". The second save
// must not overwrite the first, so it gets the suffix "-2".
TEST_F(Store, NamesThatShareAFileNameGetTheirOwnFiles) {
  auto a = fx_presets::save(preset("Pad!"));
  auto b = fx_presets::save(preset("Pad?"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->filename(), "pad.json");
  EXPECT_EQ(b->filename(), "pad-2.json");
  EXPECT_EQ(fx_presets::list("zorvik").size(), 2u);
}

TEST_F(Store, NamesNeverLeaveTheKindsFolder) {
  // The last entry passes through a const char*, so it ends at its NUL and the store sees just
  // "name".
  for (const char* name : {"../../evil", "a/b", "/etc/passwd", "..", "\\..\\x", "~", "name\0x"}) {
    auto path = fx_presets::save(preset(name));
    ASSERT_TRUE(path.ok()) << name << ": " << path.error();
    EXPECT_EQ(path->parent_path(), kind_dir("zorvik")) << name;
  }
  // Leading dots and slashes vanish, a slash between letters becomes a dash, and a name with
  // nothing usable left falls back to "preset".
  EXPECT_EQ(fx_presets::file_slug("../../evil"), "evil");
  EXPECT_EQ(fx_presets::file_slug("a/b"), "a-b");
  EXPECT_EQ(fx_presets::file_slug("~"), "preset");
  // Walks the whole temporary tree, not just the kind's folder, so a file that landed higher up
  // would be found.
  for (auto& e : fs::recursive_directory_iterator(tmp.path)) {
    if (e.is_regular_file()) {
      EXPECT_EQ(e.path().parent_path(), kind_dir("zorvik")) << e.path();
    }
  }
  // Only the file name is reduced. The full name lives inside the file, so the lookup still works
  // with the original text.
  EXPECT_TRUE(fx_presets::find("zorvik", "../../evil"));

  // A kind is one folder name, never a path.
  const auto before = snapshot();
  // Saving under such a kind is refused with an error, while listing it gives an empty list.
  // Neither may touch a file, which the snapshot after the loop confirms.
  for (const char* kind : {"../zorvik", "", "a/b", "..", "."}) {
    auto r = fx_presets::save(preset("x", kind));
    ASSERT_FALSE(r.ok()) << kind;
    EXPECT_EQ(r.error(), std::string("'") + kind + "' is not a preset kind");
    EXPECT_TRUE(fx_presets::list(kind).empty());
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Store, BadInputsGiveClearErrorsAndChangeNothing) {
  ASSERT_TRUE(fx_presets::save(preset("Keep")).ok());
  // Four files that must not be listed: JSON cut short, a parameter that is no number, an array
  // whose first value is no name, and a good preset with the wrong extension.
  fixtures::write_bytes(kind_dir("zorvik") / "broken.json", "{\"name\": \"Broken\", ");
  fixtures::write_bytes(kind_dir("zorvik") / "wrong.json", "{\"name\": \"Wrong\", \"type\": \"zorvik\", \"params\": {\"a\": \"x\"}}");
  fixtures::write_bytes(kind_dir("zorvik") / "list.json", "[1, 2]");
  fixtures::write_bytes(kind_dir("zorvik") / "notes.txt", "{\"name\": \"Notes\", \"type\": \"zorvik\"}");
  // Taken after the bad files are written, so it also proves that listing and lookup neither
  // delete nor repair them.
  const auto before = snapshot();

  auto blank = fx_presets::save(preset(" \t "));
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), "the preset needs a name");
  auto all = fx_presets::list("zorvik");  // unreadable files are skipped, never an error
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "Keep");
  EXPECT_FALSE(fx_presets::find("zorvik", "Broken"));
  EXPECT_FALSE(fx_presets::find("zorvik", "missing"));
  EXPECT_EQ(snapshot(), before);

  // A missing field is only known once the object closes, so the position is that of the closing
  // brace, column 18. A wrong number is reported at its last digit, and a wrong map or list one
  // column before its opening bracket.
  EXPECT_EQ(fx_presets::from_text("{\"type\": \"zorvik\"}").error(), "missing field `name` at line 1 column 18");
  EXPECT_EQ(fx_presets::from_text("{\"name\": 3, \"type\": \"zorvik\"}").error(),
            "invalid type: integer `3`, expected a string at line 1 column 10");
  EXPECT_EQ(fx_presets::from_text("{\"name\": \"a\", \"type\": \"zorvik\", \"tags\": {}}").error(),
            "invalid type: map, expected a sequence at line 1 column 40");
  // The 'n' could begin null, so the error falls on the second letter.
  EXPECT_EQ(fx_presets::from_text("nope").error(), "expected ident at line 1 column 2");
  EXPECT_FALSE(fx_presets::from_text("{\"name\": \"a\", \"name\": \"b\", \"type\": \"zorvik\"}").ok());  // twice
  // A preset may also be an array with its values in the field order of the file: name, type,
  // category, about, tags, params, state. The null in last place leaves the state unset.
  auto arr = fx_presets::from_text("[\"Arr\", \"zorvik\", \"c\", \"a\", [\"t\"], {\"x\": 1}, null]");
  ASSERT_TRUE(arr.ok()) << arr.error();
  EXPECT_EQ(arr->tags, std::vector<std::string>{"t"});
  EXPECT_FALSE(arr->state);
}

TEST_F(Store, AFailedWriteKeepsTheEarlierPreset) {
  ASSERT_TRUE(fx_presets::save(preset("Pad", "zorvik", 0.1)).ok());
  const auto before = snapshot();
  // The temporary sibling cannot be written (no file of this process may grow).
  auto r = [] {
    FileSizeLimit limit(0);
    return fx_presets::save(preset("pad", "zorvik", 0.9));
  }();
  ASSERT_FALSE(r.ok());
  // The error names the preset's final file, not the temporary one that could not be written.
  EXPECT_EQ(r.error(), "could not write " + (kind_dir("zorvik") / "pad.json").string() + ": File too large");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(fx_presets::find("zorvik", "Pad")->params.at("cutoff"), 0.1);
}

TEST_F(Store, AFolderThatCannotBeMadeIsNamed) {
  fs::create_directories(tmp / "settings");
  // A plain file occupies the place of the "presets" folder, so the kind's folder below it cannot
  // be created.
  fixtures::write_bytes(tmp / "settings" / "presets", "a file where the folder should be");
  auto r = fx_presets::save(preset("Pad"));
  ASSERT_FALSE(r.ok());
  // rfind with position 0 is a starts-with test. The system's own reason after the colon is left
  // open.
  EXPECT_EQ(r.error().rfind("could not create " + kind_dir("zorvik").string() + ": ", 0), 0u) << r.error();
}

TEST_F(Store, AReadOnlyFolderKeepsTheEarlierPreset) {
  // The super-user may write to a read-only folder, so the save would succeed and the test would
  // say nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  ASSERT_TRUE(fx_presets::save(preset("Pad", "zorvik", 0.1)).ok());
  // Read and execute still allow listing the folder and opening its files, but not creating or
  // renaming an entry in it.
  fs::permissions(kind_dir("zorvik"), fs::perms::owner_read | fs::perms::owner_exec);
  auto r = fx_presets::save(preset("pad", "zorvik", 0.9));
  // Restored before the assertions, because a failing ASSERT leaves the test at once and the
  // folder would stay read-only, with files in it that could not be removed.
  fs::permissions(kind_dir("zorvik"), fs::perms::owner_all);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "could not write " + (kind_dir("zorvik") / "pad.json").string() + ": Permission denied");
  EXPECT_EQ(fx_presets::find("zorvik", "pad")->params.at("cutoff"), 0.1);
}

// Files are added and removed directly, without a store call that could refresh a kept listing.
// Each list call therefore has to notice the change on disk by itself.
TEST_F(Store, TheListingFollowsChangesMadeBehindItsBack) {
  ASSERT_TRUE(fx_presets::save(preset("One")).ok());
  ASSERT_EQ(fx_presets::list("zorvik").size(), 1u);
  fixtures::write_bytes(kind_dir("zorvik") / "two.json", "{\"name\": \"Two\", \"type\": \"zorvik\"}");
  EXPECT_EQ(fx_presets::list("zorvik").size(), 2u);
  fs::remove(kind_dir("zorvik") / "one.json");
  auto all = fx_presets::list("zorvik");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "Two");
}

TEST_F(Store, OldAnalogSynthPresetsMoveToTheNewFolder) {
  fs::path presets = tmp / "settings" / "presets";
  fs::create_directories(presets / "quarrow");
  fs::create_directories(presets / "zorvik");
  // Stored with the old kind in its type field; the move has to rewrite that field as well as the
  // place of the file.
  UserPreset old = preset("Old Lead", "quarrow");
  fixtures::write_bytes(presets / "quarrow" / "old-lead.json", fx_presets::to_text(old));
  fixtures::write_bytes(presets / "quarrow" / "junk.json", "not json");
  // The clash is about the file name, not the preset name: "Taken" and "Mine" differ, yet both
  // files are taken.json, so the old one stays behind unlisted.
  fixtures::write_bytes(presets / "quarrow" / "taken.json", fx_presets::to_text(preset("Taken", "quarrow")));
  fixtures::write_bytes(presets / "zorvik" / "taken.json", fx_presets::to_text(preset("Mine", "zorvik")));
  // Covers a CRLF line end, a blank line, an entry that is already a new favourite, a leading
  // blank with other letter case, and two names that have changed. The merged file keeps "Shared"
  // first and once, then adds the others in their old order.
  fixtures::write_bytes(presets / "quarrow-favourites.txt", "Old Lead\r\n\nShared\n zorvik organ\nClavinet Bite\n");
  fixtures::write_bytes(presets / "zorvik-favourites.txt", "Shared\n");

  // No separate call starts the move: this first listing performs it and already returns the moved
  // preset under its new kind.
  auto all = fx_presets::list("zorvik");
  std::vector<std::string> names;
  for (auto& p : all) names.push_back(p.name + "/" + p.type);
  EXPECT_EQ(names, (std::vector<std::string>{"Mine/zorvik", "Old Lead/zorvik"}));
  EXPECT_FALSE(fs::exists(presets / "quarrow" / "old-lead.json"));
  EXPECT_TRUE(fs::exists(presets / "quarrow" / "junk.json"));   // unreadable: left where it was
  EXPECT_TRUE(fs::exists(presets / "quarrow" / "taken.json"));  // the new folder has that file
  // Old favourites take the renamed presets' new names.
  EXPECT_EQ(fixtures::read_bytes(presets / "zorvik-favourites.txt"), "Shared\nOld Lead\nHearth Organ\nClav Bite\n");
  // The moved preset gains the oscillator footage rows it lacked (16'), and keeps its values.
  const auto moved = fx_presets::find("zorvik", "Old Lead");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->params, (dsp::ParamMap{{"cutoff", 0.5}, {"osc1_octave", 1}, {"osc2_octave", 1}, {"osc3_octave", 1},
                                          {"res", 0.25}}));
  // The old list goes once its entries are merged, even though the old preset folder still holds
  // two files.
  EXPECT_FALSE(fs::exists(presets / "quarrow-favourites.txt"));
}

// The counterpart to the move that leaves files behind: once the last preset has moved, the old
// folder goes too. The new folder does not exist beforehand, so the move has to manage without it.
TEST_F(Store, AnEmptyOldFolderIsRemoved) {
  fs::path presets = tmp / "settings" / "presets";
  fs::create_directories(presets / "quarrow");
  fixtures::write_bytes(presets / "quarrow" / "a.json", fx_presets::to_text(preset("A", "quarrow")));
  EXPECT_EQ(fx_presets::list("zorvik").size(), 1u);
  EXPECT_FALSE(fs::exists(presets / "quarrow"));
}

}  // namespace

namespace {

TEST_F(Store, SeveralThreadsSaveAndListAtOnce) {
  std::vector<std::thread> threads;
  // The threads only count failures, and the main thread asserts on the sum after joining them.
  std::atomic<int> failures{0};
  // The thread number is captured by value, because the loop variable changes while the threads
  // run. Each thread saves ten names of its own and competes with the others for the one name
  // "shared".
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        if (!fx_presets::save(preset(fmt::format("T{} {}", t, i))).ok()) ++failures;
        if (!fx_presets::save(preset("shared", "zorvik", t)).ok()) ++failures;
        (void)fx_presets::list("zorvik");
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(fx_presets::list("zorvik").size(), 41u);  // 40 own names and one "shared"
}

}  // namespace

namespace {

// A folder whose modification time does not move (as on a file system with a coarse clock, where
// two changes within one tick share a time), so only the store's own rules keep the listing true.
void pin_time(const fs::path& folder, fs::file_time_type t) { fs::last_write_time(folder, t); }

TEST_F(Store, AChangeInsideTheCacheWindowIsSeenEvenWhenTheFolderTimeStaysPut) {
  ASSERT_TRUE(fx_presets::save(preset("One")).ok());
  const fs::path folder = kind_dir("zorvik");
  const auto now = fs::file_time_type::clock::now();
  // A folder time of just now means another change could still fall on the same time. A listing
  // read now must not be reused on the strength of that time alone.
  pin_time(folder, now);
  ASSERT_EQ(fx_presets::list("zorvik").size(), 1u);  // read in the window of the change
  fixtures::write_bytes(folder / "two.json", "{\"name\": \"Two\", \"type\": \"zorvik\"}");
  // Hides the new file from any check that compares folder times; the listing must still show both
  // presets.
  pin_time(folder, now);
  EXPECT_EQ(fx_presets::list("zorvik").size(), 2u);
  fs::remove(folder / "one.json");
  pin_time(folder, now);
  const auto all = fx_presets::list("zorvik");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "Two");
}

TEST_F(Store, AChangeThroughTheStoreIsSeenAtOnceWhateverTheFolderTime) {
  ASSERT_TRUE(fx_presets::save(preset("One")).ok());
  const fs::path folder = kind_dir("zorvik");
  // Ten seconds back puts the folder outside the window in which a listing is read anew, so the
  // next listings may be answered from the cache.
  const auto old = fs::file_time_type::clock::now() - std::chrono::seconds(10);
  pin_time(folder, old);
  ASSERT_EQ(fx_presets::list("zorvik").size(), 1u);  // old enough to be cached
  ASSERT_EQ(fx_presets::list("zorvik").size(), 1u);
  ASSERT_TRUE(fx_presets::save(preset("Two")).ok());
  // The folder time now equals the one the cached listing was read under. Only the save itself can
  // have told the cache that it is stale.
  pin_time(folder, old);
  EXPECT_EQ(fx_presets::list("zorvik").size(), 2u);
  // A replacement leaves the number of presets unchanged, so the test looks at the value and not
  // the count.
  ASSERT_TRUE(fx_presets::save(preset("two", "zorvik", 0.9)).ok());  // replaces "Two"
  pin_time(folder, old);
  const auto found = fx_presets::find("zorvik", "TWO");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->params.at("cutoff"), 0.9);
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace {

// Every preset save either refuses with a clear error and writes nothing, or the preset is listed
// afterwards exactly as saved: a preset that is saved but never listed cannot happen.
TEST_F(Store, EveryPresetSaveIsRefusedOrListedAsSaved) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Applies one edit to an otherwise good preset, so each refusal can only come from that edit.
  // The parameter is auto because every lambda has its own type.
  auto with = [](std::string name, auto edit) {
    UserPreset p = preset(std::move(name));
    edit(p);
    return p;
  };
  auto keep = [](UserPreset&) {};
  struct Case {
    UserPreset p;
    std::string error;  // empty: accepted
  };
  // The bad texts cover different breaches of UTF-8: a stray byte, a sequence cut short, an
  // encoded surrogate and an overlong form. The accepted rows hold the extremes of double, a
  // four-byte character and control characters. The explicit length 7 keeps the NUL inside the
  // state, where a plain literal would end after "a".
  const std::vector<Case> cases = {
      {preset("Bad \xff name"), "the preset name is not valid UTF-8"},
      {preset("Cut \xc3"), "the preset name is not valid UTF-8"},
      {preset("Surrogate \xed\xa0\x80"), "the preset name is not valid UTF-8"},
      {with("Bad state", [](UserPreset& p) { p.state = "{\"a\":\"\xfe\"}"; }), "the preset's state is not valid UTF-8"},
      {with("Bad category", [](UserPreset& p) { p.category = "\x80"; }), "the preset's category is not valid UTF-8"},
      {with("Bad about", [](UserPreset& p) { p.about = "caf\xe9"; }), "the preset's about is not valid UTF-8"},
      {with("Bad tag", [](UserPreset& p) { p.tags.push_back("\xc0\xaf"); }), "the preset's tag is not valid UTF-8"},
      {with("Bad key", [](UserPreset& p) { p.params["cut\xff"] = 1; }), "the preset's parameter name is not valid UTF-8"},
      {with("NaN", [&](UserPreset& p) { p.params["cutoff"] = nan; }), "the preset's value of 'cutoff' is not a finite number"},
      {with("Inf", [&](UserPreset& p) { p.params["res"] = inf; }), "the preset's value of 'res' is not a finite number"},
      {with("-Inf", [&](UserPreset& p) { p.params["res"] = -inf; }), "the preset's value of 'res' is not a finite number"},
      {with("Été", keep), ""},
      {with("\xf0\x9f\x8e\xb9 Keys", keep), ""},
      {with("Edges", [](UserPreset& p) {
         p.params = {{"big", std::numeric_limits<double>::max()}, {"tiny", 4.9e-324}, {"neg", -0.0}, {"low", -1e300}};
       }), ""},
      {with("Controls", [](UserPreset& p) { p.state = std::string("a\0b\t\x01\"\\", 7); p.about = "line\nnext"; }), ""},
  };
  std::vector<UserPreset> accepted;
  for (const Case& c : cases) {
    // Taken anew for each case, since the accepted ones add files.
    const auto before = snapshot();
    auto r = fx_presets::save(c.p);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.p.name << ": " << r.error();
      accepted.push_back(c.p);
    } else {
      ASSERT_FALSE(r.ok()) << c.p.name;
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(snapshot(), before) << c.p.name;
      // Saving a refused preset again still adds nothing.
      EXPECT_FALSE(fx_presets::save(c.p).ok());
      EXPECT_EQ(snapshot(), before) << c.p.name;
    }
  }
  const auto listed = fx_presets::list("zorvik");
  // Equal counts rule out extra entries, and the lookups below then compare every accepted preset
  // field by field.
  ASSERT_EQ(listed.size(), accepted.size());
  for (const UserPreset& p : accepted) {
    auto found = fx_presets::find("zorvik", p.name);
    ASSERT_TRUE(found) << p.name;
    EXPECT_EQ(*found, p) << p.name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(kind_dir("zorvik")), fs::directory_iterator()), long(accepted.size()));
}

// Processes saving one preset at once: every save succeeds and the folder ends with one whole
// file of one of them, and no temporary file.
TEST_F(Store, ProcessesSavingOnePresetAtOnceEachEndWhole) {
  // The value -1 is one that no writer uses, so the check at the end would notice if this first
  // preset had survived.
  ASSERT_TRUE(fx_presets::save(preset("Shared", "zorvik", -1)).ok());  // the folder exists
  constexpr int kWriters = 25;
  // A pipe as starting gate: a read from it blocks while a write end is open and returns at once
  // when the last one closes. Each child therefore closes its own copy of the write end first, or
  // it would wait for itself.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)::read(go[0], &c, 1);  // all start when the parent closes its end
      // The number of failed saves, 0 to 4, travels back as the exit status. Leaving through _exit
      // skips the fixture's destructors, which belong to the parent and its temporary folder.
      int failed = 0;
      // Alternates the spelling, so the writers also replace each other's preset through the match
      // that ignores letter case.
      for (int k = 0; k < 4; ++k) failed += !fx_presets::save(preset(k % 2 ? "shared" : "Shared", "zorvik", i)).ok();
      ::_exit(failed);
    }
    kids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  int failures = 0;
  for (pid_t pid : kids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and counts as 100, so a crash cannot pass for
    // success.
    failures += WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }
  EXPECT_EQ(failures, 0);
  const auto all = fx_presets::list("zorvik");
  ASSERT_EQ(all.size(), 1u);
  const double v = all[0].params.at("cutoff");
  // Any writer may win, so a whole number from 0 to 24 is accepted.
  EXPECT_TRUE(v >= 0 && v < kWriters && v == std::floor(v)) << v;
  // Rebuilds the preset that writer must have saved. A file mixed from two writers would differ
  // somewhere or not be listed at all.
  EXPECT_EQ(all[0], preset(all[0].name, "zorvik", v));
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(kind_dir("zorvik"))) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"shared.json"});
}

}  // namespace
