// Pack installation against the loopback pack server, with archives and index.json written by
// the test: index choice, checks, archive layouts, the records' stages, the generation counter
// and the locks held while a download runs.
#include "engine/dsp/tamblo/library/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/dsp/tamblo/library/digest.h"
#include "engine/dsp/tamblo/library/generation.h"
#include "engine/dsp/tamblo/library/install_status.h"
#include "engine/dsp/tamblo/library/pack_index.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"
#include "tests/support/pack_server.h"
#include "tests/support/zip_writer.h"

namespace {

namespace lib = dsp::tamblo::library;
namespace fs = std::filesystem;
using R = PackServer::Reply;
using Files = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

// Builds a kit with one pad, one layer and one sample file. The strings go into the JSON
// unescaped, so they must not hold quotes or backslashes; the layout tests pass hostile or absent
// sample paths through the second argument.
std::string manifest(const std::string& id, const std::string& sample = "samples/a.flac") {
  return R"({"id":")" + id + R"(","name":"Boom Room","pads":[{"note":36,"name":"Kick","layers":[{"vel":[1,127],)" +
         R"("rr":[{"files":{"main":")" + sample + R"("}}]}]}]})";
}

// Entries are written in the order given and a repeated name stays repeated, which the layout
// tests need. Method 8 is deflate; 0 stores the data, so the archive is at least as large as its
// contents.
std::string zip(const Files& files, int method = 8) {
  test_zip::Writer w;
  for (const auto& [name, data] : files) w.add(name, test_zip::bytes(data), {.method = method});
  const auto b = w.finish();
  return std::string(b.begin(), b.end());
}

std::string digest(const std::string& archive) {
  return lib::sha256_hex(std::span(reinterpret_cast<const uint8_t*>(archive.data()), archive.size()));
}

// Size and digest match the archive passed in. A test that needs a mismatch overwrites a field
// afterwards or serves a different archive under the same id.
lib::PackInfo pack_for(const std::string& id, const std::string& name, const std::string& archive) {
  lib::PackInfo p;
  p.id = id;
  p.name = name;
  p.bytes = archive.size();
  p.sha256 = digest(archive);
  return p;
}

// The smallest complete pack: a manifest at the archive's root and the sample it names. The
// content AAAA lets later tests tell which pack is on disk.
const Files kTopLevel = {{"kit.json", manifest("boom-room")}, {"samples/a.flac", "AAAA"}};

// Every regular file below `dir`, as sorted relative paths.
std::vector<std::string> files_below(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    // The install's own mark of the folder is not one of the pack's files.
    if (e.is_regular_file() && e.path().filename() != ".installed-pack")
      out.push_back(fs::relative(e.path(), dir).string());
  // Directory iteration has no defined order, so the paths are sorted before they are compared
  // with a fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

// The kit library folder and its pack server.
struct Library {
  fixtures::TempDir dir;
  PackServer server;
  // The library lies one level below the temporary folder, so a test can also look for files that
  // were written outside it. The folder does not exist until cache() or an install creates it.
  fs::path root() const { return dir.path / "kits"; }

  // Publishing again replaces the earlier index for later requests, which is how the tests release
  // a new version of a pack.
  void publish(const std::vector<lib::PackInfo>& index) { server.serve("/index.json", R::ok(lib::write_pack_index(index))); }
  void archive(const std::string& id, const std::string& bytes) { server.serve("/" + id + ".zip", R::ok(bytes)); }
  // The index cache file as an earlier online listing left it.
  void cache(const std::vector<lib::PackInfo>& index) {
    fs::create_directories(root());
    fixtures::write_bytes(root() / ".packs-index.json", lib::write_cached_index(server.base(), index));
  }
  util::Result<fs::path> install(const std::string& id) { return lib::install(root(), server.base(), id); }
};

// Polls for at least 10 seconds (2000 rounds of 5 ms) before giving up. A record that does not
// exist yet counts as unfinished, and the text returned on timeout matches no stage, so the
// caller's comparison fails readably.
std::string wait_until_finished(const std::string& id) {
  for (int i = 0; i < 2000; ++i) {
    auto s = lib::status_of(id);
    if (s && !s->running()) return s->stage;
    std::this_thread::sleep_for(5ms);
  }
  return "still running";
}

TEST(PackInstall, ByIdFromTheCachedIndexFetchesOnlyTheArchiveAndPassesEveryStage) {
  Library lib_;
  // A large stored entry keeps the checking and unpacking stages long enough to be seen.
  std::string big(24u << 20, '\0');
  // A varied pattern lets the final comparison notice damaged or misplaced data that one repeated
  // byte would hide. For i = 1 the product shifted by 13 is 324027, whose low eight bits are 187.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
  const std::string archive = zip({{"kit.json", manifest("boom-room")}, {"samples/a.flac", big}}, 0);
  lib_.cache({pack_for("boom-room", "Boom Room", archive)});
  lib_.archive("boom-room", archive);

  // Taken before the install starts, so the watcher can treat a different value as the sign that
  // the kit has been put in place.
  const uint64_t before = lib::generation();
  std::atomic<bool> done{false};
  std::vector<std::string> stages;
  std::thread watcher([&] {
    // Adds a stage only when it differs from the last one noted, which turns thousands of polls
    // into the plain sequence of stages.
    const auto note = [&] {
      auto s = lib::status_of("boom-room");
      if (s && (stages.empty() || stages.back() != s->stage)) stages.push_back(s->stage);
    };
    while (!done) {
      note();
      if (lib::generation() != before) {
        // A reader that sees the new value finds the kit and its finished record.
        EXPECT_EQ(lib::status_of("boom-room")->stage, "done");
        EXPECT_TRUE(fs::is_regular_file(lib_.root() / "boom-room" / "kit.json"));
        // The counter may have moved after the sample at the top of the loop, so the stage is
        // noted once more; otherwise the list could end at unpacking.
        note();
        done = true;
      }
    }
  });
  lib::install_async(lib_.root(), lib_.server.base(), "boom-room");
  EXPECT_EQ(wait_until_finished("boom-room"), "done");
  // The record turns to done before the counter moves, so the wait above can return while the
  // watcher has not seen the new generation. The pause gives it time, and setting done afterwards
  // ends its loop even if the counter never changes.
  std::this_thread::sleep_for(50ms);
  done = true;
  watcher.join();

  EXPECT_EQ(stages, (std::vector<std::string>{"downloading", "verifying", "unpacking", "done"}));
  // No request for index.json appears, so the pack's details came from the cache file.
  EXPECT_EQ(lib_.server.request_lines(), std::vector<std::string>{"GET /boom-room.zip HTTP/1.1"});
  EXPECT_EQ(lib::generation(), before + 1);
  const auto s = lib::status_of("boom-room");
  EXPECT_EQ(s->path, lib_.root() / "boom-room");
  EXPECT_EQ(s->bytes, archive.size());
  EXPECT_EQ(s->total, archive.size());
  EXPECT_EQ(fixtures::read_bytes(lib_.root() / "boom-room" / "samples" / "a.flac"), big);
}

TEST(PackInstall, ByDisplayNameReadsTheIndexOnlineAndFinishesBothRecords) {
  Library lib_;
  const std::string archive = zip(kTopLevel);
  // The wanted pack is listed second and the other pack's archive is not served, so taking the
  // first entry would fail. No cache file exists here, so the index has to be fetched.
  lib_.publish({pack_for("tin", "Tin", archive), pack_for("boom-room", "Boom Room", archive)});
  lib_.archive("boom-room", archive);
  const uint64_t before = lib::generation();

  auto got = lib_.install("BOOM ROOM");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, lib_.root() / "boom-room");
  // An install by name finishes two records, one under the text asked for and one under the pack's
  // id, and the counter moves by two where an install by id moves it by one.
  EXPECT_EQ(lib::generation(), before + 2);
  EXPECT_EQ(lib_.server.request_lines(),
            (std::vector<std::string>{"GET /index.json HTTP/1.1", "GET /boom-room.zip HTTP/1.1"}));
  for (const char* id : {"BOOM ROOM", "boom-room"}) {
    const auto s = lib::status_of(id);
    ASSERT_TRUE(s) << id;
    EXPECT_EQ(s->stage, "done") << id;
    EXPECT_EQ(s->path, lib_.root() / "boom-room") << id;
    // Both records carry the display name from the index, including the one filed under the
    // capitals of the query.
    EXPECT_EQ(s->name, "Boom Room") << id;
    EXPECT_EQ(s->bytes, archive.size()) << id;
  }
  EXPECT_EQ(files_below(lib_.root() / "boom-room"), (std::vector<std::string>{"kit.json", "samples/a.flac"}));
}

TEST(PackInstall, AnIdNoIndexListsIsMissing) {
  Library lib_;
  const std::string archive = zip(kTopLevel);
  // The cache and the server list different packs. The error below names a and b but not old,
  // which shows that the online index was consulted after the cache had no match.
  lib_.cache({pack_for("old", "Old", archive)});
  lib_.publish({pack_for("a", "A", archive), pack_for("b", "B", archive)});
  const uint64_t before = lib::generation();

  auto got = lib_.install("x");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "no pack 'x' in the index. Packs: a, b");
  const auto s = lib::status_of("x");
  EXPECT_TRUE(s->missing);
  EXPECT_EQ(s->stage, "failed");
  EXPECT_EQ(s->error, got.error());
  // A failed install changes nothing in the library, so readers that watch the counter get no
  // signal to look again.
  EXPECT_EQ(lib::generation(), before);
}

TEST(PackInstall, SizeAndDigestChecks) {
  const std::string archive = zip(kTopLevel);
  const std::string sum = digest(archive);
  std::string upper = sum;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(c)); });
  std::string wrong = sum;
  // Replaces the first digit with one that is sure to differ, 0 becoming 1 and anything else 0, so
  // the digest keeps its length and stays valid hex.
  wrong[0] = wrong[0] == '0' ? '1' : '0';

  // An archive of exactly 1234 bytes, padded with the archive comment.
  test_zip::Writer w;
  for (const auto& [name, data] : kTopLevel) w.add(name, test_zip::bytes(data));
  const size_t plain = w.finish().size();
  // Guards the subtraction below: both sides are unsigned, and a plain archive above 1234 bytes
  // would wrap to a huge comment length.
  ASSERT_LT(plain, 1234u);
  const auto padded = w.finish(1234 - plain);
  const std::string sized(padded.begin(), padded.end());

  struct Case {
    std::string archive, sha256;
    uint64_t bytes;
    std::string error;  // empty: installs
  };
  const std::vector<Case> cases = {
      {archive, upper, archive.size(), ""},
      {archive, sum + "\n", archive.size(), ""},
      {archive, " " + sum + "\r\n", 0, ""},  // a size of 0 is not checked
      {archive, wrong, archive.size(),
       "checksum mismatch: the download is damaged or not the published pack (got " + sum + ")"},
      {archive, sum.substr(0, 63), archive.size(),
       "checksum mismatch: the download is damaged or not the published pack (got " + sum + ")"},
      {archive, "", archive.size(), ""},  // an empty digest is not checked
      {archive, "", 0, ""},               // nor is anything with neither
      {sized, digest(sized), 1300, "download size 1234 does not match the index (1300)"},
  };
  std::list<Library> libraries;  // alive to the end: no two cases share a server address
  for (const Case& c : cases) {
    Library& lib_ = libraries.emplace_back();
    lib::PackInfo p = pack_for("boom-room", "Boom Room", c.archive);
    // The index entry takes the case's digest and size in place of the true ones. Upper case and
    // surrounding white space still match, while a digest one digit short does not.
    p.sha256 = c.sha256;
    p.bytes = c.bytes;
    lib_.publish({p});
    lib_.archive("boom-room", c.archive);
    auto got = lib_.install("boom-room");
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.sha256 << ": " << (got ? "" : got.error());
    } else {
      ASSERT_FALSE(got) << c.sha256;
      EXPECT_EQ(got.error(), c.error);
      EXPECT_FALSE(fs::exists(lib_.root() / "boom-room"));
      EXPECT_FALSE(fs::exists(lib_.root() / ".installing-boom-room")) << "nothing unpacked before the checks";
      EXPECT_EQ(lib::status_of("boom-room")->stage, "failed");
    }
    const auto lines = lib_.server.request_lines();
    // The archive must have been requested in the failing cases too, which shows that the error
    // came from checking the download and not from an earlier step.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /boom-room.zip HTTP/1.1"), lines.end()) << c.sha256;
  }
}

TEST(PackInstall, PackIdsThatAreNotPlainFolderNamesAreRefused) {
  std::list<Library> libraries;
  // The word user is refused in each of three spellings; the other ids have a leading dot, a
  // separator, a space, a percent sign or a letter outside ASCII, or are empty.
  for (const std::string id : {"user", "User", "USER", ".installing-x", ".hidden", "a/b", "a b", "..", "x%2fy",
                               "k\xC3\xA4t", ""}) {
    Library& lib_ = libraries.emplace_back();
    const std::string archive = zip(kTopLevel);
    lib_.publish({pack_for(id, "Odd", archive)});
    // The pack with the empty id is reached through its display name, so that the id from the
    // index is what gets refused.
    auto got = lib_.install(id.empty() ? "Odd" : id);
    ASSERT_FALSE(got) << id;
    EXPECT_EQ(got.error(), "pack id '" + id + "' is not a folder name");
    EXPECT_EQ(lib_.server.requests(), 1u) << "only the index is read";
  }
  // The accepted ids show that capitals, digits, underscores and a dot inside the name are
  // allowed, unlike the leading dot of .hidden.
  for (const std::string id : {"boom-room", "Kit_2.v1", "808"}) EXPECT_TRUE(lib::pack_id_is_folder_name(id)) << id;
}

// The manifest may sit at the archive's root or inside one top folder, which is then stripped and
// whose siblings are dropped; two folders deep it is not found. The macOS extras, __MACOSX and
// names starting with ._, are left out. A sample path may not be absolute or climb out:
// samples/../../outside.flac goes down one level and up two.
TEST(PackInstall, ArchiveLayouts) {
  struct Case {
    Files files;
    std::vector<std::string> installed;  // empty: fails with `error`
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"kit.json", manifest("boom-room")},
        {"samples/a.flac", "A"},
        {"__MACOSX/samples/._a.flac", "mac"},
        {"samples/._b.flac", "mac"}},
       {"kit.json", "samples/a.flac"},
       ""},
      {{{"boom-room/kit.json", manifest("boom-room")},
        {"boom-room/samples/a.flac", "A"},
        {"boom-room/samples/._a.flac", "mac"},
        {"other/readme.txt", "hello"}},
       {"kit.json", "samples/a.flac"},
       ""},
      {{{"kits/boom-room/kit.json", manifest("boom-room")}, {"kits/boom-room/samples/a.flac", "A"}},
       {},
       "the pack has no kit.json"},
      {{{"boom-room/kit.json", manifest("boom-room", "/etc/hostname")}, {"boom-room/samples/a.flac", "A"}},
       {},
       "unsafe sample path in pack: /etc/hostname"},
      {{{"kit.json", manifest("boom-room", "../outside.flac")}}, {}, "unsafe sample path in pack: ../outside.flac"},
      {{{"kit.json", manifest("boom-room", "samples/../../outside.flac")}, {"samples/a.flac", "A"}},
       {},
       "unsafe sample path in pack: samples/../../outside.flac"},
      // A sample the archive lacks is the kit loader's business, as in any kit: the pack installs.
      {{{"kit.json", manifest("boom-room", "samples/missing.flac")}}, {"kit.json"}, ""},
      {{{"kit.json", manifest("boom-room", "samples")}, {"samples/a.flac", "A"}}, {"kit.json", "samples/a.flac"}, ""},
      {{{"kit.json", manifest("boom-room")}, {"samples/a.flac", "A"}, {"samples/a.flac", "again"}},
       {},
       "cannot write "},
      {{{"x.flac", "A"}}, {}, "the pack has no kit.json"},
  };
  std::list<Library> libraries;
  for (const Case& c : cases) {
    Library& lib_ = libraries.emplace_back();
    const std::string archive = zip(c.files);
    lib_.publish({pack_for("boom-room", "Boom Room", archive)});
    lib_.archive("boom-room", archive);
    auto got = lib_.install("boom-room");
    const std::string first = c.files.front().first;
    if (!c.installed.empty()) {
      ASSERT_TRUE(got) << first << ": " << got.error();
      EXPECT_EQ(files_below(*got), c.installed) << first;
      EXPECT_FALSE(fs::exists(lib_.root() / ".installing-boom-room"));
    } else {
      ASSERT_FALSE(got) << first;
      // Only the start is compared, because the message for a repeated entry goes on after the
      // words given in the table.
      EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
      EXPECT_FALSE(fs::exists(lib_.root() / "boom-room"));
      EXPECT_FALSE(fs::exists(lib_.root() / ".installing-boom-room")) << c.error;
    }
  }
}

TEST(PackInstall, AnUnsafeEntryRemovesWhatWasUnpackedAndAStaleStagingFolderIsCleared) {
  Library lib_;
  // A large entry unpacked before the unsafe name: none of it stays in the library.
  const std::string bad = zip({{"boom-room/kit.json", manifest("boom-room")},
                               {"boom-room/samples/old.flac", std::string(1 << 20, 'x')},
                               {"boom-room/../x.flac", "x"}});
  lib_.publish({pack_for("boom-room", "Boom Room", bad)});
  lib_.archive("boom-room", bad);
  auto got = lib_.install("boom-room");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "unsafe path in pack: boom-room/../x.flac");
  EXPECT_FALSE(fs::exists(lib_.root() / ".installing-boom-room"));
  // Where the name would land depends on the folder it is joined to, so both the library and its
  // parent are checked.
  EXPECT_FALSE(fs::exists(lib_.dir.path / "x.flac"));
  EXPECT_FALSE(fs::exists(lib_.root() / "x.flac"));

  // What a killed install left is cleared by the next attempt.
  fs::create_directories(lib_.root() / ".installing-boom-room" / "samples");
  // The good archive has no old.flac, so finding it in the installed kit would mean that the
  // leftover folder had been reused.
  fixtures::write_bytes(lib_.root() / ".installing-boom-room" / "samples" / "old.flac", "old");
  const std::string good = zip(kTopLevel);
  lib_.publish({pack_for("boom-room", "Boom Room", good)});
  lib_.archive("boom-room", good);
  got = lib_.install("boom-room");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(files_below(*got), (std::vector<std::string>{"kit.json", "samples/a.flac"}));
  EXPECT_FALSE(fs::exists(lib_.root() / ".installing-boom-room"));
}

TEST(PackInstall, AServerThatNeverEndsItsBodyIsStoppedAtTheIndexSize) {
  Library lib_;
  lib::PackInfo p = pack_for("boom-room", "Boom Room", zip(kTopLevel));
  p.bytes = 1000;
  lib_.publish({p});
  // The body starts with 65536 bytes and never completes, so waiting for its end would hang. The
  // install has to count against the 1000 bytes of the index while it reads, and the time limit
  // below checks that it does.
  lib_.server.serve("/boom-room.zip", R::ok(std::string(65536, 'z')).without_end());
  const auto t0 = std::chrono::steady_clock::now();
  auto got = lib_.install("boom-room");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "download interrupted: the download is larger than the index says (1000 bytes)");
  const auto s = lib::status_of("boom-room");
  EXPECT_EQ(s->stage, "failed");
  EXPECT_LE(s->bytes, 1000u);  // nothing past the declared size was kept
  EXPECT_FALSE(fs::exists(lib_.root() / "boom-room"));
  EXPECT_FALSE(fs::exists(lib_.root() / ".installing-boom-room"));
}

TEST(PackInstall, ANewVersionReplacesTheKitAndAFailedOneLeavesItInPlace) {
  Library lib_;
  // The file v1.txt exists only in this version. Its absence after the second successful install
  // shows that the folder is replaced as a whole and not merged.
  const std::string v1 = zip({{"kit.json", manifest("boom-room")}, {"samples/a.flac", "one"}, {"v1.txt", "1"}});
  lib_.publish({pack_for("boom-room", "Boom Room", v1)});
  lib_.archive("boom-room", v1);
  ASSERT_TRUE(lib_.install("boom-room"));
  const std::string kit_v1 = fixtures::read_bytes(lib_.root() / "boom-room" / "kit.json");

  // Size and digest are computed from this archive and so match; the failure comes later, when the
  // unpacked manifest is read, and must still leave the old kit untouched.
  const std::string broken = zip({{"kit.json", "{not a manifest"}, {"samples/a.flac", "two"}});
  lib_.publish({pack_for("boom-room", "Boom Room", broken)});
  lib_.archive("boom-room", broken);
  const uint64_t before = lib::generation();
  auto got = lib_.install("boom-room");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("is not a valid kit"), std::string::npos) << got.error();
  EXPECT_EQ(fixtures::read_bytes(lib_.root() / "boom-room" / "kit.json"), kit_v1);
  EXPECT_EQ(fixtures::read_bytes(lib_.root() / "boom-room" / "samples" / "a.flac"), "one");
  EXPECT_EQ(lib::generation(), before);

  const std::string v2 = zip({{"kit.json", manifest("boom-room")}, {"samples/a.flac", "two"}});
  lib_.publish({pack_for("boom-room", "Boom Room", v2)});
  lib_.archive("boom-room", v2);
  ASSERT_TRUE(lib_.install("boom-room"));
  EXPECT_EQ(files_below(lib_.root() / "boom-room"), (std::vector<std::string>{"kit.json", "samples/a.flac"}));
  EXPECT_EQ(fixtures::read_bytes(lib_.root() / "boom-room" / "samples" / "a.flac"), "two");
  // The library is searched for leftovers of the swap, which must not stay beside the new kit.
  for (const auto& e : fs::directory_iterator(lib_.root()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".replaced-")) << e.path();
}

// Read as its first 65,535 entries, a pack of the 64-bit form would install part of itself as
// if it were whole.
TEST(PackInstall, AnArchiveOfTheSixtyFourBitFormIsRefusedAndTheKitStays) {
  Library lib_;
  const std::string v1 = zip(kTopLevel);
  lib_.publish({pack_for("boom-room", "Boom Room", v1)});
  lib_.archive("boom-room", v1);
  ASSERT_TRUE(lib_.install("boom-room"));

  test_zip::Writer w;
  w.add("kit.json", test_zip::bytes(manifest("boom-room")), {.method = 0});
  w.add("samples/a.flac", test_zip::bytes("new"), {.method = 0});
  // With the two entries above this makes 70002, more than the 65535 that the 16-bit count of a
  // plain zip can hold. The kit's own files come first, so a reader that stopped early would still
  // find a complete kit.
  for (int i = 0; i < 70000; ++i) w.add("extra/" + std::to_string(i), {}, {.method = 0});
  const auto bytes = w.finish();
  const std::string wide(bytes.begin(), bytes.end());
  lib_.publish({pack_for("boom-room", "Boom Room", wide)});
  lib_.archive("boom-room", wide);
  auto got = lib_.install("boom-room");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "zip64 archives are not supported");
  EXPECT_EQ(files_below(lib_.root() / "boom-room"), (std::vector<std::string>{"kit.json", "samples/a.flac"}));
  EXPECT_EQ(fixtures::read_bytes(lib_.root() / "boom-room" / "samples" / "a.flac"), "AAAA");
}

TEST(PackInstall, AStaleCachedEntryIsRefreshedOnceOnline) {
  Library lib_;
  const std::string old_archive = zip({{"kit.json", manifest("boom-room")}, {"samples/a.flac", "old"}});
  const std::string archive = zip(kTopLevel);
  // The cached size and digest belong to the old archive, so the first download cannot match them.
  // The install then reads the index online and fetches the archive again, as the three requests
  // below show in order.
  lib_.cache({pack_for("boom-room", "Boom Room", old_archive)});
  lib_.publish({pack_for("boom-room", "Boom Room", archive)});
  lib_.archive("boom-room", archive);
  auto got = lib_.install("boom-room");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(lib_.server.request_lines(),
            (std::vector<std::string>{"GET /boom-room.zip HTTP/1.1", "GET /index.json HTTP/1.1",
                                      "GET /boom-room.zip HTTP/1.1"}));
  EXPECT_EQ(lib::status_of("boom-room")->stage, "done");
}

TEST(PackInstall, EnsureDownloadStartsOneInstallPerPackAndServer) {
  Library lib_;
  EnvGuard env;
  // ensure_download takes only an id, so the library folder and the server reach it through these
  // variables.
  env.set("KESTRUNE_KITS_DIR", lib_.root().string());
  env.set("KESTRUNE_PACKS_URL", lib_.server.base());
  const std::string archive = zip(kTopLevel);
  lib_.publish({pack_for("boom-room", "Boom Room", archive)});
  lib_.server.serve("/boom-room.zip", R::with_status(404, "gone"));

  lib::ensure_download("boom-room");
  lib::ensure_download("boom-room");
  EXPECT_EQ(wait_until_finished("boom-room"), "failed");
  // The earlier attempt has failed by now, and asking again must not start another. The pause
  // after it gives an unwanted install time to show up in the server's request list.
  lib::ensure_download("boom-room");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(lib::status_of("boom-room")->stage, "failed");
  EXPECT_EQ(lib_.server.request_lines(),
            (std::vector<std::string>{"GET /index.json HTTP/1.1", "GET /boom-room.zip HTTP/1.1"}));
}

TEST(PackInstall, LocksAreFreeWhileADownloadStallsAndARunningPackIsNotStartedTwice) {
  Library lib_;
  // Storing the sample keeps the body above 20000 bytes, so that it lasts through several slow
  // steps; compressed, the repeated letter would shrink to almost nothing.
  const std::string archive = zip({{"kit.json", manifest("boom-room")}, {"samples/a.flac", std::string(20000, 'x')}}, 0);
  lib_.cache({pack_for("boom-room", "Boom Room", archive)});
  lib_.publish({pack_for("boom-room", "Boom Room", archive)});
  lib_.server.serve("/boom-room.zip", R::ok(archive).slow(150ms));

  // The loop below dereferences status_of at once, so the record has to exist when this call
  // returns.
  lib::install_async(lib_.root(), lib_.server.base(), "boom-room");
  // Wait for the first bytes, then read the shared values while the body stalls.
  for (int i = 0; i < 400 && lib::status_of("boom-room")->bytes == 0; ++i) std::this_thread::sleep_for(5ms);
  // Without this check, a download that never began would let the timings below pass with nothing
  // running.
  ASSERT_GT(lib::status_of("boom-room")->bytes, 0u);
  // Twenty rounds with 10 ms pauses last at least 200 ms, longer than one 150 ms stall. A call
  // that waited for a lock held across a stall could then exceed the 50 ms limit.
  for (int i = 0; i < 20; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)lib::install_status();
    (void)lib::index_cache();
    (void)lib::pack_index(lib_.root(), lib_.server.base(), false);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 50ms);
    std::this_thread::sleep_for(10ms);
  }
  const auto running = lib::status_of("boom-room");
  EXPECT_EQ(running->stage, "downloading");

  // A second request for the running id changes nothing; one by name fails without touching it.
  lib::install_async(lib_.root(), lib_.server.base(), "boom-room");
  PackServer other;  // the stalled server answers one request at a time
  other.serve("/index.json", R::ok(lib::write_pack_index({pack_for("boom-room", "Boom Room", archive)})));
  // The name leads to the id boom-room through the other server's index, and only then does the
  // install meet the running record; hence the error names the id and not the text asked for.
  auto by_name = lib::install(lib_.root(), other.base(), "Boom Room");
  ASSERT_FALSE(by_name);
  EXPECT_EQ(by_name.error(), "pack 'boom-room' is being installed already");
  EXPECT_EQ(lib::status_of("boom-room")->stage, "downloading");

  EXPECT_EQ(wait_until_finished("boom-room"), "done");
  const auto lines = lib_.server.request_lines();
  // One fetch in total shows that the repeated install_async was dropped and not merely queued
  // behind the first.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /boom-room.zip HTTP/1.1"), 1);
}

}  // namespace
