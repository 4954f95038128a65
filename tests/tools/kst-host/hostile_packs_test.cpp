// Pack installs and kits that a careless user, a rough server or a hostile file hands the drum
// machine, through kst-host with fresh folders: a kit folder the user made under a pack's name,
// pack addresses that are a pipe or a device, an unload while a large pack unpacks, a body that
// never ends, and a kit of sparse WAV files whose headers claim gigabytes. After each failure the
// user's files are as they were, byte for byte, nothing of the pack stays and the host has ended
// within its bound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pack_server.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A one-pad kit.json (note 36) whose only sample is `file`.
std::string kit_json(const std::string& id, const std::string& file) {
  return Json{{"id", id},
              {"name", id},
              {"pads", {{{"note", 36}, {"name", "Kick"}, {"layers", {{{"vel", {1, 127}}, {"rr", {{{"files", {{"main", file}}}}}}}}}}}}}
      .dump();
}

// Every file below `dir` (relative path -> bytes), links and special files as their kind.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  if (!fs::exists(fs::symlink_status(dir))) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_symlink()) out[rel] = "link:" + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) out[rel] = slurp(e.path().string());
    else if (e.is_directory()) out[rel + "/"] = "";
    else out[rel] = "special";
  }
  return out;
}

// Names in the kits folder that an install writes and must not leave behind.
std::vector<std::string> debris(const fs::path& kits) {
  std::vector<std::string> out;
  if (!fs::exists(kits)) return out;
  for (const auto& e : fs::directory_iterator(kits)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with(".installing-") || n.starts_with(".replaced-")) out.push_back(n);
  }
  return out;
}

// An index of packs without size or digest.
std::string index_json(const std::vector<std::string>& ids) {
  Json list = Json::array();
  for (const std::string& id : ids)
    list.push_back({{"id", id}, {"name", id}, {"category", "acoustic"}, {"tags", Json::array()}, {"about", ""},
                    {"license", ""}, {"credit", ""}, {"bytes", 0}, {"sha256", ""}});
  return list.dump();
}

// A pack archive: kit.json (its id `id`) and samples/s.wav holding `sample`.
std::string pack_zip(const std::string& id, const std::string& sample) {
  test_zip::Writer w;
  w.add("kit.json", test_zip::bytes(kit_json(id, "samples/s.wav")));
  w.add("samples/s.wav", test_zip::bytes(sample));
  const auto b = w.finish();
  return std::string(b.begin(), b.end());
}

// A kits folder `d/kits` and a pack server folder `d/packs` read through "file://".
struct Library {
  Dir d;
  fs::path kits() const { return d.path / "kits"; }
  fs::path packs() const { return d.path / "packs"; }
  std::string env(const std::string& url = "") const {
    return "KESTRUNE_KITS_DIR='" + kits().string() + "' KESTRUNE_PACKS_URL='" +
           (url.empty() ? "file://" + packs().string() + "/" : url) + "' ";
  }
  // `tamblo_pack_install` of `id`, then the kit listing; the run's wall time in `seconds`. A
  // host that hangs is ended after 120 s by `timeout`.
  HostRun install(const std::string& id, double& seconds, int wait = 10, const std::string& url = "") const {
    const auto t0 = Clock::now();
    const HostRun r =
        kst_host("kst:tamblo",
                 "command " + module() + " tamblo_pack_install '{\"id\":\"" + id + "\"}' --wait " +
                     std::to_string(wait) + " --then 'tamblo_kits={}'",
                 env(url) + "timeout 120 ");
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
  }
};

// The install record of the run's listing for `id`, or null.
Json record(const HostRun& r, const std::string& id) {
  const Json& list = r.j["then"]["answer"]["installing"];
  if (list.is_array())
    for (const Json& e : list)
      if (e.value("id", "") == id) return e;
  return nullptr;
}

TEST(HostilePacks, AnInstallNeverReplacesAKitFolderTheUserMadeAndAReinstallReplacesItsOwn) {
  Library lib;
  const fs::path own = lib.kits() / "good";
  write_text(own / "kit.json", kit_json("my-own", "samples/mine.wav"));
  write_text(own / "samples" / "mine.wav", std::string("RIFF my own recording \x01\x02", 24));
  write_text(own / "notes.txt", "my notes");
  write_text(lib.packs() / "index.json", index_json({"good"}));
  write_text(lib.packs() / "good.zip", pack_zip("good", "pack one"));
  const auto before = snapshot(own);

  double seconds = 0;
  HostRun r = lib.install("good", seconds);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Json refused = record(r, "good");
  ASSERT_TRUE(refused.is_object()) << r.out;
  EXPECT_EQ(refused["stage"], "failed");
  EXPECT_EQ(refused["error"], own.string() + " holds a kit that was not installed from pack 'good'; move or rename "
                                             "it to install the pack");
  EXPECT_EQ(snapshot(own), before) << "the user's kit is untouched";
  EXPECT_TRUE(debris(lib.kits()).empty()) << "nothing of the pack stays";

  // A link under the pack's name is the user's too.
  fs::rename(own, lib.kits() / "mine");
  fs::create_directory_symlink(lib.kits() / "mine", own);
  r = lib.install("good", seconds);
  EXPECT_EQ(record(r, "good")["stage"], "failed") << r.out;
  EXPECT_EQ(snapshot(lib.kits() / "mine"), before);
  EXPECT_TRUE(fs::is_symlink(own));
  fs::remove(own);

  // With the name free the pack installs, and a new version of it replaces its own folder.
  for (const std::string version : {"pack one", "pack two"}) {
    write_text(lib.packs() / "good.zip", pack_zip("good", version));
    r = lib.install("good", seconds);
    ASSERT_EQ(r.rc, 0) << r.err;
    // A finished install is no longer listed as installing; the kit is installed.
    EXPECT_TRUE(record(r, "good").is_null()) << r.out;
    const Json& installed = r.j["then"]["answer"]["installed"];
    EXPECT_TRUE(std::any_of(installed.begin(), installed.end(),
                            [&](const Json& k) { return k["path"] == own.string() && k["id"] == "good"; }))
        << r.out;
    EXPECT_EQ(slurp((own / "samples" / "s.wav").string()), version);
    EXPECT_EQ(slurp((own / "kit.json").string()), kit_json("good", "samples/s.wav"));
    EXPECT_TRUE(debris(lib.kits()).empty());
  }
  EXPECT_EQ(snapshot(lib.kits() / "mine"), before) << "the user's kit, renamed, is still whole";
}

// A pipe as the index or a device as the archive is refused at once: opening a pipe waits for a
// writer for ever and /dev/zero never ends. A new drum machine without kits, which asks for the
// starter kit, renders and ends as well.
TEST(HostilePacks, PackAddressesThatAreNoRegularFileAreRefusedAtOnce) {
  struct Case {
    std::string what;
    std::string index_kind;  // "fifo" or "file"
    std::string archive;     // "zero": the archive is a link to /dev/zero
  };
  const std::vector<Case> cases = {{"a pipe as the index", "fifo", ""}, {"/dev/zero as the archive", "file", "zero"}};
  for (const Case& c : cases) {
    Library lib;
    fs::create_directories(lib.packs());
    const fs::path index = lib.packs() / "index.json";
    if (c.index_kind == "fifo")
      ASSERT_EQ(::mkfifo(index.c_str(), 0644), 0);
    else
      write_text(index, index_json({"x"}));
    if (c.archive == "zero") fs::create_symlink("/dev/zero", lib.packs() / "x.zip");
    const auto packs_before = snapshot(lib.packs());

    double seconds = 0;
    const HostRun r = lib.install("x", seconds);
    ASSERT_EQ(r.rc, 0) << c.what << ": " << r.err;
    EXPECT_LT(seconds, 15.0) << c.what;
    const Json e = record(r, "x");
    ASSERT_TRUE(e.is_object()) << c.what << ": " << r.out;
    EXPECT_EQ(e["stage"], "failed") << c.what;
    const std::string refused = (c.index_kind == "fifo" ? index : lib.packs() / "x.zip").string();
    EXPECT_NE(e["error"].get<std::string>().find("cannot read " + refused + ": not a regular file"), std::string::npos)
        << c.what << ": " << e.dump();
    EXPECT_FALSE(fs::exists(lib.kits() / "x")) << c.what;
    EXPECT_TRUE(debris(lib.kits()).empty()) << c.what;
    EXPECT_EQ(snapshot(lib.packs()), packs_before) << c.what;

    const auto t0 = Clock::now();
    const HostRun play = kst_host("kst:tamblo",
                                  "render " + module() + " --seconds 0.5 --note 36:1@0.1:0.2 --out " + lib.d / "out.wav",
                                  lib.env() + "timeout 120 ");
    EXPECT_EQ(play.rc, 0) << c.what << ": " << play.err;
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 15.0) << c.what;
  }
}

// A host that ends while a large pack unpacks stops it at the next entry or written MiB: the
// host exits at once and the library holds nothing of the pack.
TEST(HostilePacks, AnUnloadDuringTheUnpackingEndsItAtOnceAndLeavesNothing) {
  Library lib;
  // 56 entries of 64 MiB of zeros: 3.5 GiB to write (under the unpacked bound of 4 GiB) from an
  // archive of a few MiB.
  const test_zip::Bytes zeros(size_t(64) << 20, 0);
  const test_zip::Bytes packed = test_zip::deflate_raw(zeros, 9);
  test_zip::Writer w;
  w.add("kit.json", test_zip::bytes(kit_json("big", "samples/0.wav")));
  for (int i = 0; i < 56; ++i) w.add("samples/" + std::to_string(i) + ".wav", zeros, {.packed = &packed});
  const auto zip = w.finish();
  write_text(lib.packs() / "index.json", index_json({"big"}));
  write_text(lib.packs() / "big.zip", std::string(zip.begin(), zip.end()));

  double seconds = 0;
  const HostRun r = lib.install("big", seconds, 1);
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(record(r, "big")["stage"], "unpacking") << "the host ended while the pack unpacked: " << r.out;
  EXPECT_LT(seconds, 6.0) << "the host waited 1 s, then stopped the install";
  EXPECT_FALSE(fs::exists(lib.kits() / "big")) << "a stopped install is not installed";
  EXPECT_TRUE(debris(lib.kits()).empty()) << "nothing of the pack stays";
}

// A body without end, or one far past what the index declares, is written to the install's
// staging file as it arrives and stopped at the index's size: the host's memory stays near what
// it needs without a download.
TEST(HostilePacks, ADownloadGoesToItsFileAsItArrivesAndStopsAtTheIndexSize) {
  Library lib;
  const uint64_t declared = uint64_t(256) << 20;
  Json index = Json::parse(index_json({"endless", "gone"}));
  index[0]["bytes"] = declared;
  PackServer server(20, std::chrono::seconds(60));
  server.serve("/index.json", PackServer::Reply::ok(index.dump()));
  server.serve("/endless.zip", PackServer::Reply::ok(std::string(65536, 'z')).without_end());
  server.serve("/gone.zip", PackServer::Reply::with_status(404, "gone"));

  const auto peak = [&](const std::string& id, int& status) {
    return peak_rss_kb("kst:tamblo",
                       {"command", module(), "tamblo_pack_install", "{\"id\":\"" + id + "\"}", "--wait", "60", "--then",
                        "tamblo_kits={}"},
                       &status);
  };
  ::setenv("KESTRUNE_KITS_DIR", lib.kits().c_str(), 1);
  ::setenv("KESTRUNE_PACKS_URL", server.base().c_str(), 1);
  int status = -1;
  const long without = peak("gone", status);
  EXPECT_EQ(status, 0);
  const long with = peak("endless", status);
  EXPECT_EQ(status, 0);
  ::unsetenv("KESTRUNE_KITS_DIR");
  ::unsetenv("KESTRUNE_PACKS_URL");
  EXPECT_LT(with - without, 64 * 1024) << "peak " << with << " kB against " << without << " kB without a download";
  EXPECT_FALSE(fs::exists(lib.kits() / "endless"));
  EXPECT_TRUE(debris(lib.kits()).empty()) << "the staging file is removed";
}

// A 16-bit mono WAV whose header announces `data_bytes` of samples, over a sparse file.
void sparse_wav(const fs::path& path, uint32_t data_bytes) {
  std::string h = "RIFF";
  const auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) h += char((v >> (8 * i)) & 0xFF); };
  const auto u16 = [&](uint16_t v) { h += char(v & 0xFF); h += char(v >> 8); };
  u32(36 + data_bytes);
  h += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(48000); u32(96000); u16(2); u16(16);
  h += "data";
  u32(data_bytes);
  write_text(path, h);
  fs::resize_file(path, h.size() + data_bytes);
}

// A kit of four sparse files of 1 GiB each (the sample bomb): the load is refused from the
// headers, the host renders on with its memory near what an empty kit takes, and ends.
TEST(HostilePacks, AKitOfSampleBombsIsRefusedFromItsHeadersAndTheHostPlaysOn) {
  Library lib;
  const fs::path bomb = lib.kits() / "bomb";
  Json rr = Json::array();
  for (int i = 0; i < 4; ++i) {
    sparse_wav(bomb / "samples" / (std::to_string(i) + ".wav"), uint32_t(1) << 30);
    rr.push_back({{"files", {{"main", "samples/" + std::to_string(i) + ".wav"}}}});
  }
  write_text(bomb / "kit.json",
             Json{{"id", "bomb"}, {"name", "Bomb"}, {"pads", {{{"note", 36}, {"name", "Kick"}, {"layers", {{{"vel", {1, 127}}, {"rr", rr}}}}}}}}
                 .dump());
  // The files' sizes and times (their gigabytes are not read into the test).
  const auto listing = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(bomb))
      if (e.is_regular_file())
        out[e.path().string()] = std::to_string(e.file_size()) + "@" +
                                 std::to_string(e.last_write_time().time_since_epoch().count());
    return out;
  };
  const auto before = listing();
  ::setenv("KESTRUNE_KITS_DIR", lib.kits().c_str(), 1);
  ::setenv("KESTRUNE_PACKS_URL", ("file://" + lib.packs().string() + "/").c_str(), 1);
  int status = -1;
  const auto t0 = Clock::now();
  const long kb = peak_rss_kb("kst:tamblo",
                              {"render", module(), "--offline", "--seconds", "0.5", "--note", "36:1@0.1:0.2", "--out",
                               lib.d / "out.wav"},
                              &status);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  ::unsetenv("KESTRUNE_KITS_DIR");
  ::unsetenv("KESTRUNE_PACKS_URL");
  EXPECT_EQ(status, 0);
  EXPECT_LT(seconds, 20.0);
  EXPECT_LT(kb, 1024 * 1024) << "peak " << kb << " kB";
  std::vector<float> out = read_left(lib.d / "out.wav");
  ASSERT_FALSE(out.empty());
  for (float v : out) ASSERT_EQ(v, 0.0f) << "a refused kit plays nothing";
  EXPECT_EQ(listing(), before);
}

}  // namespace

namespace {

// An SFZ copy import of one sparse WAV whose header claims 3.75 GiB of 16-bit samples is refused
// from the header, naming the file, before anything is decoded; the user's files stay.
TEST(HostilePacks, ACopyImportOfASampleBombIsRefusedFromItsHeader) {
  Library lib;
  const fs::path src = lib.d.path / "src";
  sparse_wav(src / "bomb.wav", 0xF0000000u);
  write_text(src / "bomb.sfz", "<region> sample=bomb.wav lokey=0 hikey=127 pitch_keycenter=60\n");
  const std::string sfz_before = slurp((src / "bomb.sfz").string());
  const auto size_before = fs::file_size(src / "bomb.wav");
  const auto t0 = Clock::now();
  const HostRun r = kst_host("kst:sampled",
                             "command " + module() + " sampled_import_sfz '{\"path\":\"" + (src / "bomb.sfz").string() +
                                 "\",\"copy\":true}'",
                             "KESTRUNE_INSTRUMENTS_DIR='" + (lib.d / "instruments") + "' timeout 120 ");
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 15.0);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("bomb.wav: with this file the import would decode to 2014 million samples, more than the 1073 "
                       "million allowed"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(slurp((src / "bomb.sfz").string()), sfz_before);
  EXPECT_EQ(fs::file_size(src / "bomb.wav"), size_before);
}

}  // namespace
