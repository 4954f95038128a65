// "sampled_import_sfz" through the engine's dispatcher on SFZ files the test writes, with
// KESTRUNE_INSTRUMENTS_DIR pointing at a folder of its own: folder imports and their derived
// names, the reply, mixed and failing folders, ids used twice in one import, and the argument
// rules.
#include "engine/commands/sampled/import_sfz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/commands/dispatcher.h"
#include "engine/dsp/sampled/format/manifest.h"
#include "tests/engine/dsp/sampled/sfz/import_files.h"
#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;
using commands::Json;
using import_files::text;

// The order of the members matters: src and root are built from dir, so dir has to be declared
// before them. The instruments folder lies beside the sources and not within them, so importing
// src never comes across earlier results. It is not created here, which lets a test check that a
// refused import leaves no folder behind.
struct Sources {
  fixtures::TempDir dir;
  EnvGuard env;
  fs::path src = dir / "src" / "lib";
  fs::path root = dir / "instruments";
  Sources() {
    env.set("KESTRUNE_INSTRUMENTS_DIR", root.string());
    // All the SFZ files made by sfz() share this one sample.
    import_files::wav(src / "s.wav", 2000, 44100, 100);
  }
  // An SFZ of one region per key from 60, all playing s.wav.
  void sfz(const fs::path& rel, int regions = 1) {
    // The sample path is written relative to the SFZ's own folder. For "a.sfz" it is "./s.wav",
    // and for "one/take.sfz" it is "../s.wav".
    std::string body;
    for (int k = 0; k < regions; ++k)
      body += fmt::format("<region> sample={}/s.wav key={}\n", fs::relative(src, (src / rel).parent_path()).string(), 60 + k);
    text(src / rel, body);
  }
};

// Each call gets a new model, so the only things carried from one import to the next are the files
// on disk.
commands::Outcome run(const Json& args) {
  model::Plugin m;
  m.device_id = "tamblo";  // the import is no device's own: any device answers it
  return commands::plugin_command("sampled_import_sfz", args, m);
}

std::vector<std::string> values(const Json& list, const char* key) {
  // at() and get() throw if an entry lacks the key or holds something other than a text, which
  // fails the test instead of skipping the entry.
  std::vector<std::string> out;
  for (const Json& e : list) out.push_back(e.at(key).get<std::string>());
  return out;
}

}  // namespace

// In a folder import the given id and name serve as prefixes, since one id cannot serve several
// files: "piano" and the stem "a" give "piano-a", and "Piano" gives "Piano A". Without them the
// stem alone is used, with a capital in the name.
TEST(SampledImportSfz, FolderImportsDeriveIdsAndNamesFromTheStems) {
  Sources s;
  s.sfz("a.sfz");
  s.sfz("b.sfz");
  struct Case {
    Json args;
    std::vector<std::string> ids, names;
  };
  const Case cases[] = {
      {{{"path", s.src.string()}, {"id", "piano"}, {"name", "Piano"}}, {"piano-a", "piano-b"}, {"Piano A", "Piano B"}},
      {{{"path", s.src.string()}}, {"a", "b"}, {"A", "B"}},
  };
  for (const Case& c : cases) {
    const auto out = run(c.args);
    ASSERT_TRUE(out.is_value()) << out.error;
    EXPECT_EQ(values(out.value["imported"], "id"), c.ids);
    EXPECT_EQ(values(out.value["imported"], "name"), c.names);
    // The list of failures is present and empty when nothing failed, so a caller can read it
    // without checking for it.
    EXPECT_EQ(out.value["failed"], Json::array());
    EXPECT_EQ(out.value["folder"], s.root.string());
    for (const std::string& id : c.ids) EXPECT_TRUE(fs::exists(s.root / id / "instrument.json")) << id;
  }
}

// Two files in one folder, one without fault and one with more problems than the reply lists, show
// which fields are always sent and which only when needed.
TEST(SampledImportSfz, ReplyCarriesInstrumentReportAndProblems) {
  Sources s;
  s.sfz("clean.sfz");
  // 14 regions whose "sample" is a folder: found, but no sample file the instrument can play.
  std::string odd;
  // 14 is chosen to exceed the 12 problems that a reply carries.
  for (int k = 0; k < 14; ++k) {
    fs::create_directories(s.src / fmt::format("d{}", k));
    odd += fmt::format("<region> sample=d{} key={}\n", k, 40 + k);
  }
  text(s.src / "folders.sfz", odd);
  const auto out = run({{"path", s.src.string()}});
  ASSERT_TRUE(out.is_value()) << out.error;
  const Json& imported = out.value["imported"];
  ASSERT_EQ(imported.size(), 2u);
  // The entries follow the order of the file names, so "clean" comes before "folders".
  const Json& clean = imported[0];
  EXPECT_EQ(clean["path"], (s.root / "clean").string());
  EXPECT_EQ(clean["samples"], 1);
  // The single region is on key 60, so the lowest and the highest note are both C4.
  EXPECT_EQ(clean["range"], Json::array({"C4", "C4"}));
  EXPECT_EQ(clean["report"]["sfz"], (s.src / "clean.sfz").string());
  EXPECT_EQ(clean["report"]["imported_regions"], 1);
  // An instrument without problems has no such key at all, not an empty list.
  EXPECT_FALSE(clean.contains("problems"));
  const Json& folders = imported[1];
  ASSERT_TRUE(folders["problems"].is_array());
  // The full list is worked out again from the stored manifest, so the expected texts do not have
  // to be written out here.
  const auto all = dsp::sampled::format::Manifest::read(s.root / "folders")->problems(s.root / "folders");
  // This has to hold before the next check, since begin() + 12 would run past the end of a shorter
  // list.
  ASSERT_GT(all.size(), 12u);
  EXPECT_EQ(folders["problems"], Json(std::vector<std::string>(all.begin(), all.begin() + 12)));
}

// None of these imports yields an instrument, so each is an error as a whole and not a reply with
// failures in it.
TEST(SampledImportSfz, Refusals) {
  Sources s;
  // The first file has a group but no region, and the second has a region that names no sample, so
  // each fails for its own reason.
  text(s.src / "broken" / "a.sfz", "<group> lovel=1\n");
  text(s.src / "broken" / "b.sfz", "<region> lokey=60\n");
  fs::create_directories(s.src / "empty" / "sub");
  text(s.src / "empty" / "notes.txt", "no instruments here");
  const std::string broken = (s.src / "broken").string();
  struct Case {
    Json args;
    std::string error;
  };
  // A path that is no text counts as missing. If every file of a folder fails, the error joins
  // their messages with "; " in the order of the files.
  const Case cases[] = {
      {Json::object(), "missing 'path'"},
      {{{"path", 7}}, "missing 'path'"},
      {{{"path", (s.src / "none.sfz").string()}}, (s.src / "none.sfz").string() + " is not an SFZ file"},
      {{{"path", (s.src / "empty").string()}}, "no .sfz files in " + (s.src / "empty").string()},
      {{{"path", broken}},
       broken + "/a.sfz gave no playable instrument: it has no <region>s (an #include fragment?); " + broken +
           "/b.sfz gave no playable instrument: none of its 1 regions could be used ({\"no sample\": 1})"},
  };
  for (const Case& c : cases) {
    const auto out = run(c.args);
    ASSERT_TRUE(out.is_error()) << c.args;
    EXPECT_EQ(out.error, c.error) << c.args;
  }
  // Checked after all the cases: no refused import has created the instruments folder.
  EXPECT_FALSE(fs::exists(s.root));
}

// One usable file is enough for the command to succeed. The broken one is listed beside it with
// its reason and does not stop the import.
TEST(SampledImportSfz, MixedFolderAnswersBothLists) {
  Sources s;
  s.sfz("good.sfz");
  text(s.src / "bad.sfz", "<region> lokey=60\n");
  const auto out = run({{"path", s.src.string()}, {"copy", "yes"}});  // only true copies
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(values(out.value["imported"], "id"), std::vector<std::string>{"good"});
  EXPECT_EQ(values(out.value["failed"], "sfz"), std::vector<std::string>{(s.src / "bad.sfz").string()});
  EXPECT_TRUE(out.value["failed"][0]["error"].get<std::string>().find("none of its 1 regions") != std::string::npos);
  // The text "yes" is not the boolean true, so the samples stay where they are and the manifest
  // records that.
  EXPECT_EQ(dsp::sampled::format::Manifest::read(s.root / "good")->made.at("samples"), "in place");
}

// Files are found in subfolders too, and both have the stem "take", so both would get the same id.
// The first keeps it, and the second must not overwrite what was just stored.
TEST(SampledImportSfz, AnIdUsedTwiceInOneImportFailsTheSecondFile) {
  Sources s;
  s.sfz("one/take.sfz", 1);
  s.sfz("two/take.sfz", 2);
  const auto out = run({{"path", s.src.string()}, {"copy", true}});
  ASSERT_TRUE(out.is_value()) << out.error;
  const std::string first = (s.src / "one" / "take.sfz").string(), second = (s.src / "two" / "take.sfz").string();
  ASSERT_EQ(out.value["imported"].size(), 1u);
  EXPECT_EQ(out.value["imported"][0]["report"]["sfz"], first);
  // The message names the file that holds the id, so the user can see which two clash.
  EXPECT_EQ(out.value["failed"],
            Json::array({{{"sfz", second}, {"error", second + ": the id 'take' is already used by " + first + " in this import"}}}));
  // The first instrument is the one stored.
  EXPECT_EQ(dsp::sampled::format::Manifest::read(s.root / "take")->source, first);
}

TEST(SampledImportSfz, RelativePathsStartAtTheWorkingFolder) {
  Sources s;
  s.sfz("rel.sfz");
  const fs::path before = fs::current_path();
  fs::current_path(s.dir.path);
  // For a single file the id and the name are used just as given, with no stem added.
  const auto out = run({{"path", "src/lib/rel.sfz"}, {"name", "Relative"}, {"id", "my-rel"}, {"credit", "me"}});
  // Put back before the first ASSERT, which would otherwise return with the process still in the
  // temporary folder.
  fs::current_path(before);
  ASSERT_TRUE(out.is_value()) << out.error;
  ASSERT_EQ(out.value["imported"].size(), 1u);
  EXPECT_EQ(out.value["imported"][0]["id"], "my-rel");
  EXPECT_EQ(out.value["imported"][0]["name"], "Relative");
  EXPECT_EQ(out.value["imported"][0]["credit"], "me");
  // The manifest keeps the full path, so the source can still be found from another working
  // folder.
  EXPECT_EQ(dsp::sampled::format::Manifest::read(s.root / "my-rel")->source, (s.dir.path / "src/lib/rel.sfz").string());
}
