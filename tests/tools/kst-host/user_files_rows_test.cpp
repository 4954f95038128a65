// What the user keeps in the sample libraries, driven through kst-host as a user drives the
// player and the drum machine: an SFZ re-import with copying never overwrites the user's edits
// of its licence copies nor copies a readme from folders above the SFZ; a kit saved under a slug
// that exists keeps every file the app did not write; a failed copy import leaves neither an
// instrument folder nor a staging folder behind and the device state as it was; and an SFZ of
// hundreds of thousands of regions naming missing files answers within seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/env_guard.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
using Json = nlohmann::json;

// Creates missing parent folders first, since an ofstream does not make them. An existing file is
// replaced, which the tests use to play the user's edits. The temporary stream closes at the end
// of its statement, so the bytes are on disk before the next kst-host run.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A mono 48 kHz sine of peak 0.5, `secs` long, as a float WAV.
void sine_wav(const fs::path& path, double secs = 0.5) {
  fs::create_directories(path.parent_path());
  std::vector<float> x(size_t(secs * 48000));
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 48000.0));
  write_wav(path.string(), x, x, 48000);
}

// Every regular file below `folder` with its bytes, by path relative to it.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // With the error_code overloads a missing folder ends the loop at once and gives an empty map
  // instead of an exception.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), folder).string()] = slurp(it->path().string());
  return out;
}

// Every entry below `folder` (folders too), by path relative to it.
std::vector<std::string> entries_below(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(fs::relative(it->path(), folder).string());
  // Directory iteration has no specified order, so the list is sorted to compare equal with an
  // earlier one or with a literal.
  std::sort(out.begin(), out.end());
  return out;
}

// Checks one direction only: each file in `before` must still be there with the same bytes, while
// files added since then pass. A new folder beside the old ones is therefore no failure here.
void expect_kept(const std::map<std::string, std::string>& before, const fs::path& folder, const std::string& what) {
  const auto after = files_below(folder);
  for (const auto& [name, bytes] : before) {
    // Has to come before after.at(), which throws for a missing name. The ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_TRUE(after.count(name)) << what << ": " << name << " is gone";
    EXPECT_EQ(after.at(name), bytes) << what << ": " << name << " changed";
  }
}

// Runs the import command on the sampler row. A refused import still ends with rc 0 and carries
// its text in j["error"], so callers check both. The JSON sits in single quotes as one argument,
// so the path must not contain one; `extra` takes options such as --state-in.
HostRun import_sfz(const fs::path& sfz, bool copy, const std::string& extra = "") {
  return kst_host("kst:sampled", "command " + module() + " sampled_import_sfz '" +
                                     Json{{"path", sfz.string()}, {"copy", copy}}.dump() + "' " + extra);
}

// The largest absolute sample of the left channel, 0 for an empty file; the tests use it to tell
// sound from silence.
double peak_of(const std::string& wav) {
  double p = 0.0;
  for (float v : read_left(wav)) p = std::max(p, double(std::fabs(v)));
  return p;
}

TEST(UserFilesRows, AnSfzReImportWithCopyNeverOverwritesTheUsersEditsOfItsLicenceCopies) {
  Dir d;
  EnvGuard env;
  // Set before the first kst_host run, so that the imports land in the test's own folder.
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  const fs::path lib = d.path / "home" / "libs" / "piano";
  sine_wav(lib / "c4.wav");
  // One region over the whole keyboard with its root at 60, the key played at the end of the test.
  write_text(lib / "piano.sfz", "<region> sample=c4.wav lokey=0 hikey=127 pitch_keycenter=60\n");
  write_text(lib / "LICENSE.txt", "Creative Commons Attribution 4.0 International\n");
  write_text(lib / "README.txt", "About this piano.\n");
  const fs::path piano = d.path / "instruments" / "piano";

  const HostRun first = import_sfz(lib / "piano.sfz", true);
  ASSERT_EQ(first.rc, 0) << first.err;
  ASSERT_TRUE(first.j["error"].is_null()) << first.out;
  // The folder name comes from the SFZ's stem: piano.sfz becomes instruments/piano.
  EXPECT_EQ(first.j["answer"]["imported"][0]["path"], piano.string());
  EXPECT_EQ(slurp((piano / "README.txt").string()), "About this piano.\n");
  // The licence is recognised from the text of LICENSE.txt; the SFZ itself names none.
  EXPECT_EQ(first.j["answer"]["imported"][0]["license"], "CC-BY-4.0") << first.out;

  // The user edits both copies; the library's readme changes; the import runs again.
  write_text(piano / "README.txt", "My notes: tuned on Tuesday.\n");
  write_text(piano / "LICENSE.txt", "My own terms.\n");
  write_text(lib / "README.txt", "About this piano, second edition.\n");
  // Taken after the edits, so the user's versions are the ones that have to survive the second
  // import.
  const auto before = files_below(d.path / "instruments");
  const HostRun again = import_sfz(lib / "piano.sfz", true);
  ASSERT_EQ(again.rc, 0) << again.err;
  ASSERT_TRUE(again.j["error"].is_null()) << again.out;
  const Json& inst = again.j["answer"]["imported"][0];
  // The slug "piano" is taken, so the second import goes to a folder of its own with a suffix, and
  // the report's notes have to name it.
  EXPECT_EQ(inst["path"], (d.path / "instruments" / "piano-2").string());
  EXPECT_NE(inst["report"]["notes"].dump().find("'piano-2'"), std::string::npos) << inst["report"]["notes"];
  expect_kept(before, d.path / "instruments", "the re-import");
  // The new folder gets the library's current readme, which shows that the copy was made afresh
  // and not taken from the first import.
  EXPECT_EQ(slurp((d.path / "instruments" / "piano-2" / "README.txt").string()), "About this piano, second edition.\n");

  // An SFZ at ~/a/b/x.sfz with no licence files beside it: ~/README.md is not copied.
  sine_wav(d.path / "home" / "a" / "b" / "x.wav");
  write_text(d.path / "home" / "a" / "b" / "x.sfz", "<region> sample=x.wav key=60\n");
  write_text(d.path / "home" / "README.md", "My private notes.\n");
  const HostRun deep = import_sfz(d.path / "home" / "a" / "b" / "x.sfz", true);
  ASSERT_EQ(deep.rc, 0) << deep.err;
  ASSERT_TRUE(deep.j["error"].is_null()) << deep.out;
  // The exact list, folders included, so a readme picked up from any folder above would show as an
  // extra entry.
  EXPECT_EQ(entries_below(d.path / "instruments" / "x"),
            (std::vector<std::string>{"instrument.json", "samples", "samples/0000-x.flac", "sfz-import.json"}));

  // Both imported instruments play.
  for (const char* id : {"piano", "piano-2"}) {
    // Loading and playing are two separate runs; s.json carries the loaded instrument from one to
    // the other and is rewritten for each id.
    const HostRun loaded = kst_host("kst:sampled", "command " + module() + " sampled_load '" +
                                                       Json{{"instrument", id}}.dump() + "' --state-out " + d / "s.json");
    ASSERT_EQ(loaded.rc, 0) << loaded.err;
    ASSERT_TRUE(loaded.j["error"].is_null()) << loaded.out;
    // Key 60 at full velocity starts at 0.05 s and is held for 0.3 s, so it ends at 0.35 s, within
    // the 0.5 s rendered.
    const HostRun played = kst_host("kst:sampled", "render " + module() + " --offline --seconds 0.5 --out " +
                                                       d / "o.wav" + " --state-in " + d / "s.json" + " --note 60:1@0.05:0.3");
    ASSERT_EQ(played.rc, 0) << played.err;
    EXPECT_GT(peak_of(d / "o.wav"), 0.1) << id;
  }
}

TEST(UserFilesRows, AKitSavedUnderATakenSlugKeepsEveryFileTheAppDidNotWrite) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_KITS_DIR", d / "kits");
  // The kit the drum machine plays, and a folder of the user's under the slug "mine".
  sine_wav(d.path / "kits" / "good" / "samples" / "kick.wav");
  write_text(d.path / "kits" / "good" / "kit.json",
             R"({"id":"good","name":"Good","pads":[{"note":36,"name":"Kick","layers":[{"vel":[1,127],"rr":[{"files":{"main":"samples/kick.wav"}}]}]}]})");
  const fs::path mine = d.path / "kits" / "user" / "mine";
  sine_wav(mine / "samples" / "irreplaceable.wav", 0.25);
  write_text(mine / "notes.txt", "Where I recorded these.\n");
  write_text(mine / "kit.json",
             R"({"id":"mine","name":"Mine","pads":[{"note":38,"name":"Snare","layers":[{"vel":[1,127],"rr":[{"files":{"main":"samples/irreplaceable.wav"}}]}]}]})");
  auto users = files_below(mine);
  // kit.json belongs to the app and may be rewritten by the save. What stays in the map is
  // notes.txt and samples/irreplaceable.wav.
  users.erase("kit.json");

  const HostRun loaded = kst_host("kst:tamblo", "command " + module() + " tamblo_kit_load '{\"kit\":\"good\"}' --state-out " +
                                                    d / "s.json");
  ASSERT_EQ(loaded.rc, 0) << loaded.err;
  ASSERT_TRUE(loaded.j["error"].is_null()) << loaded.out;
  // The save needs the state of the load before it, which holds the kit "good". The name "Mine"
  // gives the slug "mine", the user's existing folder.
  const HostRun saved = kst_host("kst:tamblo", "command " + module() + " tamblo_kit_save '{\"name\":\"Mine\"}' --state-in " +
                                                   d / "s.json" + " --state-out " + d / "saved.json");
  ASSERT_EQ(saved.rc, 0) << saved.err;
  ASSERT_TRUE(saved.j["error"].is_null()) << saved.out;
  // Unlike the SFZ import, a kit save reuses the taken folder without a suffix, which is why the
  // files in it need the check below.
  EXPECT_EQ(saved.j["answer"]["path"], mine.string());
  expect_kept(users, mine, "the save");
  EXPECT_TRUE(fs::exists(mine / "samples" / "36-kick-v1-a-main.flac"));

  // The saved kit plays from the state the save left.
  const HostRun played = kst_host("kst:tamblo", "render " + module() + " --offline --seconds 0.5 --out " + d / "o.wav" +
                                                    " --state-in " + d / "saved.json" + " --note 36:1@0.05:0.2");
  ASSERT_EQ(played.rc, 0) << played.err;
  EXPECT_GT(peak_of(d / "o.wav"), 0.1);
}


TEST(UserFilesRows, AFailedCopyImportLeavesNothingBehindAndTheStateAsItWas) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  const fs::path lib = d.path / "lib" / "keys";
  sine_wav(lib / "a.wav");
  write_text(lib / "bad.wav", "this is no audio");
  write_text(d.path / "elsewhere" / "notes.txt", "the user's notes");
  write_text(lib / "ok.sfz", "<region> sample=a.wav key=60\n");
  // A good import first, so that the failures below meet a library with something in it and the
  // slug "ok" is already taken.
  const HostRun first = import_sfz(lib / "ok.sfz", true);
  ASSERT_EQ(first.rc, 0) << first.err;
  ASSERT_TRUE(first.j["error"].is_null()) << first.out;
  const HostRun loaded = kst_host("kst:sampled", "command " + module() + " sampled_load '{\"instrument\":\"ok\"}' --state-out " +
                                                     d / "s.json");
  ASSERT_EQ(loaded.rc, 0) << loaded.err;
  const Json state = device_state(d / "s.json");
  // A null state would let the comparisons in the loop pass with nothing saved at all.
  ASSERT_FALSE(state.is_null());

  struct Case {
    const char* what;
    std::string file;  // its stem is the slug
    std::string second;  // the sample of the failing region
    std::string error;   // the start of the error text
  };
  // The expected error starts with the sample path as joined to the library folder, with its ".."
  // steps left in. From lib/keys, "../../elsewhere/notes.txt" reaches the text file written above,
  // so that case fails on the content and not on a missing file.
  const std::vector<Case> cases = {
      {"a sample that does not decode", "broken.sfz", "bad.wav", (lib / "bad.wav").string() + ": "},
      {"a path climbing out of the library to a file that is no audio", "climbing.sfz", "../../elsewhere/notes.txt",
       (lib / "../../elsewhere/notes.txt").string() + ": "},
      {"a sample that is a folder", "folder.sfz", "samples", (lib / "samples").string() + ": "},
      {"into the folder of the earlier import", "ok.sfz", "bad.wav", (lib / "bad.wav").string() + ": "},
  };
  // The folder case needs this folder to exist, or its sample would merely be missing.
  fs::create_directories(lib / "samples");
  const auto files = files_below(d.path / "instruments");
  const auto entries = entries_below(d.path / "instruments");
  for (const Case& c : cases) {
    // The first region is good and only the second fails, so the import has valid work to undo.
    // The last case overwrites ok.sfz, whose slug already has an instrument.
    write_text(lib / c.file, "<region> sample=a.wav key=60\n<region> sample=" + c.second + " key=62\n");
    const HostRun r = import_sfz(lib / c.file, true, "--state-in " + d / "s.json" + " --state-out " + d / "after.json");
    ASSERT_EQ(r.rc, 0) << c.what << ": " << r.err;
    ASSERT_TRUE(r.j["error"].is_string()) << c.what << ": " << r.out;
    EXPECT_TRUE(r.j["error"].get<std::string>().starts_with(c.error)) << c.what << ": " << r.j["error"];
    // Compares folders as well as files, so an empty leftover folder is caught, which files_below
    // would not see.
    EXPECT_EQ(entries_below(d.path / "instruments"), entries) << c.what << ": no folder, no staging";
    expect_kept(files, d.path / "instruments", c.what);
    EXPECT_EQ(device_state(d / "after.json"), state) << c.what;
  }
}

TEST(UserFilesRows, AnSfzOfManyRegionsNamingMissingFilesAnswersInSeconds) {
  Dir d;
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", d / "instruments");
  const fs::path lib = d.path / "lib";
  sine_wav(lib / "a.wav", 0.1);
  // With 2,003 entries here, listing the folder anew for each of 200,000 missing samples would
  // visit about 400 million entries.
  for (int i = 0; i < 2003; ++i) write_text(lib / "other" / ("f" + std::to_string(i) + ".txt"), "");
  struct Case {
    const char* what;
    int regions;
    std::string path;  // {} is the region's number
  };
  const Case cases[] = {
      {"missing samples in a folder of 2,003 entries", 200000, "other/missing{}.wav"},
      {"missing samples eight folders down", 20000, "a/b/c/d/e/f/g/h/{}.wav"},
  };
  for (const Case& c : cases) {
    // One region that resolves, so the import succeeds and imported_regions is 1.
    std::string text = "<region> sample=a.wav key=60\n";
    for (int i = 0; i < c.regions; ++i) {
      std::string path = c.path;
      // Each region names a different file, "other/missing7.wav" for i = 7, so remembering the
      // result for one path does not help with the next.
      path.replace(path.find("{}"), 2, std::to_string(i));
      // The remainder keeps the key within 0 to 127: region 130 gets key 2.
      text += "<region> sample=" + path + " key=" + std::to_string(i % 128) + "\n";
    }
    write_text(lib / "many.sfz", text);
    // Started after the SFZ is written, so the time covers the whole kst-host run but not the
    // making of the text.
    const auto start = std::chrono::steady_clock::now();
    const HostRun r = import_sfz(lib / "many.sfz", false);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.rc, 0) << c.what << ": " << r.err;
    ASSERT_TRUE(r.j["error"].is_null()) << c.what << ": " << r.out.substr(0, 400);
    const Json& report = r.j["answer"]["imported"][0]["report"];
    // Counted per region: all 200,000 or 20,000 missing samples must be reported, not just the
    // first few.
    EXPECT_EQ(report["skipped"]["sample file not found"], c.regions) << c.what;
    EXPECT_EQ(report["imported_regions"], 1) << c.what;
    EXPECT_LT(secs, 15.0) << c.what;
  }
}

}  // namespace
