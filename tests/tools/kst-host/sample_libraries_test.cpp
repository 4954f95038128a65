// The drum machine and the multi-sample player as a new user meets them through kst-host: a new
// instance plays what its library holds (no state loaded), a kit names its samples where they
// are, a pack downloads from a loopback server while a render runs and is heard once installed,
// a pack that names files outside itself is refused, and an SFZ import keeps the user's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/dsp/sampled/sfz/import.h"
#include "tests/support/env_guard.h"
#include "tests/support/pack_server.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
using Json = nlohmann::json;

// A mono 48 kHz sine of the given peak, `secs` long, as a float WAV.
void sine_wav(const fs::path& path, float amp, double secs = 0.5) {
  fs::create_directories(path.parent_path());
  std::vector<float> x(size_t(secs * 48000));
  for (size_t i = 0; i < x.size(); ++i) x[i] = amp * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 48000.0));
  write_wav(path.string(), x, x, 48000);
}

// A one-pad kit.json (note 36) whose only sample is `file`, as kit.json names it.
std::string kit_json(const std::string& id, const std::string& name, const std::string& file) {
  return Json{{"id", id},
              {"name", name},
              {"pads", {{{"note", 36}, {"name", "Kick"}, {"layers", {{{"vel", {1, 127}}, {"rr", {{{"files", {{"main", file}}}}}}}}}}}}}
      .dump();
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void write_kit(const fs::path& dir, const std::string& id, const std::string& name, float amp) {
  sine_wav(dir / "samples" / "s.wav", amp);
  write_text(dir / "kit.json", kit_json(id, name, "samples/s.wav"));
}

double peak_of(const std::string& wav, double from_s = 0.0, double to_s = 1e9) {
  const std::vector<float> x = read_left(wav);
  double p = 0.0;
  for (size_t i = size_t(from_s * 48000); i < x.size() && double(i) < to_s * 48000; ++i) p = std::max(p, double(std::fabs(x[i])));
  return p;
}

// A render of the drum machine or player with no state loaded: one full-velocity note.
HostRun play(const std::string& row, const Dir& d, int key, const std::string& extra = "--offline") {
  return kst_host(row, "render " + module() + " --seconds 0.6 --note " + std::to_string(key) + ":1@0.1:0.3 --out " +
                           d / "out.wav" + " --state-out " + d / "state.json " + extra);
}

// The device state text a render left.
Json saved_state(const Dir& d) {
  return device_state(d / "state.json");
}

// A pack archive: kit.json naming `sample`, and samples/s.wav.
std::string pack_zip(const std::string& sample, const fs::path& wav) {
  test_zip::Writer w;
  w.add("kit.json", test_zip::bytes(kit_json("boom-room", "Boom Room", sample)));
  w.add("samples/s.wav", test_zip::bytes(slurp(wav.string())));
  const auto b = w.finish();
  return std::string(b.begin(), b.end());
}

// An index of one pack without size or digest (neither is checked then).
std::string index_json() {
  return Json::array({{{"id", "boom-room"},
                       {"name", "Boom Room"},
                       {"category", "acoustic"},
                       {"tags", Json::array()},
                       {"about", ""},
                       {"license", ""},
                       {"credit", ""},
                       {"bytes", 0},
                       {"sha256", ""}}})
      .dump();
}

TEST(SampleLibraries, AKitPlaysASampleNamedByItsAbsolutePath) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_KITS_DIR", d / "kits");
  const fs::path library = d.path / "my samples" / "s.wav";  // the user's sample library
  sine_wav(library, 0.5f);
  write_text(d.path / "kits" / "mine" / "kit.json", kit_json("mine", "Mine", library.string()));
  const HostRun r = play("kst:tamblo", d, 36);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_GT(peak_of(d / "out.wav"), 0.2);
}

// Sample texts as the kit rules read them, the host started in another folder that holds files
// of the same names: "/" starts an absolute path; any other text, one starting with a backslash
// too, names a file below the kit folder.
TEST(SampleLibraries, KitSampleTextsStartingWithABackslashOrASlashResolveByTheKitRules) {
  struct Case {
    const char* what;
    std::string text;  // as kit.json names the sample ("{kit}" and "{other}" stand for the folders)
    double peak;       // of the sample it must find
  };
  const std::vector<Case> cases = {
      {"a backslash", "\\s.wav", 0.1},
      {"a backslash folder", "\\samples\\s.wav", 0.1},
      {"an absolute path", "{other}/abs.wav", 0.3},
  };
  for (const Case& c : cases) {
    Dir d;
    EnvGuard env;
    env.set("KESTRUNE_KITS_DIR", d / "kits");
    const fs::path kit = d.path / "kits" / "mine", work = d.path / "work";
    sine_wav(kit / "\\s.wav", 0.1f);
    sine_wav(kit / "\\samples\\s.wav", 0.1f);
    sine_wav(work / "\\s.wav", 0.5f);  // what the working folder would give
    sine_wav(work / "\\samples\\s.wav", 0.5f);
    sine_wav(work / "s.wav", 0.5f);
    sine_wav(d.path / "other" / "abs.wav", 0.3f);
    std::string text = c.text;
    if (text.starts_with("{other}")) text = (d.path / "other").string() + text.substr(7);
    write_text(kit / "kit.json", kit_json("mine", "Mine", text));
    const HostRun run = kst_host("kst:tamblo", "render " + module() + " --seconds 0.6 --note 36:1@0.1:0.3 --out " + d / "out.wav" +
                                                   " --offline", "env -C " + work.string() + " ");
    ASSERT_EQ(run.rc, 0) << c.what << ": " << run.err;
    // The drum machine plays a sample a little below its own level: the kit folder's, never the
    // working folder's (five times louder).
    const double peak = peak_of(d / "out.wav");
    EXPECT_GT(peak, 0.5 * c.peak) << c.what;
    EXPECT_LE(peak, 1.0 * c.peak) << c.what;
  }
}

TEST(SampleLibraries, ANewDrumMachinePlaysTheFirstKitOfItsRule) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_KITS_DIR", d / "kits");
  write_kit(d.path / "kits" / "beta", "beta", "Beta", 0.05f);
  write_kit(d.path / "kits" / "alpha", "alpha", "Alpha", 0.5f);
  const HostRun r = play("kst:tamblo", d, 36);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_GT(peak_of(d / "out.wav"), 0.2) << "Alpha plays";
  const Json state = saved_state(d);
  ASSERT_TRUE(state.is_object()) << slurp(d / "state.json");
  EXPECT_EQ(state["kit_id"], "alpha");
}

TEST(SampleLibraries, ANewDrumMachineWithoutKitsFetchesTheStarterKitAndPlaysItOnceInstalled) {
  Dir d;
  sine_wav(d.path / "src.wav", 0.5f);
  PackServer server(10, std::chrono::seconds(20));
  server.serve("/index.json", PackServer::Reply::ok(index_json()));
  server.serve("/boom-room.zip", PackServer::Reply::ok(pack_zip("samples/s.wav", d.path / "src.wav")));
  EnvGuard env;
  env.set("KESTRUNE_KITS_DIR", d / "kits");
  env.set("KESTRUNE_PACKS_URL", server.base());
  // Played at the pace of a live host: the note comes well after the install has ended.
  const HostRun r = kst_host("kst:tamblo", "render " + module() + " --realtime --seconds 1.2 --note 36:1@0.9:0.2 --out " +
                                               d / "out.wav");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(server.request_lines(),
            (std::vector<std::string>{"GET /index.json HTTP/1.1", "GET /boom-room.zip HTTP/1.1"}));
  EXPECT_TRUE(fs::exists(d.path / "kits" / "boom-room" / "kit.json"));
  EXPECT_EQ(peak_of(d / "out.wav", 0.0, 0.89), 0.0);
  EXPECT_GT(peak_of(d / "out.wav", 0.9), 0.2) << "the kit installed during the render plays";
}

TEST(SampleLibraries, APackInstallCommandWaitsForTheInstallAndPacksStayInsideThemselves) {
  struct Case {
    std::string sample;  // as the pack's kit.json names it
    std::string error;   // empty: installs
  };
  const std::vector<Case> cases = {
      {"samples/s.wav", ""},
      {"samples/missing.wav", ""},  // the loader's business, as for any kit
      {"/etc/hosts", "unsafe sample path in pack: /etc/hosts"},
      {"../x.wav", "unsafe sample path in pack: ../x.wav"},
  };
  for (const Case& c : cases) {
    Dir d;
    sine_wav(d.path / "src.wav", 0.5f);
    PackServer server(10, std::chrono::seconds(20));
    server.serve("/index.json", PackServer::Reply::ok(index_json()));
    server.serve("/boom-room.zip", PackServer::Reply::ok(pack_zip(c.sample, d.path / "src.wav")));
    fs::remove_all(d.path / "kits");  // each case starts without kits
    EnvGuard env;
    env.set("KESTRUNE_KITS_DIR", d / "kits");
    env.set("KESTRUNE_PACKS_URL", server.base());
    const HostRun r = kst_host("kst:tamblo", "command " + module() +
                                                 " tamblo_pack_install '{\"id\":\"boom-room\"}' --wait 10 --then 'tamblo_kits={}'");
    ASSERT_EQ(r.rc, 0) << c.sample << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.sample;  // nothing was still running
    const Json& kits = r.j["then"]["answer"];
    ASSERT_TRUE(kits.is_object()) << r.out;
    if (c.error.empty()) {
      ASSERT_EQ(kits["installed"].size(), 1u) << c.sample << ": " << r.out;
      EXPECT_EQ(kits["installed"][0]["id"], "boom-room");
      EXPECT_TRUE(kits["installing"].empty()) << r.out;
      EXPECT_TRUE(fs::exists(d.path / "kits" / "boom-room" / "kit.json"));
    } else {
      EXPECT_TRUE(kits["installed"].empty()) << r.out;
      ASSERT_EQ(kits["installing"].size(), 1u) << r.out;
      EXPECT_EQ(kits["installing"][0]["stage"], "failed");
      EXPECT_EQ(kits["installing"][0]["error"], c.error);
      EXPECT_FALSE(fs::exists(d.path / "kits" / "boom-room"));
      EXPECT_FALSE(fs::exists(d.path / "kits" / ".installing-boom-room")) << "nothing of the pack stays";
    }
  }
}

// An SFZ of one region over the whole keyboard, imported in place.
void import_instrument(const fs::path& root, const fs::path& src, const std::string& stem, float amp) {
  sine_wav(src / (stem + ".wav"), amp);
  write_text(src / (stem + ".sfz"), "<region> sample=" + stem + ".wav lokey=0 hikey=127 pitch_keycenter=60\n");
  const auto r = dsp::sampled::sfz::import(src / (stem + ".sfz"), root, {});
  ASSERT_TRUE(r) << r.error();
}

TEST(SampleLibraries, ANewPlayerPlaysTheFirstInstrumentOfTheLibrary) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  import_instrument(d.path / "instruments", d.path / "src", "zither", 0.05f);
  import_instrument(d.path / "instruments", d.path / "src", "accordion", 0.5f);
  const HostRun r = play("kst:sampled", d, 60);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_GT(peak_of(d / "out.wav"), 0.2) << "Accordion plays";
  const Json state = saved_state(d);
  ASSERT_TRUE(state.is_object()) << slurp(d / "state.json");
  EXPECT_EQ(state["id"], "accordion");

  // With an empty library the player starts from its plain default and plays nothing.
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "empty");
  const HostRun none = play("kst:sampled", d, 60);
  ASSERT_EQ(none.rc, 0) << none.err;
  EXPECT_EQ(peak_of(d / "out.wav"), 0.0);
  EXPECT_TRUE(saved_state(d).is_null()) << slurp(d / "state.json");
}

TEST(SampleLibraries, ACopyImportKeepsEveryFileOfTheUserAndPlays) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  const fs::path self = d.path / "instruments" / "self";
  sine_wav(self / "samples" / "c05.wav", 0.5f);
  sine_wav(self / "samples" / "unused.wav", 0.1f);
  sine_wav(self / "samples" / "sub" / "x.wav", 0.1f);
  write_text(self / "samples" / "notes.txt", "my notes");
  write_text(self / "self.sfz", "<region> sample=samples/c05.wav lokey=0 hikey=127 pitch_keycenter=60\n");
  std::map<std::string, std::string> before;
  for (const auto& e : fs::recursive_directory_iterator(self))
    if (e.is_regular_file()) before[e.path().string()] = slurp(e.path().string());

  const std::string args = "'{\"path\":\"" + (self / "self.sfz").string() + "\",\"copy\":true}'";
  for (int round = 0; round < 2; ++round) {
    const HostRun r = kst_host("kst:sampled", "command " + module() + " sampled_import_sfz " + args);
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_TRUE(r.j["error"].is_null()) << r.out;
    const Json& imported = r.j["answer"]["imported"];
    ASSERT_EQ(imported.size(), 1u) << r.out;
    EXPECT_EQ(imported[0]["path"], (d.path / "instruments" / "self-2").string());
    const std::string notes = imported[0]["report"]["notes"].dump();
    EXPECT_NE(notes.find("'self-2'"), std::string::npos) << notes;
    for (const auto& [path, bytes] : before) EXPECT_EQ(slurp(path), bytes) << path;
  }
  std::vector<std::string> copies;
  for (const auto& e : fs::directory_iterator(d.path / "instruments" / "self-2" / "samples"))
    copies.push_back(e.path().filename().string());
  EXPECT_EQ(copies, std::vector<std::string>{"0000-c05.flac"});

  const HostRun r = play("kst:sampled", d, 60);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_GT(peak_of(d / "out.wav"), 0.2);
}

}  // namespace

namespace {

// A host that gives up after the module started (no editor to open, or a state file that is
// missing) stops the module before it exits: a kit download still running then is stopped and
// joined, instead of running on into the process's exit and the network library's cleanup, which
// crashed the host now and then.
TEST(SampleLibraries, AHostThatFailsWhileAKitDownloadRunsExitsWithItsErrorNotACrash) {
  Dir d;
  PackServer server(40, std::chrono::seconds(20));
  server.serve("/index.json", PackServer::Reply::ok(std::string(64 * 1024, ' ')).slow(std::chrono::milliseconds(5), 64));
  EnvGuard env;
  env.set("KESTRUNE_KITS_DIR", d / "kits");
  env.set("KESTRUNE_PACKS_URL", server.base());
  for (int run = 0; run < 12; ++run) {
    const HostRun r = kst_host("kst:tamblo", "gui " + module() + " --offscreen --png " + d / "x.png" + " --state-in " +
                                                 d / "missing.json");
    ASSERT_EQ(r.rc, 1) << "run " << run << ": " << r.err;
    EXPECT_EQ(r.err.rfind("kst-host: ", 0), 0u) << r.err;
  }
}

}  // namespace
