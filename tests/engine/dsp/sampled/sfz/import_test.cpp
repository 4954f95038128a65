// Importing SFZ files written by the test into an instruments folder of its own: names and ids,
// the refusals with their exact texts, the sample copy to 48 kHz 24-bit FLAC with its jobs, cuts
// and scaled loops, the licence, the two files of the instrument folder, and re-imports that
// must never lose the earlier instrument.
#include "engine/dsp/sampled/sfz/import.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "engine/assets/decode.h"
#include "engine/dsp/sampled/load/build.h"
#include "engine/json/reader.h"
#include "tests/engine/dsp/sampled/sfz/import_files.h"
#include "tests/support/fifo.h"

namespace {

namespace fs = std::filesystem;
namespace sfz = dsp::sampled::sfz;
using fixtures::TempDir;
using import_files::text;
using import_files::wav;

// Sources below src/lib/ (so that licence files are looked up only inside the test's folder)
// and the instruments root.
struct Folders {
  TempDir dir;
  fs::path src = dir / "src" / "lib";
  fs::path root = dir / "instruments";
};

std::string region(int key, const std::string& sample, const std::string& extra = "") {
  return fmt::format("<region> sample={} lokey={} hikey={} pitch_keycenter={} {}\n", sample, key, key, key, extra);
}

std::vector<dsp::sampled::format::Sample> samples_of(const dsp::sampled::format::Manifest& m) {
  std::vector<dsp::sampled::format::Sample> out;
  for (const auto& a : m.articulations)
    for (const auto& z : a.zones)
      for (const auto& l : z.layers)
        for (const auto& s : l.rr) out.push_back(s);
  return out;
}

// The three regions of the copy tests: two share the file with the same cut at 200 (one with
// the loop 1000..5000, one with 210..211: loop_end is the last frame played), one plays the
// whole file.
void copy_fixture(const Folders& f) {
  wav(f.src / "Samples" / "Soft Hit.wav", 44100, 44100, 1200);
  text(f.src / "kit.sfz", region(60, "Samples/Soft Hit.wav", "offset=200 loop_mode=loop_continuous loop_start=1000 loop_end=4999") +
                              region(62, "Samples/Soft Hit.wav", "offset=200 loop_mode=loop_continuous loop_start=210 loop_end=210.5") +
                              region(64, "Samples/Soft Hit.wav"));
}

}  // namespace

TEST(SfzImport, NamesAndIds) {
  Folders f;
  wav(f.src / "a.wav", 100, 44100, 10);
  text(f.src / "upright_piano-soft.take.sfz", region(60, "a.wav"));
  const auto plain = sfz::import(f.src / "upright_piano-soft.take.sfz", f.root, {});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->manifest.name, "Upright Piano Soft Take");
  EXPECT_EQ(plain->manifest.id, "upright-piano-soft-take");
  EXPECT_EQ(plain->folder, f.root / "upright-piano-soft-take");

  // A given id is made a slug; a given name is used as written; blank ones count as absent.
  sfz::Options named;
  named.id = " My Grand #2 ";
  named.name = " Grand  Piano ";
  const auto given = sfz::import(f.src / "upright_piano-soft.take.sfz", f.root, named);
  ASSERT_TRUE(given) << given.error();
  EXPECT_EQ(given->manifest.id, "my-grand-2");
  EXPECT_EQ(given->manifest.name, " Grand  Piano ");
  named.id = "  ";
  named.name = "\t";
  EXPECT_EQ(sfz::import_slug(f.src / "upright_piano-soft.take.sfz", named), "upright-piano-soft-take");

  // Nothing to make a slug of.
  named.id = "#!?";
  named.name = "***";
  const auto none = sfz::import(f.src / "upright_piano-soft.take.sfz", f.root, named);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "give the instrument an id");
  EXPECT_FALSE(fs::exists(f.root / ""  "***"));
}

TEST(SfzImport, RefusalsNameTheFileAndWhy) {
  Folders f;
  text(f.src / "fragment.sfz", "<group> lovel=1 hivel=64\n// meant for an #include\n");
  text(f.src / "silent.sfz", "<region> lokey=60\n<region> lokey=61 hikey=62\n");
  const std::string src = f.src.string();
  struct Case {
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {f.src, src + " is not an SFZ file"},
      {f.src / "missing.sfz", src + "/missing.sfz is not an SFZ file"},
      {f.src / "fragment.sfz", src + "/fragment.sfz gave no playable instrument: it has no <region>s (an #include fragment?)"},
      {f.src / "silent.sfz",
       src + "/silent.sfz gave no playable instrument: none of its 2 regions could be used ({\"no sample\": 2})"},
  };
  for (const Case& c : cases) {
    const auto r = sfz::import(c.path, f.root, {});
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(f.root));  // nothing written for a refused file

  // A library folder that cannot be made.
  wav(f.src / "a.wav", 100, 44100, 10);
  text(f.src / "blocked.sfz", region(60, "a.wav"));
  text(f.dir / "plain-file", "not a folder");
  const auto blocked = sfz::import(f.src / "blocked.sfz", f.dir / "plain-file", {});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("cannot make " + (f.dir / "plain-file" / "blocked").string() + ": "))
      << blocked.error();

  // A file where the instrument folder would be stays; the import takes the next name.
  text(f.root / "blocked", "not a folder");
  const auto beside = sfz::import(f.src / "blocked.sfz", f.root, {});
  ASSERT_TRUE(beside) << beside.error();
  EXPECT_EQ(beside->folder, f.root / "blocked-2");
  EXPECT_EQ(fixtures::read_bytes(f.root / "blocked"), "not a folder");
}

TEST(SfzImport, CopyWritesOneFlacPerDistinctCut) {
  Folders f;
  copy_fixture(f);
  sfz::Options o;
  o.copy = true;
  const auto r = sfz::import(f.src / "kit.sfz", f.root, o);
  ASSERT_TRUE(r) << r.error();
  const fs::path folder = f.root / "kit";

  // The same file with the same cut is one job, a different cut another.
  EXPECT_EQ(sfz::copy_jobs(r->manifest).size(), 2u);
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(folder / "samples")) written.push_back(e.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"0000-soft-hit.flac", "0001-soft-hit.flac"}));

  // 24-bit FLAC at 48 kHz; the cut at 200 of 44100 frames gives 43900 * 48000 / 44100 frames,
  // with the click of frame 1200 now at (1200 - 200) * 48000 / 44100.
  struct Want {
    const char* file;
    double frames;
    double click;
  };
  for (const Want& w : {Want{"0000-soft-hit.flac", 47782.3, 1088.4}, Want{"0001-soft-hit.flac", 48000.0, 1306.1}}) {
    const fs::path p = folder / "samples" / w.file;
    const auto info = import_files::stream_info(p);
    EXPECT_EQ(info.bits, 24u) << w.file;
    EXPECT_EQ(info.rate, 48000u) << w.file;
    if (const auto shown = import_files::metaflac(p)) EXPECT_EQ(*shown, "24 48000") << w.file;
    const auto d = assets::decode(p);
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->sample_rate, 48000.0);
    ASSERT_EQ(d->channels.size(), 1u);
    const auto& ch = d->channels[0];
    EXPECT_NEAR(double(ch.size()), w.frames, 1.0) << w.file;
    const size_t peak = size_t(std::max_element(ch.begin(), ch.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }) - ch.begin());
    EXPECT_NEAR(double(peak), w.click, 1.5) << w.file;
    EXPECT_NEAR(ch[peak], 0.5f * 0.92f, 0.1f) << w.file;  // band-limited, a little lower
  }

  // The samples point at their copies, loops scaled from the cut, cuts cleared.
  const auto samples = samples_of(r->manifest);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].files.at("main"), "samples/0000-soft-hit.flac");
  EXPECT_EQ(samples[0].loop_frames, (std::array<uint64_t, 2>{870, 5224}));
  EXPECT_EQ(samples[1].files.at("main"), "samples/0000-soft-hit.flac");
  EXPECT_FALSE(samples[1].loop_frames);  // 210..211 scales to one frame: no loop
  EXPECT_EQ(samples[2].files.at("main"), "samples/0001-soft-hit.flac");
  for (const auto& s : samples) {
    EXPECT_FALSE(s.offset);
    EXPECT_FALSE(s.end);
  }
  EXPECT_EQ(r->manifest.made.at("samples"), "copied");
  ASSERT_FALSE(r->report.notes.empty());
  EXPECT_EQ(r->report.notes.back(), "copied 2 samples into the instrument folder as 48 kHz 24-bit FLAC");

  // What was written is what was answered, and it plays: every file loads.
  const auto back = dsp::sampled::format::Manifest::read(folder);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, r->manifest);
  const auto inst = dsp::sampled::load::load(1, folder, *back, std::make_shared<std::atomic<float>>(0.0f), 48000.0);
  EXPECT_TRUE(inst.problems.empty());
  EXPECT_EQ(inst.mains.size(), 1u);
  // Nothing is left of the staging folders.
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
}

TEST(SfzImport, WithoutCopyTheSourcesStayInPlace) {
  Folders f;
  copy_fixture(f);
  const auto r = sfz::import(f.src / "kit.sfz", f.root, {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->manifest.made.at("samples"), "in place");
  EXPECT_FALSE(fs::exists(r->folder / "samples"));
  const auto samples = samples_of(r->manifest);
  ASSERT_EQ(samples.size(), 3u);
  for (const auto& s : samples) EXPECT_EQ(fs::path(s.files.at("main")), f.src / "Samples" / "Soft Hit.wav");
  EXPECT_EQ(samples[0].offset, 200u);
  EXPECT_EQ(samples[0].loop_frames, (std::array<uint64_t, 2>{1000, 5000}));
  EXPECT_EQ(samples[1].loop_frames, (std::array<uint64_t, 2>{210, 211}));
  EXPECT_EQ(r->manifest.source, (f.src / "kit.sfz").string());
  EXPECT_EQ(r->manifest.about, "Sampled instrument: 1 velocity layer. Imported from kit.sfz (3 regions).");
}

TEST(SfzImport, LicenceDetectedGivenOrCleared) {
  Folders f;
  wav(f.src / "a.wav", 1000, 44100, 10);
  text(f.src / "LICENSE.txt", "Creative Commons Attribution 4.0 International\n");
  text(f.src / "keys.sfz", region(60, "a.wav"));

  sfz::Options o;
  o.copy = true;
  o.credit = "Recorded by the test";
  const auto found = sfz::import(f.src / "keys.sfz", f.root, o);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->manifest.license, "CC-BY-4.0");
  EXPECT_EQ(found->manifest.credit, "Recorded by the test");
  EXPECT_EQ(fixtures::read_bytes(found->folder / "LICENSE.txt"), "Creative Commons Attribution 4.0 International\n");

  o.license = "";
  const auto cleared = sfz::import(f.src / "keys.sfz", f.root, o);
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ(cleared->manifest.license, "");
  o.license = "All rights reserved";
  const auto given = sfz::import(f.src / "keys.sfz", f.root, o);
  ASSERT_TRUE(given) << given.error();
  EXPECT_EQ(dsp::sampled::format::Manifest::read(given->folder)->license, "All rights reserved");
}

TEST(SfzImport, ReportFileReadsBackInItsKeyOrder) {
  Folders f;
  copy_fixture(f);
  const auto r = sfz::import(f.src / "kit.sfz", f.root, {});
  ASSERT_TRUE(r) << r.error();
  const fs::path file = r->folder / "sfz-import.json";
  ASSERT_TRUE(fs::exists(r->folder / "instrument.json"));
  ASSERT_TRUE(fs::exists(file));
  // Written after the manifest.
  EXPECT_GE(fs::last_write_time(file), fs::last_write_time(r->folder / "instrument.json"));
  const std::string t = fixtures::read_bytes(file);
  const auto back = json::read<sfz::Report>(t);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r->report);
  size_t at = 0;
  for (const char* key : {"sfz", "regions", "imported_regions", "skipped", "profile", "family", "range", "articulations",
                          "id", "name", "kind", "zones", "layers", "round_robins", "used", "ignored", "ignored_control",
                          "skipped_headers", "notes", "missing_files", "files"}) {
    const size_t next = t.find(fmt::format("\"{}\": ", key), at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next;
  }
  EXPECT_NE(t.find("\n  \"regions\": 3,\n"), std::string::npos);  // two-space indent

  // A report that is no valid JSON text leaves no file claiming to be one.
  sfz::Report bad = r->report;
  bad.notes.push_back("\xFF\xFE");
  fs::remove(file);
  EXPECT_FALSE(sfz::write_report(r->folder, bad));
  EXPECT_FALSE(fs::exists(file));
}

namespace {

// Every regular file below `folder` with its bytes, by path relative to it.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = fixtures::read_bytes(e.path());
  return out;
}

// The samples of an instrument's first playable articulation that load.
size_t playable(const fs::path& folder) {
  const auto m = dsp::sampled::format::Manifest::read(folder);
  if (!m) return 0;
  const auto inst = dsp::sampled::load::load(1, folder, *m, std::make_shared<std::atomic<float>>(0.0f), 48000.0);
  if (inst.mains.empty()) return 0;
  size_t loaded = 0;
  for (const auto& z : inst.arts[inst.mains[0]].zones)
    for (const auto& l : z.layers)
      for (const auto& smp : l.smps) loaded += smp.pcm[0] != nullptr;
  return loaded;
}

}  // namespace

TEST(SfzImport, NeverDeletesOrOverwritesAFileItDidNotWrite) {
  // Folders of the user's in the instruments folder, each under the slug its SFZ maps to.
  struct Case {
    const char* what;
    std::string sfz;     // relative to the instruments root
    std::string sample;  // as the SFZ names it
    std::vector<std::pair<std::string, std::string>> files;  // relative to the root; WAVs by name
    std::string into;  // the folder the import takes
  };
  const std::vector<Case> cases = {
      {"an SFZ library kept under its own slug",
       "self/self.sfz",
       "samples/c05.wav",
       {{"self/samples/c05.wav", ""}, {"self/samples/unused.wav", ""}, {"self/samples/notes.txt", "mine"},
        {"self/samples/sub/x.wav", ""}},
       "self-2"},
      {"an SFZ kept inside its samples folder", "kept/samples/kept.sfz", "c05.wav", {{"kept/samples/c05.wav", ""}}, "kept-2"},
      {"a hand-made instrument under the same slug",
       "../src/lib/organ.sfz",
       "c05.wav",
       {{"organ/instrument.json", R"({"id":"organ","name":"Organ","articulations":[]})"},
        {"organ/samples/a.wav", ""}, {"../src/lib/c05.wav", ""}},
       "organ-2"},
  };
  for (const Case& c : cases) {
    Folders f;
    fs::create_directories(f.root);
    const fs::path sfz_path = f.root / c.sfz;
    for (const auto& [name, data] : c.files) {
      if (name.ends_with(".wav"))
        wav(f.root / name, 4000, 44100, 300);
      else
        text(f.root / name, data);
    }
    text(sfz_path, region(60, c.sample));
    const auto before = files_below(f.root);
    sfz::Options o;
    o.copy = true;
    for (int round = 0; round < 2; ++round) {  // the second import reuses its own folder
      const auto r = sfz::import(sfz_path, f.root, o);
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      EXPECT_EQ(r->folder, f.root / c.into) << c.what;
      EXPECT_EQ(r->manifest.id, c.into) << c.what;
      EXPECT_NE(std::find_if(r->report.notes.begin(), r->report.notes.end(),
                             [&](const std::string& n) { return n.find("'" + c.into + "'") != std::string::npos; }),
                r->report.notes.end())
          << c.what << ": the answer says where it went";
      EXPECT_EQ(playable(r->folder), 1u) << c.what;
      // Every file the user had, byte for byte.
      auto after = files_below(f.root);
      for (const auto& [name, bytes] : before) {
        ASSERT_TRUE(after.count(name)) << c.what << ": " << name << " is gone";
        EXPECT_EQ(after[name], bytes) << c.what << ": " << name << " changed";
      }
    }
  }
}

TEST(SfzImport, ASecondImportReplacesItsOwnCopies) {
  Folders f;
  wav(f.src / "c4.wav", 20000, 44100, 500);
  wav(f.src / "d4.wav", 20000, 22050, 700);
  wav(f.src / "e4.wav", 20000, 48000, 900);
  text(f.src / "piano.sfz", region(60, "c4.wav") + region(62, "d4.wav"));
  sfz::Options o;
  o.copy = true;
  const auto first = sfz::import(f.src / "piano.sfz", f.root, o);
  ASSERT_TRUE(first) << first.error();
  const fs::path folder = f.root / "piano";
  ASSERT_EQ(first->folder, folder);
  EXPECT_TRUE(fs::exists(folder / "samples" / "0001-d4.flac"));

  text(f.src / "piano.sfz", region(64, "e4.wav"));
  const auto second = sfz::import(f.src / "piano.sfz", f.root, o);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->folder, folder) << "its own folder is imported into again";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder / "samples")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"0000-e4.flac"}) << "no stale copies";
  EXPECT_EQ(playable(folder), 1u);

  // In place, the copies are stale as a whole.
  const auto in_place = sfz::import(f.src / "piano.sfz", f.root, {});
  ASSERT_TRUE(in_place) << in_place.error();
  EXPECT_EQ(in_place->folder, folder);
  EXPECT_FALSE(fs::exists(folder / "samples"));
  EXPECT_EQ(playable(folder), 1u);
}

TEST(SfzImport, FailedCopyLeavesTheEarlierInstrumentWhole) {
  Folders f;
  wav(f.src / "a.wav", 4000, 44100, 10);
  text(f.src / "organ.sfz", region(60, "a.wav"));
  sfz::Options o;
  o.copy = true;
  ASSERT_TRUE(sfz::import(f.src / "organ.sfz", f.root, o));
  const fs::path folder = f.root / "organ";
  const std::string manifest = fixtures::read_bytes(folder / "instrument.json");
  const std::string copied = fixtures::read_bytes(folder / "samples" / "0000-a.flac");

  // The re-import names a second file that exists but does not decode.
  text(f.src / "b.wav", "this is no audio");
  text(f.src / "organ.sfz", region(60, "a.wav") + region(62, "b.wav"));
  const auto r = sfz::import(f.src / "organ.sfz", f.root, o);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with((f.src / "b.wav").string() + ": ")) << r.error();
  EXPECT_EQ(fixtures::read_bytes(folder / "instrument.json"), manifest);
  EXPECT_EQ(fixtures::read_bytes(folder / "samples" / "0000-a.flac"), copied);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"instrument.json", "samples", "sfz-import.json"}));
  const auto m = dsp::sampled::format::Manifest::read(folder);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->problems(folder).empty());
}

TEST(SfzImport, APipeNamedAsASampleIsRefusedAtOnce) {
  Folders f;
  wav(f.src / "a.wav", 100, 44100, 10);
  const Fifo fifo(f.src / "pipe.wav");
  text(f.src / "piped.sfz", region(60, "a.wav") + region(62, "pipe.wav"));
  for (const bool copy : {false, true}) {
    sfz::Options o;
    o.copy = copy;
    const auto start = std::chrono::steady_clock::now();
    const auto r = sfz::import(f.src / "piped.sfz", f.root, o);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_FALSE(r) << copy;
    EXPECT_EQ(r.error(), fifo.path.string() + " is not a regular file");
    EXPECT_FALSE(fs::exists(f.root / "piped" / "instrument.json"));
  }
}

TEST(SfzImport, StagingFoldersOfImportsThatNoLongerRunAreRemoved) {
  Folders f;
  wav(f.src / "a.wav", 4000, 44100, 10);
  text(f.src / "organ.sfz", region(60, "a.wav"));
  const fs::path folder = f.root / "organ";
  sfz::Options o;
  o.copy = true;
  ASSERT_TRUE(sfz::import(f.src / "organ.sfz", f.root, o));  // the folder an import wrote
  // A process that has ended: its id names no running import.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::vector<std::string> stale = {fmt::format(".samples-new-{}-0", gone),
                                          fmt::format(".samples-old-{}-3", gone),
                                          fmt::format(".samples-new-{}-999", ::getpid())};
  // A folder of a process that runs (this one's parent) stays.
  const std::string running = fmt::format(".samples-new-{}-0", ::getppid());
  for (const auto& name : stale) text(folder / name / "0000-x.flac", "left by a killed import");
  text(folder / running / "0000-x.flac", "being copied");

  const auto r = sfz::import(f.src / "organ.sfz", f.root, o);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->folder, folder);
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
  EXPECT_EQ(fixtures::read_bytes(folder / running / "0000-x.flac"), "being copied");
  EXPECT_TRUE(fs::exists(folder / "samples" / "0000-a.flac"));

  // The user's own folders there (even named like staging) make it someone else's folder: the
  // import goes beside it and everything in it stays.
  const std::vector<std::string> kept = {".samples-new-notes", "samples-new-1-0", "Samples"};
  for (const auto& name : kept) text(folder / name / "keep.txt", "mine");
  text(folder / stale[0] / "0000-x.flac", "left by a killed import");
  const auto beside = sfz::import(f.src / "organ.sfz", f.root, o);
  ASSERT_TRUE(beside) << beside.error();
  EXPECT_EQ(beside->folder, f.root / "organ-2");
  for (const auto& name : kept) EXPECT_EQ(fixtures::read_bytes(folder / name / "keep.txt"), "mine") << name;
  EXPECT_TRUE(fs::exists(folder / "samples" / "0000-a.flac"));
}

TEST(SfzImport, ThousandsOfInheritedOpcodesOverThousandsOfRegionsImportAtOnce) {
  Folders f;
  wav(f.src / "a.wav", 100, 44100, 10);
  std::string body = "<global>";
  for (int i = 0; i < 4000; ++i) body += fmt::format(" x{}{}b=1", char('a' + i % 26), i / 26);  // 4000 classes
  body += "\n";
  for (int i = 0; i < 4000; ++i) body += fmt::format("<region> sample=a.wav key={}\n", i % 128);
  text(f.src / "wide.sfz", body);
  const auto start = std::chrono::steady_clock::now();
  const auto r = sfz::import(f.src / "wide.sfz", f.root, {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->report.imported_regions, 4000u);
  EXPECT_EQ(r->report.used.at("sample"), 4000u);
  EXPECT_EQ(r->report.ignored.size(), 4000u);
  for (const auto& [op, n] : r->report.ignored) EXPECT_EQ(n, 4000u) << op;
}

TEST(SfzImport, OnlyTheLicenceCopiesAnImportRecordedAreItsOwn) {
  Folders f;
  wav(f.src / "c4.wav", 4000, 44100, 10);
  text(f.src / "piano.sfz", region(60, "c4.wav"));
  text(f.src / "LICENSE.txt", "Creative Commons Attribution 4.0 International\n");
  text(f.src / "README.txt", "the first readme\n");
  sfz::Options o;
  o.copy = true;
  const fs::path piano = f.root / "piano";
  const auto first = sfz::import(f.src / "piano.sfz", f.root, o);
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first->folder, piano);
  EXPECT_EQ(fixtures::read_bytes(piano / "README.txt"), "the first readme\n");
  EXPECT_EQ(fixtures::read_bytes(piano / "LICENSE.txt"), "Creative Commons Attribution 4.0 International\n");
  EXPECT_EQ(first->manifest.license, "CC-BY-4.0");
  EXPECT_EQ(first->report.licence_copies.size(), 2u);

  // An SFZ in a folder without licence files: the licence found above still names the
  // instrument's licence, but files of folders above (another library's, the user's own) are
  // not copied.
  text(f.src / "Programs" / "Sub" / "keys.sfz", region(60, "../../c4.wav"));
  const auto deep = sfz::import(f.src / "Programs" / "Sub" / "keys.sfz", f.root, o);
  ASSERT_TRUE(deep) << deep.error();
  EXPECT_EQ(deep->manifest.license, "CC-BY-4.0");
  EXPECT_FALSE(fs::exists(deep->folder / "README.txt"));
  EXPECT_FALSE(fs::exists(deep->folder / "LICENSE.txt"));
  EXPECT_TRUE(deep->report.licence_copies.empty());
  const auto stored = json::read<sfz::Report>(fixtures::read_bytes(piano / "sfz-import.json"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->licence_copies, first->report.licence_copies);

  // Unchanged copies are the import's own: a re-import replaces them with the new source text.
  text(f.src / "README.txt", "the second readme\n");
  const auto second = sfz::import(f.src / "piano.sfz", f.root, o);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->folder, piano);
  EXPECT_EQ(fixtures::read_bytes(piano / "README.txt"), "the second readme\n");

  // Edited copies, or a readme the user put there, are the user's: the next import goes beside.
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
  };
  const Case cases[] = {
      {"an edited licence copy", "LICENSE.txt", "my own terms\n"},
      {"an edited readme copy", "README.txt", "my own notes on this piano\n"},
      {"a readme of the user's", "readme-mine.txt", "mine\n"},
      {"a licence copy the report never recorded", "COPYING", "GPL\n"},
  };
  for (const Case& c : cases) {
    Folders g;
    wav(g.src / "c4.wav", 4000, 44100, 10);
    text(g.src / "piano.sfz", region(60, "c4.wav"));
    text(g.src / "LICENSE.txt", "Creative Commons Attribution 4.0 International\n");
    text(g.src / "README.txt", "the first readme\n");
    ASSERT_TRUE(sfz::import(g.src / "piano.sfz", g.root, o)) << c.what;
    text(g.root / "piano" / c.file, c.bytes);
    text(g.src / "README.txt", "a changed source readme\n");
    const auto before = files_below(g.root);
    const auto again = sfz::import(g.src / "piano.sfz", g.root, o);
    ASSERT_TRUE(again) << c.what << ": " << again.error();
    EXPECT_EQ(again->folder, g.root / "piano-2") << c.what;
    const auto after = files_below(g.root);
    for (const auto& [name, bytes] : before) {
      ASSERT_TRUE(after.count(name)) << c.what << ": " << name << " is gone";
      EXPECT_EQ(after.at(name), bytes) << c.what << ": " << name << " changed";
    }
    EXPECT_EQ(fixtures::read_bytes(g.root / "piano-2" / "README.txt"), "a changed source readme\n") << c.what;
  }

  // An import in place keeps no licence copies: the earlier import's go with its samples.
  const auto in_place = sfz::import(f.src / "piano.sfz", f.root, {});
  ASSERT_TRUE(in_place) << in_place.error();
  EXPECT_EQ(in_place->folder, piano);
  EXPECT_FALSE(fs::exists(piano / "README.txt"));
  EXPECT_FALSE(fs::exists(piano / "LICENSE.txt"));
  EXPECT_TRUE(in_place->report.licence_copies.empty());
  EXPECT_EQ(in_place->manifest.license, "CC-BY-4.0");
}

TEST(SfzImport, AFailedImportLeavesNoFolderOrStagingBehind) {
  // Each SFZ fails at another step after its folder would be made; the instruments root holds
  // nothing of any of them afterwards, and an earlier instrument stays byte for byte.
  struct Case {
    const char* what;
    std::string sfz;
  };
  const Case cases[] = {
      {"a sample that does not decode", region(60, "a.wav") + region(62, "bad.wav")},
      {"a sample that is a folder", region(60, "a.wav") + region(62, "folder.wav")},
  };
  for (const Case& c : cases) {
    Folders f;
    wav(f.src / "a.wav", 4000, 44100, 10);
    text(f.src / "bad.wav", "this is no audio");
    fs::create_directories(f.src / "folder.wav");
    text(f.src / "ok.sfz", region(60, "a.wav"));
    text(f.src / "broken.sfz", c.sfz);
    sfz::Options o;
    o.copy = true;
    ASSERT_TRUE(sfz::import(f.src / "ok.sfz", f.root, o)) << c.what;
    const auto before = files_below(f.root);
    const auto failed = sfz::import(f.src / "broken.sfz", f.root, o);
    ASSERT_FALSE(failed) << c.what;
    EXPECT_FALSE(fs::exists(f.root / "broken")) << c.what << ": " << failed.error();
    EXPECT_EQ(files_below(f.root), before) << c.what;
    // Into the folder of the earlier import: that instrument stays whole, no staging left.
    o.id = "ok";
    ASSERT_FALSE(sfz::import(f.src / "broken.sfz", f.root, o)) << c.what;
    EXPECT_EQ(files_below(f.root), before) << c.what;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f.root / "ok")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"instrument.json", "samples", "sfz-import.json"})) << c.what;
  }
}

// Instrument folders whose contents sit at the edges of what counts as an import's own: a folder
// holding only an instrument file, or only an import report, is someone else's (neither is
// touched; the import takes the next name); a folder holding the licence copy an import made
// ("licence", the British spelling) is imported into again.
TEST(SfzImport, FoldersAtTheEdgesOfWhatAnImportWrote) {
  struct Case {
    const char* what;
    std::vector<std::string> keep;  // of the files a first import wrote, those left in the folder
    std::string into;
  };
  const std::vector<Case> cases = {
      {"only an instrument file", {"instrument.json"}, "piano-2"},
      {"only an import report", {"sfz-import.json"}, "piano-2"},
  };
  for (const Case& c : cases) {
    Folders f;
    wav(f.src / "c4.wav", 4000, 44100, 300);
    text(f.src / "piano.sfz", region(60, "c4.wav"));
    const auto first = sfz::import(f.src / "piano.sfz", f.root, {});
    ASSERT_TRUE(first) << c.what << ": " << first.error();
    const fs::path folder = f.root / "piano";
    for (const auto& e : fs::directory_iterator(folder))
      if (std::find(c.keep.begin(), c.keep.end(), e.path().filename().string()) == c.keep.end()) fs::remove_all(e.path());
    const auto before = files_below(f.root);
    const auto again = sfz::import(f.src / "piano.sfz", f.root, {});
    ASSERT_TRUE(again) << c.what << ": " << again.error();
    EXPECT_EQ(again->folder, f.root / c.into) << c.what;
    EXPECT_EQ(playable(again->folder), 1u) << c.what;
    for (const auto& [name, bytes] : before) EXPECT_EQ(fixtures::read_bytes(f.root / name), bytes) << c.what << ": " << name;
  }

  // The licence file beside the SFZ, spelled "licence", is copied, and that copy does not make
  // the folder someone else's.
  Folders f;
  wav(f.src / "c4.wav", 4000, 44100, 300);
  text(f.src / "licence.txt", "Creative Commons Attribution 4.0 International\n");
  text(f.src / "piano.sfz", region(60, "c4.wav"));
  sfz::Options o;
  o.copy = true;
  const auto first = sfz::import(f.src / "piano.sfz", f.root, o);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->folder, f.root / "piano");
  EXPECT_EQ(first->manifest.license, "CC-BY-4.0");
  EXPECT_EQ(fixtures::read_bytes(f.root / "piano" / "licence.txt"), "Creative Commons Attribution 4.0 International\n");
  const auto again = sfz::import(f.src / "piano.sfz", f.root, o);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->folder, f.root / "piano") << "its own licence copy keeps the folder its own";
  EXPECT_FALSE(fs::exists(f.root / "piano-2"));
  EXPECT_EQ(playable(again->folder), 1u);
}

// Every spare name but the last taken by the user's folders: the last ("-100") is used and the
// answer says so; with that one taken too the import is refused with its text, and nothing of
// the user's changes.
TEST(SfzImport, TheLastSpareFolderNameIsUsedAndOnePastItIsRefused) {
  Folders f;
  wav(f.src / "c4.wav", 4000, 44100, 300);
  text(f.src / "piano.sfz", region(60, "c4.wav"));
  text(f.root / "piano" / "notes.txt", "mine");
  for (int n = 2; n <= 99; ++n) text(f.root / fmt::format("piano-{}", n) / "notes.txt", "mine");
  const auto last = sfz::import(f.src / "piano.sfz", f.root, {});
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ(last->folder, f.root / "piano-100");
  EXPECT_EQ(last->manifest.id, "piano-100");
  EXPECT_NE(std::find(last->report.notes.begin(), last->report.notes.end(),
                      "the folder 'piano' holds files no import wrote, so this instrument was imported into 'piano-100'"),
            last->report.notes.end());
  EXPECT_EQ(playable(last->folder), 1u);

  fs::remove_all(f.root / "piano-100");
  text(f.root / "piano-100" / "notes.txt", "mine");
  const auto before = files_below(f.root);
  const auto refused = sfz::import(f.src / "piano.sfz", f.root, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), fmt::format("cannot make {}: every folder name from 'piano' to 'piano-100' is taken",
                                         (f.root / "piano").string()));
  EXPECT_EQ(files_below(f.root), before);
  EXPECT_FALSE(fs::exists(f.root / "piano-101"));
}
