// SFZ conversion over SFZ texts and WAV files the tests write: skips and opcode counts, keys and
// pitch, loops, keyswitches, articulations, layers and round robins, release time, family and
// strings, and the manifest and report fields.
#include "engine/dsp/sampled/sfz/convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "engine/json/writer.h"
#include "tests/engine/assets/fixtures.h"

namespace sfz = dsp::sampled::sfz;
namespace format = dsp::sampled::format;
namespace fs = std::filesystem;

namespace {

// Low byte first, as RIFF numbers are stored: 8000 is 0x1F40 and becomes 40 1F 00 00.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// `id` must have four characters. The size counts the body without the eight header bytes. No
// padding is added, so bodies must have an even length, as the ones built here do (16, 8000 and 60
// bytes).
std::string chunk(const char* id, const std::string& body) {
  std::string c(id, 4);
  put32(c, uint32_t(body.size()));
  return c + body;
}

// A 16-bit mono WAV of 4000 silent frames, with a "smpl" chunk (unity note, and one loop with
// an inclusive end when `loop_end` is above `loop_start`) when `unity` is given.
std::string wav(std::optional<uint32_t> unity = std::nullopt, uint32_t loop_start = 0, uint32_t loop_end = 0) {
  std::string body = "WAVE";
  // The explicit length keeps the zero bytes inside the literal; without it the string would end
  // at the first one.
  body += chunk("fmt ", std::string("\x01\x00\x01\x00\x80\xBB\x00\x00\x00\x77\x01\x00\x02\x00\x10\x00", 16));
  body += chunk("data", std::string(8000, '\0'));
  if (unity) {
    std::string s;
    // Equal points, as with the defaults 0 and 0, mean no loop, so a loop of a single frame cannot
    // be asked for.
    const uint32_t loops = loop_end > loop_start ? 1 : 0;
    // The loop's words are written even when the loop count is 0, so the chunk is 15 words or 60
    // bytes either way, and the count tells a reader whether a loop is present.
    for (uint32_t v : {0u, 0u, 20833u, *unity, 0u, 0u, 0u, loops, 0u, 0u, 0u, loop_start, loop_end, 0u, 0u}) put32(s, v);
    body += chunk("smpl", s);
  }
  std::string out = "RIFF";
  // The size covers "WAVE" and the chunks but not the eight bytes before them: 4 + 24 + 8008 =
  // 8036 without a smpl chunk.
  put32(out, uint32_t(body.size()));
  return out + body;
}

// An instrument folder with a.wav .. e.wav (no smpl chunk), u64.wav (unity note 64) and
// loop.wav (unity 60, loop 1000..1999).
struct Folder {
  // Must stay before `folder`, which is initialised from it; members are initialised in the order
  // of their declaration.
  fixtures::TempDir dir;
  fs::path folder;
  // The folder name is an input of the conversion, since it takes part in the choice of the
  // family. The default name therefore holds no instrument word.
  explicit Folder(const std::string& name = "Test Instrument") : folder(dir / name) {
    fs::create_directories(folder);
    for (const char* n : {"a", "b", "c", "d", "e"}) fixtures::write_bytes(folder / (std::string(n) + ".wav"), wav());
    fixtures::write_bytes(folder / "u64.wav", wav(64));
    fixtures::write_bytes(folder / "loop.wav", wav(60, 1000, 1999));
  }
  std::string file(const std::string& n) const { return (folder / n).string(); }
  // Writes the text beside the WAV files, so that sample names resolve against the folder, then
  // parses and converts it. Each call overwrites the file of that name, which lets one Folder
  // serve many texts. `name` becomes the instrument's name, and the stem of `file_name` can
  // influence the family.
  std::pair<format::Manifest, sfz::Report> convert(const std::string& text, const std::string& name = "Test",
                                                   const std::string& file_name = "inst.sfz") const {
    const fs::path path = folder / file_name;
    fixtures::write_bytes(path, text);
    auto parsed = sfz::parse(path);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
    return sfz::convert(path, *parsed, name);
  }
};

using Counts = std::map<std::string, uint64_t>;

// An absent key reads as 0, so a test can expect zero without knowing whether the entry exists.
uint64_t count(const Counts& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

// Added to the imported regions this must give all regions, because a region is either imported or
// skipped for one reason.
uint64_t skipped_total(const sfz::Report& r) {
  uint64_t n = 0;
  for (const auto& [k, v] : r.skipped) n += v;
  return n;
}

bool has_note(const sfz::Report& r, const std::string& note) {
  return std::find(r.notes.begin(), r.notes.end(), note) != r.notes.end();
}

// These helpers go through at(), so a manifest without articulations, zones or layers throws
// instead of reading out of bounds.
const format::Zone& first_zone(const format::Manifest& m) { return m.articulations.at(0).zones.at(0); }
const format::Sample& first_sample(const format::Manifest& m) { return first_zone(m).layers.at(0).rr.at(0); }
// A root on the sample overrides that of its zone: a sample root of 60 in a zone with root 62
// gives 60.
int sounding_root(const format::Manifest& m) { return first_sample(m).root.value_or(first_zone(m).root); }

// Each text holds one region, so a skip leaves the manifest without articulations. Opcodes are
// counted by class, with a trailing number folded into N: amp_velcurve_64 and amp_velcurve_127
// both count as amp_velcurve_N. Skipped regions still count their opcodes, except those without a
// sample, which count nothing.
TEST(SfzConvert, SkipsAndOpcodeClasses) {
  Folder f;
  struct Case {
    std::string text;
    std::string reason;  // empty: imported
    Counts used;
    Counts ignored;
  };
  // Ranges are judged after note_offset: hikey=5 with an offset of -10 ends at -5, below the
  // keyboard, so the range is empty. A controller condition is compared with the controller's
  // initial value: locc64=64 holds once set_cc64=127 is given, while hicc64=64 fails against
  // set_cc64=100. Controller numbers are read as numbers, so set_cc0064 sets controller 64.
  const std::vector<Case> cases = {
      {"<region> sample= lokey=3", "no sample", {}, {}},
      {"<region> sample=*sine lokey=3 amp_velcurve_64=1", "built-in generator sample (*sine, *noise ...)",
       {{"sample", 1}, {"lokey", 1}}, {{"amp_velcurve_N", 1}}},
      {"<region> sample=a.wav locc64=64", "needs a controller away from its default (locc/hicc)",
       {{"sample", 1}, {"loccN", 1}}, {}},
      {"<control> set_cc64=127 <region> sample=a.wav locc64=64", "", {{"sample", 1}, {"loccN", 1}}, {}},
      {"<control> set_cc0064=127 set_cc200=5 <region> sample=a.wav locc64=64", "", {{"sample", 1}, {"loccN", 1}}, {}},
      {"<control> set_cc64=100 <region> sample=a.wav hicc64=64", "needs a controller away from its default (locc/hicc)",
       {{"sample", 1}, {"hiccN", 1}}, {}},
      {"<region> sample=nothere.wav", "sample file not found", {{"sample", 1}}, {}},
      {"<region> sample=a.wav hikey=-1", "empty key range", {{"sample", 1}, {"hikey", 1}}, {}},
      {"<region> sample=a.wav lokey=128", "empty key range", {{"sample", 1}, {"lokey", 1}}, {}},
      {"<control> note_offset=-10 <region> sample=a.wav hikey=5", "empty key range", {{"sample", 1}, {"hikey", 1}}, {}},
      {"<region> sample=a.wav lokey=5 hikey=4", "empty key range", {{"sample", 1}, {"lokey", 1}, {"hikey", 1}}, {}},
      {"<region> sample=a.wav lovel=100 hivel=90", "empty velocity range", {{"sample", 1}, {"lovel", 1}, {"hivel", 1}}, {}},
      {"<region> sample=a.wav amp_velcurve_64=0.5 amp_velcurve_127=1 locc1=0 trigger=first", "",
       {{"sample", 1}, {"loccN", 1}, {"trigger", 1}},
       {{"amp_velcurve_N", 2}, {"trigger=first (played as attack)", 1}}},
      // Controller conditions and classes through the levels: the one in force decides, and an
      // opcode set on several levels counts once.
      {"<global> locc64=64 <group> lokey=1 <region> sample=a.wav locc64=0", "",
       {{"sample", 1}, {"loccN", 1}, {"lokey", 1}}, {}},
      {"<global> locc64=0 hicc7=127 <master> locc64=64 <region> sample=a.wav",
       "needs a controller away from its default (locc/hicc)", {{"sample", 1}, {"loccN", 1}, {"hiccN", 1}}, {}},
      {"<global> locc64=64 <master> locc64=32 <group> locc64=0 <region> sample=a.wav", "",
       {{"sample", 1}, {"loccN", 1}}, {}},
      {"<global> hicc64=0 <group> hicc64=127 <region> sample=a.wav hicc64=-1",
       "needs a controller away from its default (locc/hicc)", {{"sample", 1}, {"hiccN", 1}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [m, r] = f.convert(c.text);
    EXPECT_EQ(r.regions, 1u);
    EXPECT_EQ(r.imported_regions + skipped_total(r), r.regions);
    if (c.reason.empty()) {
      EXPECT_EQ(r.imported_regions, 1u);
      EXPECT_EQ(m.articulations.size(), 1u);
    } else {
      // Comparing the whole map also shows that no second reason was recorded.
      EXPECT_EQ(r.skipped, (Counts{{c.reason, 1}}));
      EXPECT_TRUE(m.articulations.empty());
    }
    // Checked for skipped regions as well, whose opcodes appear in the report too.
    EXPECT_EQ(r.used, c.used);
    EXPECT_EQ(r.ignored, c.ignored);
  }

  // Shared levels count once for every region below them, as the merged maps would.
  const auto [lm, lr] = f.convert(
      "<global> amp_x=1 lokey=0 <group> amp_x=2 <region> sample=a.wav <region> sample=a.wav amp_x=3 "
      "<group> <region> sample=a.wav <region> sample= amp_x=4 <master> <region> sample=a.wav amp_y=1");
  // Of the five regions the one with an empty sample counts nothing, which leaves 4 for sample and
  // for the global lokey. amp_x is in force in the same four, set on one level or on three, and
  // counts once in each.
  EXPECT_EQ(lr.used, (Counts{{"sample", 4}, {"lokey", 4}}));
  EXPECT_EQ(lr.ignored, (Counts{{"amp_x", 4}, {"amp_y", 1}}));

  const auto [m, r] = f.convert("<control> label_cc7=Vol label_cc8=Pan set_cc7=100 default_path=./ <region> sample=a.wav");
  // Two labels fold into one class and are listed once. set_cc7 and default_path are acted on, so
  // they do not appear.
  EXPECT_EQ(r.ignored_control, (std::vector<std::string>{"label_ccN"}));
  // A text of digits alone has no name in front of its number and stays as it is.
  EXPECT_EQ(sfz::op_class("64"), "64");
  EXPECT_EQ(sfz::op_class("locc64"), "loccN");
  EXPECT_EQ(sfz::op_class("sample"), "sample");
}

// The skip count is per region and the list per file: 22 numbered files and a second use of
// missing00.wav make 23 skips, while the list drops the repeat and stops at 20.
TEST(SfzConvert, MissingFilesAreListedSortedAtMostTwenty) {
  Folder f;
  std::string text;
  // Counting down puts the names in the file in reverse order. Cutting before sorting would keep
  // 02 to 21, so missing00.wav at the front shows that sorting comes first.
  for (int i = 21; i >= 0; --i) text += fmt::format("<region> sample=missing{:02}.wav\n", i);
  text += "<region> sample=missing00.wav\n<region> sample=a.wav\n";
  const auto [m, r] = f.convert(text);
  EXPECT_EQ(r.regions, 24u);
  EXPECT_EQ(count(r.skipped, "sample file not found"), 23u);
  ASSERT_EQ(r.missing_files.size(), 20u);
  EXPECT_EQ(r.missing_files.front(), "missing00.wav");
  EXPECT_EQ(r.missing_files.back(), "missing19.wav");
  EXPECT_EQ(r.imported_regions, 1u);
}

TEST(SfzConvert, KeysAndPitch) {
  Folder f;
  struct Case {
    std::string text;
    int root;  // the note the first sample sounds at its zone's lowest key without tuning
  };
  // The centre "sample", in upper or lower case, takes the WAV's unity note, 64 here, and
  // note_offset does not move it; a WAV without one gives 60. With no centre at all the default
  // does move: 60 + 5 = 65. A centre that cannot be read gives a plain 60.
  const std::vector<Case> cases = {
      {"<region> sample=u64.wav key=70 pitch_keycenter=SAMPLE", 64},
      {"<region> sample=u64.wav key=70 pitch_keycenter=sample", 64},
      {"<control> note_offset=5 <region> sample=u64.wav lokey=70 hikey=70 pitch_keycenter=Sample", 64},
      {"<region> sample=a.wav key=70 pitch_keycenter=SAMPLE", 60},
      {"<control> note_offset=5 <region> sample=a.wav lokey=70 hikey=70", 65},
      {"<control> note_offset=5 <region> sample=a.wav lokey=70 hikey=70 pitch_keycenter=zz", 60},
      {"<region> sample=a.wav key=c5", 72},  // key sets the centre too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [m, r] = f.convert(c.text);
    ASSERT_EQ(m.articulations.size(), 1u);
    EXPECT_EQ(sounding_root(m), c.root);
    EXPECT_EQ(first_sample(m).tune_cents, 0.0f);
  }

  // A low key below the keyboard is cut to 0 and the region kept, unlike a high key below 0, which
  // empties the range.
  auto [m, r] = f.convert("<region> sample=a.wav lokey=-3 hikey=3");
  EXPECT_EQ(first_zone(m).keys, (std::array<uint8_t, 2>{0, 3}));

  std::tie(m, r) = f.convert("<region> sample=a.wav lokey=62 hikey=64 pitch_keycenter=60");
  ASSERT_EQ(m.articulations.at(0).zones.size(), 1u);
  // The centre 60 lies outside keys 62 to 64, so the zone takes its lowest key as root and the
  // sample carries the real one.
  EXPECT_EQ(first_zone(m).root, 62);
  EXPECT_EQ(first_sample(m).root, std::optional<uint8_t>(60));
  EXPECT_EQ(first_sample(m).tune_cents, 0.0f);
  std::tie(m, r) = f.convert("<region> sample=a.wav lokey=62 hikey=64 pitch_keycenter=60 tune=30");
  EXPECT_EQ(first_sample(m).root, std::optional<uint8_t>(60));
  // tune_cents tells how far the recording lies from its root, so it has the opposite sign of the
  // SFZ tune: 6000 - 30 = 5970 cents, which is root 60 and -30.
  EXPECT_EQ(first_sample(m).tune_cents, -30.0f);
  std::tie(m, r) = f.convert("<region> sample=a.wav lokey=60 hikey=60 transpose=-1 tune=-20");
  EXPECT_EQ(sounding_root(m), 61);  // 6000 - (-120) cents at key 60: root 61, +20 cents
  EXPECT_EQ(first_sample(m).tune_cents, 20.0f);

  // At 50 cents per key one root cannot describe several keys, because a zone moves by a full
  // semitone for each. The region is split into one zone per key, each with its own tuning. The
  // default keytrack below needs no split.
  std::tie(m, r) = f.convert("<region> sample=a.wav lokey=60 hikey=63 pitch_keytrack=50");
  const auto& zones = m.articulations.at(0).zones;
  ASSERT_EQ(zones.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(zones[i].keys, (std::array<uint8_t, 2>{uint8_t(60 + i), uint8_t(60 + i)}));
  std::tie(m, r) = f.convert("<region> sample=a.wav lokey=60 hikey=63");
  EXPECT_EQ(m.articulations.at(0).zones.size(), 1u);
}

// The manifest's loop end is exclusive and that of the SFZ and the WAV inclusive, so one is added:
// loop_end=100 gives 101, and the WAV's 1999 gives 2000.
TEST(SfzConvert, Loops) {
  Folder f;
  using Loop = std::optional<std::array<uint64_t, 2>>;
  struct Case {
    std::string region;
    Loop loop;
    uint64_t without_points;  // "loop_mode without loop points" count
  };
  // The WAV's own loop applies without a loop_mode, and an opcode can replace one of its points
  // while the other stays: 1000 from the WAV with loop_end=1499 gives 1000 to 1500. one_shot and
  // no_loop switch it off. A negative or huge point drops the loop altogether instead of being
  // clamped, and is counted.
  const std::vector<Case> cases = {
      {"sample=a.wav loop_mode=loop_continuous", std::nullopt, 1},
      {"sample=a.wav loop_mode=loop_sustain loop_start=0 loop_end=100", Loop({0, 101}), 0},
      {"sample=loop.wav", Loop({1000, 2000}), 0},
      {"sample=loop.wav loop_end=1499", Loop({1000, 1500}), 0},
      {"sample=loop.wav loop_mode=one_shot", std::nullopt, 0},
      {"sample=loop.wav loop_mode=no_loop", std::nullopt, 0},
      {"sample=a.wav loop_mode=loop_continuous loop_start=-5 loop_end=100", std::nullopt, 1},
      {"sample=loop.wav loop_start=-5", std::nullopt, 1},
      {"sample=a.wav loop_mode=loop_continuous loop_start=0 loop_end=1e30", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    const auto [m, r] = f.convert("<region> " + c.region);
    EXPECT_EQ(first_sample(m).loop_frames, c.loop);
    EXPECT_EQ(count(r.ignored, "loop_mode without loop points"), c.without_points);
  }
  auto [m, r] = f.convert("<group> loop_mode=loop_continuous <region> sample=a.wav <region> sample=b.wav lokey=61");
  // The loop_mode stands once, on the group, but is counted for both regions that inherit it.
  EXPECT_EQ(count(r.ignored, "loop_mode without loop points"), 2u);

  struct Span {
    std::string region;
    std::optional<uint64_t> offset, end;
  };
  // Fractions are cut off before one is added to the end: 12.9 gives 12, and 99.9 gives 99 + 1 =
  // 100. An offset of 0.5 is kept as 0, whereas a negative offset, an end of 0 and an end too
  // large to hold leave the field unset.
  for (const auto& c : std::vector<Span>{{"end=0 offset=-5", std::nullopt, std::nullopt},
                                         {"offset=10 end=20", 10, 21},
                                         {"offset=0.5 end=1e30", 0, std::nullopt},
                                         {"offset=12.9 end=99.9", 12, 100}}) {
    SCOPED_TRACE(c.region);
    std::tie(m, r) = f.convert("<region> sample=a.wav " + c.region);
    EXPECT_EQ(first_sample(m).offset, c.offset);
    EXPECT_EQ(first_sample(m).end, c.end);
  }
}

// Keeps the manifest's order, which the tests rely on to see which articulation comes first.
std::vector<std::string> ids(const format::Manifest& m) {
  std::vector<std::string> out;
  for (const auto& a : m.articulations) out.push_back(a.id);
  return out;
}

TEST(SfzConvert, Keyswitches) {
  Folder f;
  auto [m, r] = f.convert(
      "<region> sample=a.wav sw_last=36 sw_label=Long\n"
      "<region> sample=b.wav sw_last=38 sw_label=Short sw_default=38\n"
      "<region> sample=c.wav sw_last=37 sw_label=Pizz\n"
      "<region> sample=d.wav lokey=80 hikey=80\n");
  // The sw_default articulation, key 38, moves to the front. The others follow by key, 36 before
  // 37, not in file order.
  EXPECT_EQ(ids(m), (std::vector<std::string>{"short", "long", "pizz"}));
  ASSERT_EQ(m.articulations.size(), 3u);
  EXPECT_EQ(m.articulations[0].keyswitch, std::optional<uint8_t>(38));
  EXPECT_EQ(m.articulations[0].name, "Short");
  // Only the three sw_last keys are counted and named, in key order; d.wav adds no keyswitch.
  EXPECT_TRUE(has_note(r, "3 keyswitches (C2, C#2, D2); regions without sw_last play in every articulation"));
  // d.wav has no sw_last: it plays in every articulation, splitting its zone at key 80.
  for (const auto& a : m.articulations) EXPECT_EQ(a.zones.size(), 3u) << a.id;

  std::tie(m, r) = f.convert(
      "<region> sample=a.wav sw_last=36 sw_label=Legato\n"
      "<region> sample=b.wav sw_last=37 sw_label=legato!\n"
      "<region> sample=c.wav sw_last=40 sw_label=***\n"
      "<region> sample=d.wav sw_last=24\n"
      "<region> sample=e.wav sw_last=50 sw_label=Keyswitch C1\n");
  // Without sw_default the order is by key: 24, 36, 37, 40, 50. Ids come from labels reduced to
  // lower-case words. "legato!" reduces to an id already taken and gets its key appended, "***"
  // reduces to nothing and becomes ks-40, and a missing label is replaced by the key's name. The
  // last label collides with that generated name and gets -50.
  EXPECT_EQ(ids(m), (std::vector<std::string>{"keyswitch-c1", "legato", "legato-37", "ks-40", "keyswitch-c1-50"}));
  EXPECT_EQ(m.articulations[0].name, "Keyswitch C1");

  std::tie(m, r) = f.convert("<region> sample=a.wav sw_last=36 sw_default=99");  // a default nobody uses
  // The only keyswitch stays first, so a default that matches none has no effect on the order.
  EXPECT_EQ(ids(m), (std::vector<std::string>{"keyswitch-c2"}));
  EXPECT_EQ(r.articulations.at(0).keyswitch, std::optional<uint8_t>(36));

  std::tie(m, r) = f.convert("<region> sample=a.wav");
  EXPECT_EQ(ids(m), (std::vector<std::string>{"default"}));
  EXPECT_EQ(m.articulations[0].name, "Default");
  EXPECT_FALSE(m.articulations[0].keyswitch.has_value());
}

// Regions with a release or legato trigger form articulations of their own, tied to a main one
// through for_.
TEST(SfzConvert, Articulations) {
  Folder f;
  // With no attack region there is no main articulation to tie these to, so the manifest stays
  // empty although both regions count as imported.
  auto [m, r] = f.convert("<region> sample=a.wav trigger=release <region> sample=b.wav trigger=release_key");
  EXPECT_TRUE(m.articulations.empty());
  EXPECT_EQ(r.imported_regions, 2u);

  std::tie(m, r) = f.convert(
      "<region> sample=a.wav <region> sample=b.wav trigger=release <region> sample=c.wav trigger=legato");
  ASSERT_EQ(ids(m), (std::vector<std::string>{"default", "default-release", "default-legato"}));
  EXPECT_EQ(m.articulations[1].name, "Default release");
  EXPECT_EQ(m.articulations[1].kind, "release");
  EXPECT_EQ(m.articulations[1].for_, std::optional<std::string>("default"));
  EXPECT_EQ(m.articulations[2].kind, "legato");
  // Having release samples sets this to 1.0 in place of the device's default of 0.5.
  EXPECT_EQ(m.play.at("release_noise"), 1.0);

  // Three plain regions, despite the name; the text below adds two more. The kind belongs to the
  // whole articulation, so the majority decides, here 3 sustained against 2 one-shot, and the
  // minority is only reported in a note. The second text turns the numbers round.
  const std::string five = "<region> sample=a.wav <region> sample=b.wav <region> sample=c.wav";
  std::tie(m, r) = f.convert(five + " <region> sample=d.wav loop_mode=one_shot <region> sample=e.wav loop_mode=one_shot");
  EXPECT_EQ(m.articulations.at(0).kind, "sustain");
  EXPECT_TRUE(has_note(r, "2 default: regions whose loop_mode differs from the articulation (sustain)"));
  std::tie(m, r) = f.convert(
      "<region> sample=a.wav <region> sample=b.wav <region> sample=c.wav loop_mode=one_shot "
      "<region> sample=d.wav loop_mode=one_shot <region> sample=e.wav loop_mode=one_shot");
  EXPECT_EQ(m.articulations.at(0).kind, "oneshot");
  EXPECT_TRUE(has_note(r, "2 default: regions whose loop_mode differs from the articulation (oneshot)"));
}

std::vector<std::string> rr_files(const format::Layer& l, const Folder& f) {
  std::vector<std::string> out;
  for (const auto& s : l.rr) out.push_back(fs::path(s.files.at("main")).filename().string());
  return out;
}

TEST(SfzConvert, LayersAndRoundRobins) {
  Folder f;
  auto [m, r] = f.convert(
      "<region> sample=a.wav key=60 seq_position=2 lorand=0.5 <region> sample=b.wav key=60 seq_position=2 lorand=0.5 "
      "<region> sample=c.wav key=60 seq_position=2 lorand=0.5");
  ASSERT_EQ(first_zone(m).layers.size(), 1u);
  // Position and random range are equal, so file order decides the order of the round robins.
  EXPECT_EQ(rr_files(first_zone(m).layers[0], f), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
  // The number in the note rises by one for each region after the first in the same slot, so three
  // regions give 2.
  EXPECT_TRUE(has_note(r, "2 key/velocity cells had regions that sound together in the SFZ (unison or layered); "
                          "they became round robins (one plays per note)"));
  EXPECT_EQ(r.articulations.at(0).round_robins, 3u);

  std::tie(m, r) = f.convert(
      "<region> sample=d.wav key=60 seq_position=3 <region> sample=b.wav key=60 seq_position=2 "
      "<region> sample=a.wav key=60 seq_position=1 <region> sample=c.wav key=60 seq_position=2");
  // Sorted by seq_position, with file order for ties: b.wav and c.wav share position 2 and b.wav
  // comes first in the text. That pair is the single stack the note counts.
  EXPECT_EQ(rr_files(first_zone(m).layers.at(0), f), (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "d.wav"}));
  EXPECT_EQ(r.notes.at(0).substr(0, 2), "1 ");

  // Stacked cells are counted per key of the zone.
  std::tie(m, r) = f.convert("<region> sample=a.wav lokey=60 hikey=62 <region> sample=b.wav lokey=60 hikey=62");
  // One extra region on each of the keys 60, 61 and 62 makes 3.
  EXPECT_EQ(r.notes.at(0).substr(0, 2), "3 ");

  // Saturated positions keep their order.
  std::tie(m, r) = f.convert(
      "<region> sample=a.wav key=60 seq_position=1e12 <region> sample=b.wav key=60 seq_position=5 "
      "<region> sample=c.wav key=60 seq_position=-1e12");
  EXPECT_EQ(rr_files(first_zone(m).layers.at(0), f), (std::vector<std::string>{"c.wav", "b.wav", "a.wav"}));

  std::tie(m, r) = f.convert("<region> sample=a.wav hivel=40 <region> sample=b.wav lovel=90");
  ASSERT_EQ(first_zone(m).layers.size(), 2u);
  // No region covers velocities 41 to 89, so the lower layer is stretched up to the next one and
  // every velocity sounds. Layers begin at 1 because a MIDI note-on with velocity 0 is a note-off.
  EXPECT_EQ(first_zone(m).layers[0].vel, (std::array<uint8_t, 2>{1, 89}));
  EXPECT_EQ(first_zone(m).layers[1].vel, (std::array<uint8_t, 2>{90, 127}));
  EXPECT_EQ(r.articulations.at(0).layers, 2u);

  std::tie(m, r) = f.convert("<region> sample=a.wav lovel=0.9 hivel=1 <region> sample=b.wav lovel=2");
  ASSERT_EQ(first_zone(m).layers.size(), 2u);
  // A lovel of 0.9 ends as 1, and the layer of a single velocity is kept beside the one that
  // starts at 2.
  EXPECT_EQ(first_zone(m).layers[0].vel, (std::array<uint8_t, 2>{1, 1}));
}

// One release time is taken for the whole instrument: the median of the regions' ampeg_release
// values in milliseconds, kept between 5 and 2000.
TEST(SfzConvert, ReleaseTime) {
  Folder f;
  struct Case {
    std::vector<std::string> releases;
    std::optional<double> ms;
  };
  // With an even count the upper of the two middle values wins: 0.2 and 0.5 give 500. 0.001 s is
  // raised to 5 ms and 10 s lowered to 2000. Values that are not numbers are left out, so "nan"
  // beside 0.2 gives 200, and when none remain no release_ms is written.
  const std::vector<Case> cases = {
      {{"0.2", "0.9", "0.5"}, 500}, {{"0.2", "0.5"}, 500}, {{"0.001"}, 5},       {{"10"}, 2000},
      {{"0.3", "0.5", "2"}, 500},   {{}, std::nullopt},     {{"nan", "0.2"}, 200}, {{"x"}, std::nullopt},
  };
  const char* files[] = {"a.wav", "b.wav", "c.wav"};
  for (const auto& c : cases) {
    // The release sample's own time must not count. If it did, the pair 0.2 and 0.5 would become
    // 0.05, 0.2, 0.5 with a median of 200, and the empty list would give 50.
    std::string text = "<region> sample=e.wav trigger=release ampeg_release=0.05\n";
    for (size_t i = 0; i < c.releases.size(); ++i)
      text += fmt::format("<region> sample={} ampeg_release={}\n", files[i], c.releases[i]);
    // Keeps an attack region in the text when the list is empty, so that the case tests a missing
    // release time and not a missing main articulation.
    if (c.releases.empty()) text += "<region> sample=a.wav\n";
    SCOPED_TRACE(text);
    const auto [m, r] = f.convert(text);
    if (c.ms)
      EXPECT_EQ(m.play.at("release_ms"), *c.ms);
    else
      EXPECT_FALSE(m.play.contains("release_ms"));
  }
}

TEST(SfzConvert, FamilyProfileAndStrings) {
  using Strings = std::vector<format::StringDef>;
  struct Case {
    std::string name;
    int lowest, highest;
    std::string family, profile;
    Strings strings;
    int frets;
  };
  // Open strings are MIDI notes from low to high.
  const Strings bass5 = {{"B", 23}, {"E", 28}, {"A", 33}, {"D", 38}, {"G", 43}};
  const Strings guitar6 = {{"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}};
  const Strings guitar7 = {{"B", 35}, {"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}};
  // The lowest note picks the tuning: 26 is below the bass's E 28 and adds the B 23, 36 adds a B
  // 35 to the guitar, and 34 is below even that and falls back to generic. Frets are the highest
  // note minus the top string, held within limits: 88 - 64 = 24 stays, 100 - 64 = 36 becomes 24,
  // and 60 - 43 = 17 and 76 - 64 = 12 become 20 and 21. "Double Bass" and "Bassoon" contain the
  // word but are not taken as a fretted bass.
  const std::vector<Case> cases = {
      {"Upright Bass", 26, 60, "bass", "fretted", bass5, 20},
      {"Double Bass", 26, 60, "", "generic", {}, 0},
      {"Bassoon", 26, 60, "", "generic", {}, 0},
      {"Nylon Guitar", 36, 76, "guitar", "fretted", guitar7, 21},
      {"Nylon Guitar", 40, 88, "guitar", "fretted", guitar6, 24},
      {"Nylon Guitar", 40, 100, "guitar", "fretted", guitar6, 24},
      {"Nylon Guitar", 34, 76, "guitar", "generic", {}, 0},
      {"Grand Piano", 21, 108, "piano", "keys", {}, 0},
      {"Church Organ", 36, 96, "organ", "organ", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.lowest));
    Folder f;
    // The pitch centre is set to the lowest key, so the lowest key and the lowest sample's pitch
    // agree.
    const auto [m, r] = f.convert(
        fmt::format("<region> sample=a.wav lokey={0} hikey={1} pitch_keycenter={0}", c.lowest, c.highest), c.name);
    EXPECT_EQ(m.family, c.family);
    EXPECT_EQ(m.profile, c.profile);
    EXPECT_EQ(r.family, c.family);
    EXPECT_EQ(r.profile, c.profile);
    EXPECT_EQ(m.range, (std::array<uint8_t, 2>{uint8_t(c.lowest), uint8_t(c.highest)}));
    if (c.strings.empty()) {
      EXPECT_FALSE(m.fretted.has_value());
      EXPECT_FALSE(m.play.contains("legato"));
    } else {
      ASSERT_TRUE(m.fretted.has_value());
      EXPECT_EQ(m.fretted->strings, c.strings);
      EXPECT_EQ(m.fretted->frets, c.frets);
      // Instruments on strings switch legato off explicitly, since the device's default is on.
      EXPECT_EQ(m.play.at("legato"), 0.0);
    }
  }
  Folder f;
  // Only the profile falls back here; the family stays "guitar", as the same range shows in the
  // table above.
  const auto [m, r] = f.convert("<region> sample=a.wav lokey=34 hikey=76 pitch_keycenter=34", "Nylon Guitar");
  EXPECT_TRUE(has_note(r, "guitar goes below a standard tuning (lowest sample A#1): plays as generic, not on strings"));
  // The file's stem and folder name count too.
  Folder g("Bass Samples");
  EXPECT_EQ(g.convert("<region> sample=a.wav lokey=30 pitch_keycenter=30", "Thing").first.family, "bass");
  // Folder and file stem disagree here and bass wins. The same stem in a neutral folder below
  // gives piano, so it is the folder name that makes the difference.
  EXPECT_EQ(g.convert("<region> sample=a.wav", "Thing", "rhodes.sfz").first.family, "bass");
  Folder h("Samples");
  EXPECT_EQ(h.convert("<region> sample=a.wav", "Thing", "rhodes.sfz").first.family, "piano");
}

TEST(SfzConvert, ManifestAndReportFields) {
  Folder f;
  // Four regions can be imported; the one without a sample and the *noise generator are skipped
  // for two different reasons.
  const std::string text =
      "<region> sample=a.wav lokey=40 hikey=59 volume=-6 amplitude=50\n"
      "<region> sample=a.wav lokey=60 hikey=80\n"
      "<region> sample=b.wav lokey=60 hikey=80 lovel=64\n"
      "<region> sample=b.wav trigger=release\n"
      "<region> sample=\n"
      "<region> sample=*noise\n";
  const auto [m, r] = f.convert(text, "My Thing");
  EXPECT_EQ(m.format, 1u);
  EXPECT_EQ(m.id, "");
  EXPECT_EQ(m.name, "My Thing");
  EXPECT_EQ(m.tags, (std::vector<std::string>{"sfz"}));
  EXPECT_EQ(m.outputs, (std::vector<std::string>{"main"}));
  const std::string path = f.file("inst.sfz");
  EXPECT_EQ(m.made, (std::map<std::string, std::string>{{"sfz", path}, {"tool", "sfz import"}}));
  EXPECT_FALSE(m.art.has_value());
  // The release region has no key limits and would widen this to the whole keyboard; the range
  // comes from the main articulation alone.
  EXPECT_EQ(m.range, (std::array<uint8_t, 2>{40, 80}));
  format::Manifest again = m;
  // Normalising a converted manifest must change nothing, so the conversion already delivers
  // zones, layers and fields in their normal form.
  again.normalise();
  EXPECT_EQ(again, m);
  // -6 dB and 20 log10(0.5) = -6.0206 dB, to one decimal.
  EXPECT_EQ(first_sample(m).gain_db, -12.0f);
  EXPECT_EQ(first_sample(m).files.at("main"), f.file("a.wav"));

  EXPECT_EQ(r.sfz, path);
  EXPECT_EQ(r.regions, 6u);
  EXPECT_EQ(r.imported_regions, 4u);
  EXPECT_EQ(r.imported_regions + skipped_total(r), r.regions);
  // Distinct files are counted: four imported regions share a.wav and b.wav.
  EXPECT_EQ(r.files, 2u);
  EXPECT_EQ(r.range, m.range);
  ASSERT_EQ(r.articulations.size(), 2u);
  // Two zones, 40 to 59 and 60 to 80. The upper one splits at velocity 64 into two layers, and
  // from there up both a.wav and b.wav sound, which makes two round robins.
  EXPECT_EQ(r.articulations[0], (sfz::ArtReport{"default", "Default", "sustain", std::nullopt, std::nullopt, 2, 2, 2}));
  EXPECT_EQ(r.articulations[1].for_, std::optional<std::string>("default"));

  const std::string json = json::write(r);
  EXPECT_TRUE(json.starts_with("{\"sfz\":")) << json;
  // The fragments span neighbouring keys and so fix their order as well. "kind" followed directly
  // by "zones" shows that an unset keyswitch and "for" are left out rather than written as null.
  for (const char* key : {"\"regions\":6,\"imported_regions\":4,\"skipped\":{", "\"profile\":\"generic\",\"family\":\"\",\"range\":[40,80],\"articulations\":[{\"id\":\"default\",\"name\":\"Default\",\"kind\":\"sustain\",\"zones\":2,",
                          "\"for\":\"default\",\"zones\":", "\"ignored_control\":[],\"skipped_headers\":{},\"notes\":[",
                          "\"missing_files\":[],\"files\":2}"})
    EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
}

}  // namespace
