// The kit library listing over a library written by the test: order, the user group, what is
// left out, categories, and the disk size walk with links (a link loop included).
#include "engine/dsp/tamblo/library/kit_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/engine/assets/fixtures.h"

namespace {

namespace lib = dsp::tamblo::library;
namespace fs = std::filesystem;

// Missing parents are created as well, so a nested kit such as user/aa needs no step of its own.
void write_kit(const fs::path& folder, const std::string& json) {
  fs::create_directories(folder);
  fixtures::write_bytes(folder / "kit.json", json);
}

// The name doubles as the id and is pasted in unescaped, so it must hold no quote or backslash.
// The two pads are what the listing's pad count of 2 is checked against.
std::string kit_json(const std::string& name, const std::string& category = "") {
  return R"({"id":")" + name + R"(","name":")" + name + R"(","category":")" + category +
         R"(","pads":[{"note":36},{"note":38}]})";
}

TEST(KitListing, SortsEachGroupAndLeavesOutWhatIsNotAKit) {
  fixtures::TempDir dir;
  // This path does not hide the namespace alias of the same name: lookup of a name before :: skips
  // variables, so lib::installed(lib) still compiles.
  const fs::path lib = dir / "kits";
  write_kit(lib / "z", kit_json("Zed", "Acoustic"));
  write_kit(lib / "a", kit_json("apple"));
  write_kit(lib / "b", kit_json("Banana"));
  write_kit(lib / "bb", kit_json("Ban"));
  write_kit(lib / "user" / "aa", kit_json("Aardvark"));
  // Its kit.json is valid, so the name with the leading dot is what keeps this folder out.
  write_kit(lib / ".installing-x", kit_json("Hidden"));
  fs::create_directories(lib / "empty");
  fs::create_directories(lib / "dirjson" / "kit.json");
  write_kit(lib / "broken", "{not json");
  fs::create_directories(lib / "a" / "samples");
  fixtures::write_bytes(lib / "a" / "samples" / "one.wav", std::string(100, 'x'));

  const auto kits = lib::installed(lib);
  std::vector<std::string> names;
  for (const auto& k : kits) names.push_back(k.name);
  // Plain byte order would put "apple" after "Zed", so case is ignored here. Aardvark comes last
  // although it sorts first, because the user group follows the others.
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Ban", "Banana", "Zed", "Aardvark"}));
  ASSERT_EQ(kits.size(), 5u);
  EXPECT_EQ(kits[0].category, "electronic");
  EXPECT_EQ(kits[3].category, "acoustic");
  EXPECT_EQ(kits[4].category, "user");
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(kits[i].user);
  EXPECT_TRUE(kits[4].user);
  EXPECT_EQ(kits[0].path, lib / "a");
  EXPECT_EQ(kits[0].pads, 2u);
  // The 100 bytes are one.wav alone: kit.json is not counted, which is also why Ban, without
  // samples, has 0.
  EXPECT_EQ(kits[0].disk_bytes, 100u);
  EXPECT_EQ(kits[1].disk_bytes, 0u);

  EXPECT_TRUE(lib::installed(dir / "nowhere").empty());
  EXPECT_FALSE(lib::info(lib / "broken", false).has_value());
}

TEST(KitListing, FollowsLinksToKitFolders) {
  fixtures::TempDir dir;
  write_kit(dir / "elsewhere", kit_json("Linked"));
  fs::create_directories(dir / "kits");
  fs::create_directory_symlink(dir / "elsewhere", dir / "kits" / "linked");
  const auto kits = lib::installed(dir / "kits");
  ASSERT_EQ(kits.size(), 1u);
  EXPECT_EQ(kits[0].name, "Linked");
}

TEST(DirBytes, CountsFilesAndLinksOnceEvenThroughALoop) {
  fixtures::TempDir dir;
  const fs::path s = dir / "samples";
  fs::create_directories(s / "sub");
  fixtures::write_bytes(s / "a.bin", std::string(100, 'a'));
  fixtures::write_bytes(s / "sub" / "b.bin", std::string(250, 'b'));
  fs::create_symlink("a.bin/xyz", s / "link");  // the link itself: 9 bytes
  // 100 + 250 + 9 = 359. The link's target cannot be resolved, since a.bin is no folder, so the
  // link counts with the length of its target text.
  EXPECT_EQ(lib::dir_bytes(s), 359u);
  fs::create_directory_symlink("..", s / "sub" / "up");  // back to samples: entered once only
  fs::create_directory_symlink(s / "sub", s / "again");  // sub by a second way
  // The two folder links add no bytes of their own, or the sum would grow.
  EXPECT_EQ(lib::dir_bytes(s), 359u);
  EXPECT_EQ(lib::dir_bytes(dir / "missing"), 0u);
  EXPECT_EQ(lib::dir_bytes(s / "a.bin"), 0u);
}

TEST(DirBytes, AnUnreadableFolderCountsNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  fixtures::TempDir dir;
  const fs::path s = dir / "samples";
  fs::create_directories(s / "locked");
  fixtures::write_bytes(s / "a.bin", std::string(10, 'a'));
  fixtures::write_bytes(s / "locked" / "b.bin", std::string(20, 'b'));
  ::chmod((s / "locked").c_str(), 0);
  // EXPECT rather than ASSERT, so that a mismatch still reaches the chmod that opens the folder
  // again.
  EXPECT_EQ(lib::dir_bytes(s), 10u);
  ::chmod((s / "locked").c_str(), 0755);
}

}  // namespace
