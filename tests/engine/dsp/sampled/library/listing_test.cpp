// The instrument library over libraries the test writes: which folders are instruments, the
// listing order, finding by folder, id or name, and the match key.
#include "engine/dsp/sampled/library/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/assets/fixtures.h"
#include "tests/engine/dsp/sampled/write_instrument.h"

namespace {

namespace lib = dsp::sampled::library;
namespace fs = std::filesystem;

std::vector<std::string> ids(const std::vector<lib::Info>& list) {
  std::vector<std::string> out;
  for (const lib::Info& i : list) out.push_back(i.id);
  return out;
}

using Ids = std::vector<std::string>;

TEST(InstrumentListing, GroupFoldersOneLevelDeep) {
  fixtures::TempDir dir;
  const fs::path root = dir / "lib";
  write_instrument(root / "a", "a", "a");
  write_instrument(root / "pack" / "c", "c", "c");
  write_instrument(root / "pack" / "b", "b", "b");
  write_instrument(root / "d", "d", "d");
  write_instrument(root / "d" / "e", "e", "e");  // inside an instrument: never searched
  write_instrument(root / "deep" / "x" / "y", "y", "y");  // two levels below a group folder
  fixtures::write_bytes(root / "loose.json", "{}");
  const auto list = lib::installed(root);
  EXPECT_EQ(ids(list), (Ids{"a", "b", "c", "d"}));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].path, root / "pack" / "b");

  // A group folder with its own instrument.json is that instrument and hides what it holds.
  write_instrument(root / "pack", "pack", "pack");
  EXPECT_EQ(ids(lib::installed(root)), (Ids{"a", "d", "pack"}));
}

TEST(InstrumentListing, SortsStablyByLowerCasedName) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> folders;  // folder, name
    Ids want;                                                 // folders in listing order
  };
  const std::vector<Case> cases = {
      {{{"1", "b"}, {"2", "A"}, {"3", "a"}}, {"2", "3", "1"}},
      {{{"b-piano", "Grand"}, {"a-organ", "grand"}}, {"a-organ", "b-piano"}},
      {{{"x", "Organ"}, {"y", "Org"}, {"z", "Ärger"}, {"w", "zither"}}, {"y", "x", "w", "z"}},
  };
  for (const Case& c : cases) {
    fixtures::TempDir dir;
    for (const auto& [folder, name] : c.folders) write_instrument(dir / folder, folder, name);
    EXPECT_EQ(ids(lib::installed(dir.path)), c.want);
  }
}

TEST(InstrumentListing, LeavesOutWhatDoesNotReadAndFollowsLinks) {
  fixtures::TempDir dir;
  const fs::path root = dir / "lib";
  write_instrument(root / "good", "good", "Good");
  fs::create_directories(root / "broken");
  fixtures::write_bytes(root / "broken" / "instrument.json", "{not json");
  fs::create_directories(root / "pack" / "bad");
  fixtures::write_bytes(root / "pack" / "bad" / "instrument.json", R"({"format":"one"})");
  write_instrument(root / "pack" / "fine", "fine", "Fine");
  fs::create_directories(root / "dirjson" / "instrument.json");  // a folder, not a file
  fs::create_directories(root / "empty");
  write_instrument(dir / "elsewhere", "linked", "Linked");
  fs::create_directory_symlink(dir / "elsewhere", root / "link");
  fs::create_symlink(dir / "missing", root / "dangling");
  EXPECT_EQ(ids(lib::installed(root)), (Ids{"fine", "good", "linked"}));

  EXPECT_TRUE(lib::installed(dir / "nowhere").empty());
}

TEST(InstrumentFind, ByFolderIdOrName) {
  fixtures::TempDir dir;
  const fs::path root = dir / "lib";
  write_instrument(root / "gp", "grand-piano", "Concert Grand");
  write_instrument(root / "organ", "organ", "Church Organ");
  write_instrument(dir / "outside", "far", "Far Away");
  fs::create_directories(dir / "unreadable");
  fixtures::write_bytes(dir / "unreadable" / "instrument.json", "[");

  auto id_of = [&](const std::string& text) -> std::string {
    auto f = lib::find(root, text);
    return f ? f->id : "(none)";
  };
  EXPECT_EQ(id_of("Grand Piano!"), "grand-piano");
  EXPECT_EQ(id_of("CONCERT grand"), "grand-piano");
  EXPECT_EQ(id_of("piano"), "grand-piano");  // the only key holding it
  EXPECT_EQ(id_of("church"), "organ");
  EXPECT_EQ(id_of("!!!"), "(none)");
  EXPECT_EQ(id_of(""), "(none)");
  EXPECT_EQ(id_of("harp"), "(none)");
  EXPECT_EQ(id_of((dir / "outside").string()), "far");
  EXPECT_EQ(id_of((dir / "unreadable").string()), "(none)");

  // Two instruments holding "piano": a partial match is ambiguous, an exact one still wins.
  write_instrument(root / "ep", "e-piano", "Electric Piano");
  EXPECT_EQ(id_of("piano"), "(none)");
  EXPECT_EQ(id_of("e piano"), "e-piano");
}

TEST(InstrumentFind, AFolderWhoseManifestFailsDoesNotListTheLibrary) {
  fixtures::TempDir dir;
  // Named like an instrument of the library: were the library consulted, it would be found.
  const fs::path folder = dir / "organ";
  fs::create_directories(folder);
  fixtures::write_bytes(folder / "instrument.json", "{");
  write_instrument(dir / "lib" / "organ", "organ", "Organ");
  EXPECT_FALSE(lib::find(dir / "lib", folder.string()).has_value());
  EXPECT_TRUE(lib::find(dir / "lib", "organ").has_value());
}

TEST(MatchKey, FoldsCaseAndKeepsLettersAndDigits) {
  for (const char* t : {"Grand Piano", "grand-piano", "GRAND_PIANO", " grand.piano! "})
    EXPECT_EQ(lib::match_key(t), "grandpiano") << t;
  EXPECT_EQ(lib::match_key("Flügel"), "flügel");
  EXPECT_EQ(lib::match_key("Sus-Long 2"), "suslong2");
  EXPECT_EQ(lib::match_key("¡!? ♪"), "");
}

}  // namespace
