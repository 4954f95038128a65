// The pack server address and the pack index with its memory and file caches, over "file://"
// folders and the loopback test server.
#include "engine/dsp/tamblo/library/pack_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"
#include "tests/support/pack_server.h"

namespace {

namespace lib = dsp::tamblo::library;
using R = PackServer::Reply;
namespace fs = std::filesystem;

// The second entry has just an id and a name, so reading it exercises the defaults of the other
// fields.
const char* kIndex = R"([{"id":"boom-room","name":"Boom Room","category":"Acoustic","tags":["room","live"],
  "about":"A room.","license":"CC0","credit":"Someone","sha256":"ab12","bytes":1234},
  {"id":"tin","name":"Tin"}])";

// The two records of kIndex as the cache file holds them: compact, with defaults written out and
// "bytes" before "sha256". The text ends with the bracket that closes the pack array but does not
// open it; the tests put the base and the opening bracket before it and the outer closing bracket
// after it.
const char* kCached =
    R"({"id":"boom-room","name":"Boom Room","category":"Acoustic","tags":["room","live"],"about":"A room.",)"
    R"("license":"CC0","credit":"Someone","bytes":1234,"sha256":"ab12"},)"
    R"({"id":"tin","name":"Tin","category":"","tags":[],"about":"","license":"","credit":"","bytes":0,"sha256":""}])";

// A pack server folder with index.json, as a "file://" base.
std::string folder_base(const fixtures::TempDir& dir, const std::string& name, const std::string& index) {
  // The base ends in a slash because the index address is the base with "index.json" put straight
  // after it.
  fs::create_directories(dir / name);
  fixtures::write_bytes(dir / name / "index.json", index);
  return "file://" + (dir / name).string() + "/";
}

std::vector<std::string> ids(const std::vector<lib::PackInfo>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.id);
  return out;
}

TEST(PacksUrl, TheVariableWithAFinalSlash) {
  EnvGuard env;
  // A slash is added just where it is lacking. An unset variable gives the built-in address, and
  // so does a value with the byte 0xFF, which cannot occur in UTF-8.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"file:///srv/packs", "file:///srv/packs/"},
      {"https://example.org/packs/", "https://example.org/packs/"},
      {"", "/"},
      {std::nullopt, std::string(lib::kDefaultPacksUrl)},
      {"https://example.org/\xFF", std::string(lib::kDefaultPacksUrl)},
  };
  for (const auto& [value, want] : cases) {
    env.set("KESTRUNE_PACKS_URL", value);
    EXPECT_EQ(lib::packs_url(), want);
  }
  EXPECT_TRUE(std::string(lib::kDefaultPacksUrl).starts_with("https://"));
  // The top-level name .invalid is reserved and never resolves, so the built-in address leads to
  // no real host.
  EXPECT_NE(std::string(lib::kDefaultPacksUrl).find(".invalid/packs/"), std::string::npos);
}

TEST(PackIndex, OnlineWritesBothCachesAndOfflineAnswersForTheSameBaseOnly) {
  fixtures::TempDir dir;
  const fs::path root = dir / "library" / "kits";  // created by the online read
  const std::string a = folder_base(dir, "a", kIndex);
  const std::string b = folder_base(dir, "b", R"([{"id":"other"}])");

  // With nothing cached for the base, an offline read succeeds with an empty list; it is not an
  // error.
  auto offline = lib::pack_index(root, a, false);
  ASSERT_TRUE(offline.ok());
  EXPECT_TRUE(offline->empty());

  auto online = lib::pack_index(root, a, true);
  ASSERT_TRUE(online.ok()) << online.error();
  EXPECT_EQ(ids(*online), (std::vector<std::string>{"boom-room", "tin"}));
  EXPECT_EQ((*online)[0].tags, (std::vector<std::string>{"room", "live"}));
  EXPECT_EQ((*online)[1].sha256, "");  // an entry without a digest reads, with an empty one
  EXPECT_EQ(fixtures::read_bytes(root / ".packs-index.json"), "[\"" + a + "\",[" + kCached + "]");
  ASSERT_TRUE(lib::index_cache().has_value());
  // The memory cache holds one pair of base and list and is asked for without a library folder, so
  // it outlives a single test. The tests therefore use bases of their own.
  EXPECT_EQ(lib::index_cache()->first, a);
  EXPECT_EQ(lib::index_cache()->second, *online);

  // Both caches hold an index at this point, but for a, so b must not be given a's packs.
  EXPECT_TRUE(lib::pack_index(root, b, false)->empty());
  // With the file gone, memory is the one place the next offline answer can come from.
  fs::remove(root / ".packs-index.json");
  EXPECT_EQ(*lib::pack_index(root, a, false), *online);  // from memory
  // Only the temporary sibling's rename wrote the file: nothing else is left in the folder.
  (void)lib::pack_index(root, a, true);
  std::vector<std::string> names;
  // The iterator also returns names with a leading dot, so a temporary file left behind would show
  // in the list.
  for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{".packs-index.json"}));
}

TEST(PackIndex, OfflineReadsTheCacheFileMadeForItsBase) {
  fixtures::TempDir dir;
  const fs::path root = dir / "kits";
  fs::create_directories(root);
  // No online read has used this base, so memory cannot answer for it and the list has to come
  // from the file written next.
  const std::string c = "https://cache-file.example/packs/";
  fixtures::write_bytes(root / ".packs-index.json", "[\"" + c + "\",[" + kCached + "]");
  auto r = lib::pack_index(root, c, false);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(ids(*r), (std::vector<std::string>{"boom-room", "tin"}));
  // Reading the cache file fills the memory cache too.
  EXPECT_EQ(lib::index_cache()->first, c);
  EXPECT_TRUE(lib::pack_index(root, "https://cache-file.example/packs", false)->empty());  // exactly the base

  const std::string d = "https://torn.example/";
  // An array cut off in the middle, text that is not JSON, and an array without base and list.
  // Each counts as no cache rather than as a failure. The base is a new one, so the list in memory
  // for c cannot answer in its place.
  for (const std::string& bad : {"[\"" + d + "\",[{\"id\":\"x\"", std::string("not json"), std::string("[]")}) {
    fixtures::write_bytes(root / ".packs-index.json", bad);
    auto t = lib::pack_index(root, d, false);
    ASSERT_TRUE(t.ok());
    EXPECT_TRUE(t->empty()) << bad;
  }
}

TEST(PackIndex, AFailedOnlineReadChangesNoCache) {
  fixtures::TempDir dir;
  const fs::path root = dir / "kits";
  const std::string a = folder_base(dir, "a", kIndex);
  ASSERT_TRUE(lib::pack_index(root, a, true).ok());
  const std::string file_before = fixtures::read_bytes(root / ".packs-index.json");
  const auto memory_before = lib::index_cache();

  struct Case {
    std::string base;
    std::string error_start;
  };
  // In the first case one record without an id refuses the whole index, though the record before
  // it is good. The last case shows "index.json" already joined to the base when the address is
  // refused.
  const std::vector<Case> cases = {
      {folder_base(dir, "bad", R"([{"id":"x"},{"name":"no id"}])"), "the pack index is not valid: "},
      {folder_base(dir, "notjson", "<html>"), "the pack index is not valid: "},
      {"file://" + (dir / "missing").string() + "/", "cannot read "},
      {"gopher://x/", "not a URL: gopher://x/index.json"},
  };
  for (const auto& c : cases) {
    auto r = lib::pack_index(root, c.base, true);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
    // Comparing the bytes also catches a file that was rewritten with the failed base or an empty
    // list.
    EXPECT_EQ(fixtures::read_bytes(root / ".packs-index.json"), file_before);
    EXPECT_EQ(lib::index_cache(), memory_before);
  }
  // The memory cache still answers a, though the failed bases were asked for since.
  EXPECT_EQ(ids(*lib::pack_index(root, a, false)), (std::vector<std::string>{"boom-room", "tin"}));
}

TEST(PackIndex, IndexSizeLimit) {
  fixtures::TempDir dir;
  const fs::path root = dir / "kits";
  // The about text alone is kIndexLimit bytes long; the 23 bytes of JSON around it take the index
  // over the limit.
  std::string huge = "[{\"id\":\"x\",\"about\":\"" + std::string(lib::kIndexLimit, 'a') + "\"}]";
  const std::string base = folder_base(dir, "huge", huge);
  auto r = lib::pack_index(root, base, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cannot read " + (dir / "huge" / "index.json").string() +
                           ": the pack index is larger than 16 MiB");

  PackServer server;
  // Without a stated length the size shows only as the bytes arrive, so the refusal comes as an
  // interrupted download instead of a failed read.
  server.serve("/index.json", R::ok(huge).without_length());
  r = lib::pack_index(root, server.base(), true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "download interrupted: the pack index is larger than 16 MiB");
  // Neither refused read left a cache file.
  EXPECT_FALSE(fs::exists(root / ".packs-index.json"));
}

TEST(PackIndex, FromTheTestServer) {
  fixtures::TempDir dir;
  PackServer server;
  server.serve("/packs/index.json", R::ok(kIndex));
  const std::string base = server.base() + "packs/";
  auto r = lib::pack_index(dir / "kits", base, true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(ids(*r), (std::vector<std::string>{"boom-room", "tin"}));
  EXPECT_EQ(server.request_lines(), (std::vector<std::string>{"GET /packs/index.json HTTP/1.1"}));
  // The online read before this one filled the caches, so the answer has both packs while the
  // server's count stays at 1.
  EXPECT_EQ(lib::pack_index(dir / "kits", base, false)->size(), 2u);
  EXPECT_EQ(server.requests(), 1u);  // the offline read asks no server
}

}  // namespace
