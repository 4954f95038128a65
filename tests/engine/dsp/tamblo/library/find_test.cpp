// Where the kit library is and which kit a query names, over libraries the tests write; the
// display names and slugs the queries use.
#include "engine/dsp/tamblo/library/find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dsp/tamblo/library/names.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

namespace lib = dsp::tamblo::library;
namespace fs = std::filesystem;

void write_kit(const fs::path& folder, const std::string& id, const std::string& name) {
  fs::create_directories(folder);
  fixtures::write_bytes(folder / "kit.json",
                        R"({"id":")" + id + R"(","name":")" + name + R"(","pads":[{"note":36}]})");
}

TEST(KitsRoot, FollowsTheVariableThenHomeThenTemp) {
  EnvGuard env;
  env.set("KESTRUNE_KITS_DIR", "relative/~/kits");
  EXPECT_EQ(lib::kits_root(), fs::path("relative/~/kits"));  // used unchanged
  env.set("HOME", "/home/someone");
  for (const std::optional<std::string>& unset : {std::optional<std::string>(), std::optional<std::string>("")}) {
    env.set("KESTRUNE_KITS_DIR", unset);
    EXPECT_EQ(lib::kits_root(), fs::path("/home/someone/Music/Kestrune/Kits"));
  }
}

void write_kit_json(const fs::path& folder, const std::string& json) {
  fs::create_directories(folder);
  fixtures::write_bytes(folder / "kit.json", json);
}

TEST(KitsRoot, ListsTheLibraryTheVariableNames) {
  fixtures::TempDir dir;
  EnvGuard env;
  env.set("KESTRUNE_KITS_DIR", (dir / "kits").string());
  EXPECT_TRUE(lib::installed(lib::kits_root()).empty());

  const fs::path root = lib::kits_root();
  write_kit_json(root / "b", R"({"id":"b","name":"beta","category":"Acoustic"})");
  write_kit_json(root / "a", R"({"id":"a","name":"Alpha"})");
  write_kit_json(root / "user" / "u", R"({"id":"u","name":"Aaa"})");
  write_kit_json(root / ".hidden", R"({"id":"h","name":"Hidden"})");
  write_kit_json(root / "bad", R"({"id":)");
  write_kit_json(dir / "outside", R"({"id":"l","name":"Linked"})");
  fs::create_directories(dir / "outside" / "samples" / "deep");
  fixtures::write_bytes(dir / "outside" / "samples" / "deep" / "k.wav", std::string(1234, 'k'));
  fixtures::write_bytes(dir / "outside" / "samples" / "s.wav", std::string(66, 's'));
  fs::create_directory_symlink(dir / "outside", root / "linked");

  const auto kits = lib::installed(root);
  std::vector<std::string> got;
  for (const auto& k : kits) got.push_back(k.name + "/" + k.category + (k.user ? "/user" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"Alpha/electronic", "beta/acoustic", "Linked/electronic", "Aaa/user/user"}));
  ASSERT_EQ(kits.size(), 4u);
  EXPECT_EQ(kits[2].disk_bytes, 1300u);
}

TEST(FindInstalled, PassesInOrder) {
  fixtures::TempDir dir;
  const fs::path root = dir / "kits";
  EXPECT_FALSE(lib::find_installed(root, "boom-room").has_value());  // no folder on disk
  EXPECT_FALSE(lib::find_installed(root, "").has_value());

  write_kit(root / "boom-room", "boom-room", "Boom Room");
  write_kit(root / "alpha", "alpha", "Alpha");
  write_kit(root / "zz", "zz", "Zebra Booming");
  write_kit(root / "user" / "mine", "mine", "Aardvark Boom");

  struct Case {
    const char* query;
    const char* id;  // nullptr: nothing
  };
  const std::vector<Case> cases = {
      {"Boom Room", "boom-room"},   // first pass through the slug
      {"  BOOM-ROOM ", "boom-room"}, // first pass: lower-cased id equals the needle
      {"alpha", "alpha"},
      {"zebra booming", "zz"},     // second pass: the name
      {"boom", "boom-room"},       // third pass, first in list order
      {"ebra", "zz"},
      {"aardvark", "mine"},        // a user kit, after the library's
      {"", "alpha"},               // the first listed kit
      {"nothing-like-it", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto k = lib::find_installed(root, c.query);
    if (!c.id) {
      EXPECT_FALSE(k.has_value());
      continue;
    }
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->id, c.id);
  }

  // An earlier kit whose name contains the needle wins the third pass.
  write_kit(root / "aa", "aa", "A Boomy One");
  EXPECT_EQ(lib::find_installed(root, "boom")->id, "aa");
  EXPECT_EQ(lib::find_installed(root, "Boom Room")->id, "boom-room");
}

TEST(FindInstalled, AFolderPathReadsThatFolder) {
  fixtures::TempDir dir;
  EnvGuard env;
  env.set("HOME", dir.path.string());
  const fs::path root = dir / "kits";
  write_kit(dir / "mykits" / "fav", "fav", "Favourite");
  write_kit(root / "user" / "saved", "saved", "Saved");
  write_kit(root / "other", "other", "Other");
  fs::create_directories(dir / "broken");
  fixtures::write_bytes(dir / "broken" / "kit.json", "{nope");

  auto k = lib::find_installed(root, "~/mykits/fav");
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->id, "fav");
  EXPECT_EQ(k->path, dir / "mykits" / "fav");
  EXPECT_FALSE(k->user);

  k = lib::find_installed(root, "~/kits/user/saved");
  ASSERT_TRUE(k.has_value());
  EXPECT_TRUE(k->user);
  k = lib::find_installed(root, (root / "other").string());
  ASSERT_TRUE(k.has_value());
  EXPECT_FALSE(k->user);

  // A folder with a kit.json that does not read answers nothing, without the name passes,
  // although the third pass would find the kit "broken" by the slug of "~/broken".
  write_kit(root / "broken", "broken", "Broken");
  EXPECT_EQ(lib::find_installed(root, "broken")->id, "broken");
  EXPECT_FALSE(lib::find_installed(root, "~/broken").has_value());
}

TEST(KitNames, DisplayNamesAndSlugs) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"boom-room", "Boom Room"}, {"808__kit", "808 Kit"}, {"-_", ""}, {"", ""},
      {"straße_ém", "Straße Ém"}, {"ßig", "SSig"},        {"a--b_-c", "A B C"},
  };
  for (const auto& [id, name] : names) EXPECT_EQ(lib::name_from_id(id), name) << id;

  const std::vector<std::pair<std::string, std::string>> slugs = {
      {" My Kit #2 ", "my-kit-2"}, {"Crème", "cr-me"}, {"***", ""},         {"", ""},
      {"--a--", "a"},              {"\u3000Kit\t", "kit"}, {"K\u212Aa", "k-a"},  // Kelvin sign is not ASCII
  };
  for (const auto& [text, slug] : slugs) EXPECT_EQ(lib::slugify(text), slug) << text;
}

}  // namespace
