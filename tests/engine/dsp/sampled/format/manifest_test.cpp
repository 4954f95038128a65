// instrument.json as an instrument folder holds it: the defaults and repairs, the reader's
// refusals with their exact texts, the accepted shapes, the clean-up, the problem texts, the
// writer's exact form and its failure and race behaviour, and the library folder rule.
#include "engine/dsp/sampled/format/manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp/sampled/format/instruments_root.h"
#include "engine/dsp/sampled/format/selections.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

namespace format = dsp::sampled::format;
namespace fs = std::filesystem;
using format::Manifest;

// Writes `text` byte for byte as the folder's instrument.json, making missing parent folders, and
// answers the folder so that a call can be nested inside `Manifest::read`. The unnamed stream
// closes at the end of its statement, so the file is complete before anyone reads it.
fs::path instrument(const fs::path& folder, const std::string& text) {
  fs::create_directories(folder);
  std::ofstream(folder / "instrument.json", std::ios::binary) << text;
  return folder;
}

// Reports a refusal without ending the test, because a fatal gtest assertion cannot be used in a
// function that returns a value. The caller then goes on with a default manifest.
Manifest parse_ok(const std::string& text) {
  auto r = Manifest::parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? *r : Manifest{};
}

// The four builders below paste JSON together without escaping, so quotes and backslashes in their
// arguments must already be escaped. `layer(1, 63)` gives
// {"vel":[1,63],"rr":[{"files":{"main":"a.wav"}}]}.
std::string layer(int lo, int hi, const std::string& file = "a.wav") {
  return "{\"vel\":[" + std::to_string(lo) + "," + std::to_string(hi) + "],\"rr\":[{\"files\":{\"main\":\"" + file +
         "\"}}]}";
}
// `layers` is a comma-joined list without its brackets. `extra` lands directly after the root
// number, so it has to begin with a comma, as in ,"keys":[62,64].
std::string zone(int root, const std::string& layers, const std::string& extra = "") {
  return "{\"root\":" + std::to_string(root) + extra + ",\"layers\":[" + layers + "]}";
}
// `extra` again starts with its own comma and stands before the zones. An empty `zones` gives an
// empty array, not a missing field.
std::string art(const std::string& id, const std::string& kind, const std::string& zones, const std::string& extra = "") {
  return "{\"id\":\"" + id + "\",\"kind\":\"" + kind + "\"" + extra + ",\"zones\":[" + zones + "]}";
}
// Here `extra` adds fields to the root object, after the articulations.
std::string with_arts(const std::string& arts, const std::string& extra = "") {
  return "{\"articulations\":[" + arts + "]" + extra + "}";
}

// Parsing alone knows no folder, so id and name stay empty. Reading from disk fills a missing id
// from the folder's name, and a missing name from the id.
TEST(InstrumentManifest, EmptyObjectGivesTheDefaultsAndTheFolderName) {
  const Manifest m = parse_ok("{}");
  EXPECT_EQ(m.format, 1u);
  EXPECT_EQ(m.id, "");
  EXPECT_EQ(m.name, "");
  EXPECT_EQ(m.profile, "generic");
  EXPECT_TRUE(m.tags.empty());
  EXPECT_EQ(m.outputs, std::vector<std::string>{"main"});
  EXPECT_EQ(m.range, (std::array<uint8_t, 2>{0, 127}));
  EXPECT_EQ(m.level_db, 0.0f);
  EXPECT_FALSE(m.fretted);
  EXPECT_TRUE(m.articulations.empty());
  EXPECT_TRUE(m.play.empty());
  EXPECT_TRUE(m.made.empty());
  EXPECT_FALSE(m.art);
  EXPECT_EQ(format::generic(), "generic");
  EXPECT_EQ(format::switch_(), "switch");
  EXPECT_EQ(format::main_out(), std::vector<std::string>{"main"});

  fixtures::TempDir dir;
  // An explicit empty list of outputs also ends up as the single output "main".
  auto r = Manifest::read(instrument(dir / "grand-piano", "{\"outputs\":[]}"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->id, "grand-piano");
  EXPECT_EQ(r->name, "grand-piano");
  EXPECT_EQ(r->outputs, std::vector<std::string>{"main"});
  // The folder is called "other", which shows that the missing name follows the id given in the
  // file and not the folder.
  auto named = Manifest::read(instrument(dir / "other", "{\"id\":\"harp\"}"));
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named->name, "harp");
}

// Each case pairs a document with the message expected before the position. The later checks pin
// exact positions and the texts that `read` puts around a parse error.
TEST(InstrumentManifest, ReaderRefusalsNameTheFaultAndItsPlace) {
  // Left without its closing brace so that a case can append more fields and then close the object
  // itself.
  const std::string sus = "{\"id\":\"sus\",\"kind\":\"sustain\"";
  // With the root object around them these arrays make 129 levels, which is refused even under a
  // key the reader does not know. `AcceptedShapes` takes 102 levels, so the limit lies between the
  // two.
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  // Far deeper than the limit: the reader has to stop by counting levels, since one that recursed
  // all the way down could run out of stack before it reported anything.
  const std::string deepest = std::string(100000, '[') + std::string(100000, ']');
  const std::pair<std::string, std::string> cases[] = {
      {with_arts("{\"id\":\"sus\"}"), "missing field `kind`"},
      {with_arts("{\"name\":\"x\"}"), "missing field `id`"},
      {with_arts(sus + ",\"mode\":null}"), "invalid type: null, expected a string"},
      {with_arts(sus + ",\"name\":\"a\",\"name\":\"b\"}"), "duplicate field `name`"},
      {with_arts(sus + ",\"zones\":[" + zone(60, layer(1, 127), ",\"keys\":[60]") + "]}"),
       "invalid length 1, expected an array of length 2"},
      {with_arts(sus + ",\"zones\":[" + zone(60, layer(1, 127), ",\"keys\":[60,64,67]") + "]}"), "trailing characters"},
      {"{\"fretted\":{}}", "missing field `strings`"},
      {with_arts(sus + ",\"zones\":[{\"root\":60}]}"), "missing field `layers`"},
      {"{\"fretted\":{\"strings\":[],\"frets\":24.0}}", "invalid type: floating point `24.0`, expected u8"},
      {"{\"fretted\":{\"strings\":[],\"frets\":300}}", "invalid value: integer `300`, expected u8"},
      {with_arts("[\"sus\"]"), "invalid length 2, expected struct Articulation with 9 elements"},
      {with_arts("7"), "invalid type: integer `7`, expected struct Articulation"},
      {"{} {}", "trailing characters"},
      {"{\"tags\":[\"a\",]}", "trailing comma"},
      {"{\"unknown\":" + deep + "}", "recursion limit exceeded"},
      {"{\"unknown\":" + deepest + "}", "recursion limit exceeded"},
      {"\xEF\xBB\xBF{}", ""},
  };
  for (const auto& [text, want] : cases) {
    auto r = Manifest::parse(text);
    ASSERT_FALSE(r.ok()) << want;
    // Joining " at line " to the wanted text also pins where the message ends, so a longer message
    // with the same beginning fails. The byte order mark case has an empty text and only has its
    // position checked, here and below.
    EXPECT_TRUE(r.error().starts_with(want + (want.empty() ? "" : " at line "))) << r.error();
    EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
  }
  EXPECT_TRUE(Manifest::parse("\xEF\xBB\xBF{}").error().ends_with(" at line 1 column 1"));
  // Lines and columns count from 1, and the position is that of the number's last character: in
  // the second line, two spaces, eight characters of quoted key, a colon and a space put the minus
  // in column 13 and the digit in column 14.
  EXPECT_EQ(Manifest::parse("{\n  \"format\": -1\n}").error(), "invalid value: integer `-1`, expected u32 at line 2 column 14");
  // White space after the root is fine, and only the four JSON white space characters count.
  EXPECT_TRUE(Manifest::parse("{} \t\r\n").ok());
  // A form feed counts as white space for C's `isspace` but not for JSON, so it is trailing text
  // here.
  EXPECT_FALSE(Manifest::parse("{}\f").ok());

  fixtures::TempDir dir;
  const fs::path bad = instrument(dir / "bad", with_arts("{\"id\":\"sus\"}"));
  const std::string path = (bad / "instrument.json").string();
  // `read` puts the path in front and keeps the parser's message whole, position included.
  EXPECT_EQ(Manifest::read(bad).error(),
            path + " is not a valid instrument: " + Manifest::parse(with_arts("{\"id\":\"sus\"}")).error());
  EXPECT_EQ(Manifest::read(dir / "none").error(),
            "cannot read " + (dir / "none" / "instrument.json").string() + ": No such file or directory");
  const fs::path big = instrument(dir / "big", "{}");
  // Growing the two-byte file fills it with zero bytes, one byte past the limit. The error must
  // speak of the size, not of the zeros that a parse would run into.
  fs::resize_file(big / "instrument.json", format::kMaxManifestBytes + 1);
  EXPECT_EQ(Manifest::read(big).error(),
            "cannot read " + (big / "instrument.json").string() + ": the file is larger than 16 MiB");
}

// Shapes the reader takes besides the plain one: structs written as arrays in field order, null
// for an absent option, unknown keys with nested values, and repeated keys inside maps.
TEST(InstrumentManifest, AcceptedShapes) {
  const std::string nested = std::string(100, '[') + std::string(100, ']');
  // The first zone's layer is an array holding `vel` and then `rr`, and its position [3, 5] is
  // string 3, fret 5. In the second zone one sample is an array with nothing but its files. Keys
  // are case sensitive, so "Name" is skipped as unknown. A whole number is accepted for the float
  // `level_db`, whereas 24.0 is refused for the integer `frets` above.
  const Manifest m = parse_ok(with_arts(
      art("sus", "sustain",
          zone(60, "[[1, 127], []]", ",\"keys\":null,\"position\":[3, 5]") + "," +
              zone(62, "{\"vel\":[1,127],\"rr\":[[{\"main\":\"a.wav\"}],{\"files\":{\"m\":\"x\",\"m\":\"y\"}}]}")),
      ",\"level_db\":3,\"Name\":\"skipped\",\"odd\":{\"x\":" + nested + "},\"play\":{\"a\":1,\"a\":2},"
      "\"made\":{\"k\":\"1\",\"k\":\"2\"}"));
  ASSERT_EQ(m.articulations.size(), 1u);
  const auto& a = m.articulations[0];
  EXPECT_EQ(a.mode, "switch");
  ASSERT_EQ(a.zones.size(), 2u);
  EXPECT_FALSE(a.zones[0].keys);
  ASSERT_TRUE(a.zones[0].position);
  EXPECT_EQ(a.zones[0].position->string, 3);
  EXPECT_EQ(a.zones[0].position->fret, 5);
  ASSERT_EQ(a.zones[0].layers.size(), 1u);
  EXPECT_EQ(a.zones[0].layers[0].vel, (std::array<uint8_t, 2>{1, 127}));
  // Parsing keeps a layer without samples; it goes only when the manifest is read from a folder,
  // as the clean-up test shows.
  EXPECT_TRUE(a.zones[0].layers[0].rr.empty());
  const auto& rr = a.zones[1].layers[0].rr;
  ASSERT_EQ(rr.size(), 2u);
  EXPECT_EQ(rr[0].files, (std::map<std::string, std::string>{{"main", "a.wav"}}));
  // Fields that the short array leaves out take their defaults.
  EXPECT_EQ(rr[0].gain_db, 0.0f);
  EXPECT_EQ(rr[0].tune_cents, 0.0f);
  EXPECT_FALSE(rr[0].loop_frames);
  // In a map the last of two equal keys wins. A repeated field of a struct is an error instead, as
  // the `name` case among the refusals shows.
  EXPECT_EQ(rr[1].files.at("m"), "y");
  EXPECT_EQ(m.level_db, 3.0f);
  EXPECT_EQ(m.name, "");
  EXPECT_EQ(m.play.at("a"), 2.0);
  EXPECT_EQ(m.made.at("k"), "2");

  // Only `strings` is required in the fretted block; `frets` falls back to 24.
  const Manifest f = parse_ok("{\"fretted\":{\"strings\":[]}}");
  ASSERT_TRUE(f.fretted);
  EXPECT_TRUE(f.fretted->strings.empty());
  EXPECT_EQ(f.fretted->frets, 24);
}

TEST(InstrumentManifest, CleanUpOrdersLayersAndZones) {
  auto arts = [](const std::string& zones) { return parse_ok(with_arts(art("sus", "sustain", zones))); };
  // The first zone has its layers out of order. In the second both layers start at 64, and the
  // wider one comes first, so a sort that also looked at the upper end would swap them.
  Manifest m = arts(zone(60, layer(100, 127) + "," + layer(1, 63) + "," + layer(64, 99)) + "," +
                    zone(60, layer(64, 127, "first.wav") + "," + layer(64, 70, "second.wav")));
  m.normalise();
  // Both zones have root 60 and no position, so they tie in the zone order and keep their places.
  // The indices 0 and 1 still mean the zones as written.
  const auto& z0 = m.articulations[0].zones[0].layers;
  ASSERT_EQ(z0.size(), 3u);
  EXPECT_EQ(z0[0].vel[0], 1);
  EXPECT_EQ(z0[1].vel[0], 64);
  EXPECT_EQ(z0[2].vel[0], 100);
  const auto& z1 = m.articulations[0].zones[1].layers;
  EXPECT_EQ(z1[0].rr[0].files.at("main"), "first.wav");
  EXPECT_EQ(z1[1].rr[0].files.at("main"), "second.wav");

  // Zones sort by root, then by string, with a zone without a position ahead of those that have
  // one. The fret does not count: s2f5 stays before s2f0 as written, and so do the two zones of
  // root 60, a and c.
  Manifest roots = arts(zone(60, layer(1, 127, "a")) + "," + zone(48, layer(1, 127, "b")) + "," + zone(60, layer(1, 127, "c")) +
                        "," + zone(50, layer(1, 127, "s3"), ",\"position\":[3,0]") + "," +
                        zone(50, layer(1, 127, "s2f5"), ",\"position\":[2,5]") + "," +
                        zone(50, layer(1, 127, "s1"), ",\"position\":[1,0]") + "," +
                        zone(50, layer(1, 127, "s2f0"), ",\"position\":[2,0]") + "," + zone(50, layer(1, 127, "none")));
  roots.normalise();
  std::vector<std::string> order;
  for (const auto& z : roots.articulations[0].zones) order.push_back(z.layers[0].rr[0].files.at("main"));
  EXPECT_EQ(order, (std::vector<std::string>{"b", "none", "s1", "s2f5", "s2f0", "s3", "a", "c"}));
  // Cleaning up a second time must change nothing.
  Manifest twice = roots;
  twice.normalise();
  EXPECT_EQ(twice, roots);

  fixtures::TempDir dir;
  // Reading drops the layer without samples and then the zone left without layers. The emptied
  // articulation stays, so "rel" is still at index 1.
  auto gone = Manifest::read(
      instrument(dir / "g", with_arts(art("sus", "sustain", zone(60, "{\"vel\":[1,127],\"rr\":[]}")) + "," +
                                      art("rel", "release", ""))));
  ASSERT_TRUE(gone) << gone.error();
  ASSERT_EQ(gone->articulations.size(), 2u);
  EXPECT_TRUE(gone->articulations[0].zones.empty());
  EXPECT_EQ(gone->articulations[1].id, "rel");
}

TEST(InstrumentManifest, ProblemsHaveTheirExactTexts) {
  // Cleans up before checking, so the texts describe the ordered layers and zones. Without a
  // folder no sample files are looked up.
  auto problems = [](const std::string& text, const std::optional<fs::path>& folder = std::nullopt) {
    Manifest m = parse_ok(text);
    m.normalise();
    return m.problems(folder);
  };
  using Texts = std::vector<std::string>;
  // Positions count strings from 0: string 1 is the A string, open at note 40. Fret 5 gives 45,
  // which matches a zone of root 45, while fret 4 gives 44 and is reported.
  const std::string fret = ",\"profile\":\"fretted\",\"fretted\":{\"strings\":[{\"name\":\"E\",\"open\":35},"
                           "{\"name\":\"A\",\"open\":40}]}";
  // The zone with keys 62..64 also has layers that stop at 100, yet only its key range is
  // reported. Release and noise zones need not cover all velocities, an articulation may name
  // itself in `for`, and a profile name is quoted with its special characters escaped.
  const std::pair<std::string, Texts> cases[] = {
      {with_arts(art("sus", "sustain", zone(60, layer(1, 40) + "," + layer(41, 127)))), {}},
      {with_arts(art("sus", "sustain", zone(60, layer(1, 40) + "," + layer(42, 127)))),
       {"sus zone 60: velocity layers must cover 1..127 without gaps"}},
      {with_arts(art("sus", "sustain", zone(60, layer(1, 40) + "," + layer(41, 100)))),
       {"sus zone 60: velocity layers stop at 100"}},
      {with_arts(art("sus", "sustain", zone(60, layer(1, 100), ",\"keys\":[62,64]"))),
       {"sus zone 60: keys 62..64 do not contain the root"}},
      {with_arts(art("sus", "sustain", zone(45, layer(1, 127), ",\"position\":[1,5]")), fret), {}},
      {with_arts(art("sus", "sustain", zone(45, layer(1, 127), ",\"position\":[1,4]")), fret),
       {"sus zone 45: string 1 fret 4 is note 44"}},
      {with_arts(art("sus", "sustain", zone(45, layer(1, 127), ",\"position\":[7,4]")), fret),
       {"sus zone 45: string 7 does not exist"}},
      {"{\"profile\":\"banjo\"}", {"unknown profile \"banjo\" (plays as generic)"}},
      {"{\"profile\":\"a\\\"b\\\\c\\nd\"}", {"unknown profile \"a\\\"b\\\\c\\nd\" (plays as generic)"}},
      {with_arts(art("sus", "pluck", "")), {"sus: unknown kind \"pluck\""}},
      {with_arts(art("sus", "sustain", "") + "," + art("rel", "release", "", ",\"for\":\"sus2\"")),
       {"rel: `for` names missing articulation sus2"}},
      {with_arts(art("sus", "sustain", "", ",\"for\":\"sus\"")), {}},
      {"{\"profile\":\"fretted\"}", {"fretted profile without strings"}},
      {"{\"profile\":\"fretted\",\"fretted\":{\"strings\":[]}}", {"fretted profile without strings"}},
      {with_arts(art("rel", "release", zone(60, layer(1, 40))) + "," + art("n", "noise", zone(60, layer(5, 9)))), {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(problems(text), want) << text;

  fixtures::TempDir dir;
  // One byte is enough, as the check asks whether the sample exists and not whether it is audio.
  std::ofstream(dir / "c3.wav") << "x";
  const std::string files = with_arts(
      art("sus", "sustain", zone(60, layer(1, 127, "c3.wav") + "," + layer(1, 127, "c4.wav"))) + "," +
      art("rel", "release", zone(60, layer(1, 50, (dir / "abs.wav").string()))));
  // Two layers that both span 1..127 overlap, and that gets the same text as a gap. The zone's
  // problem comes before the missing samples, and an absolute sample path is reported unchanged.
  EXPECT_EQ(problems(files, dir.path),
            (Texts{"sus zone 60: velocity layers must cover 1..127 without gaps", "missing sample c4.wav",
                   "missing sample " + (dir / "abs.wav").string()}));
  EXPECT_EQ(problems(files), Texts{"sus zone 60: velocity layers must cover 1..127 without gaps"});
}

// A small complete instrument for the writer tests. Its id and name are set, so reading it back
// from a folder of another name, such as "shared", fills in nothing and the manifests can be
// compared whole.
Manifest harp() {
  Manifest m;
  m.id = "harp";
  m.name = "Harp";
  m.range = {48, 72};
  format::Articulation a;
  a.id = "sustain";
  a.name = "Sustain";
  a.kind = "sustain";
  format::Zone z;
  z.root = 60;
  format::Sample s;
  s.files = {{"main", "c4.wav"}};
  z.layers.push_back(format::Layer{{1, 127}, {s}});
  a.zones.push_back(z);
  m.articulations.push_back(a);
  return m;
}

// Pins the written text to the character, then checks that fields at their defaults are left out
// and that a manifest with the optional fields set survives the round trip.
TEST(InstrumentManifest, WriterGivesTheCanonicalTextAndReadsBack) {
  fixtures::TempDir dir;
  const fs::path folder = dir / "lib" / "harp";
  // Neither "lib" nor "harp" exists yet, so `write` has to make both. It answers nothing on
  // success and an error text otherwise.
  ASSERT_EQ(harp().write(folder), std::nullopt);
  std::ifstream in(folder / "instrument.json", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.size(), 736u) << text;
  // The text has 47 lines, and the last one ends without a newline.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 46);
  EXPECT_NE(text.back(), '\n');
  // SHA-256 28c07557407592eaa57b0b548ac84111a0421e298e2af5a2a034dc0fd2a5739d
  EXPECT_EQ(text, R"({
  "format": 1,
  "id": "harp",
  "name": "Harp",
  "profile": "generic",
  "family": "",
  "tags": [],
  "about": "",
  "license": "",
  "credit": "",
  "source": "",
  "outputs": [
    "main"
  ],
  "range": [
    48,
    72
  ],
  "articulations": [
    {
      "id": "sustain",
      "name": "Sustain",
      "kind": "sustain",
      "mode": "switch",
      "zones": [
        {
          "root": 60,
          "layers": [
            {
              "vel": [
                1,
                127
              ],
              "rr": [
                {
                  "files": {
                    "main": "c4.wav"
                  }
                }
              ]
            }
          ]
        }
      ]
    }
  ]
})");

  Manifest full = harp();
  // The art block is present but holds nothing, so the file must come out the same as without it.
  full.art = format::Art{};
  full.art->palette = {};
  full.level_db = 0.0f;
  ASSERT_EQ(full.write(folder), std::nullopt);
  std::ifstream again(folder / "instrument.json", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, text);  // "level_db", "play", "made" and the empty "art" are left out
  auto back = Manifest::read(folder);
  ASSERT_TRUE(back) << back.error();
  EXPECT_FALSE(back->art);
  // An empty art block is not written and so reads back as absent. It has to be cleared here too,
  // because an optional holding an empty value does not equal one holding none.
  full.art.reset();
  EXPECT_EQ(*back, full);

  Manifest rich = harp();
  rich.level_db = -3.5f;
  rich.play = {{"attack", 0.25}};
  rich.made = {{"mics", "two"}};
  rich.art = format::Art{.hero = "hero.png", .palette = {"#102030"}};
  rich.fretted = format::Fretted{{{"E", 40}}, 19};
  // No articulation is called "x", and fret 20 below lies beyond the 19 frets. Reading still
  // succeeds, since such contradictions are for `problems` to report and not for the reader to
  // refuse.
  rich.articulations[0].for_ = "x";
  rich.articulations[0].zones[0].position = format::Position{0, 20};
  // The loop end is above 4294967295, so it survives only if frame numbers keep more than 32 bits
  // on the way out and back.
  rich.articulations[0].zones[0].layers[0].rr[0].loop_frames = std::array<uint64_t, 2>{10, 20000000000ull};
  ASSERT_EQ(rich.write(folder), std::nullopt);
  auto rich_back = Manifest::read(folder);
  ASSERT_TRUE(rich_back) << rich_back.error();
  EXPECT_EQ(*rich_back, rich);
}

TEST(InstrumentManifest, FailedWritesLeaveTheEarlierFileAndRacingWritesStayWhole) {
  fixtures::TempDir dir;
  // The target is a folder: the rename fails with the system's text, and nothing is left behind.
  const fs::path folder = dir / "blocked";
  // A folder in the target's place makes the final rename fail after the new text has been
  // prepared. The file inside it shows that the failed write removes nothing.
  fs::create_directories(folder / "instrument.json");
  std::ofstream(folder / "instrument.json" / "keep") << "kept";
  const auto failed = harp().write(folder);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, "Is a directory");
  // Only the blocking folder may be left; a second entry would be a leftover temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(folder / "instrument.json" / "keep"));

  // A file where the folder should be: the folder cannot be made, the file stays.
  std::ofstream(dir / "plain") << "x";
  // The result converts to true when it holds an error. The text itself is not pinned here.
  EXPECT_TRUE(harp().write(dir / "plain" / "sub"));

  // Two writers of one folder: the file ends as one of them, whole.
  const fs::path shared = dir / "shared";
  // The two manifests differ in name and, through the 40 tags, clearly in length, so a mixture of
  // both or a short text over the rest of a long one would equal neither.
  Manifest a = harp(), b = harp();
  a.name = "A";
  b.name = "B";
  for (int i = 0; i < 40; ++i) b.tags.push_back("tag" + std::to_string(i));
  // Repeated because a single round could pass by lucky timing. In the first round the two writers
  // also race to create the folder.
  for (int round = 0; round < 20; ++round) {
    std::thread ta([&] { EXPECT_EQ(a.write(shared), std::nullopt); });
    std::thread tb([&] { EXPECT_EQ(b.write(shared), std::nullopt); });
    ta.join();
    tb.join();
    // Read only after both threads have ended. Either may win, but the file has to parse and equal
    // one manifest completely.
    auto r = Manifest::read(shared);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r == a || *r == b);
  }
  // After 40 writes only instrument.json remains, so each writer has cleared away its own
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

// An explicit folder wins, then the Music folder under home, then the temporary folder, where no
// "Music" level is added. An empty setting counts as none, both as an argument and in the
// environment.
TEST(InstrumentManifest, LibraryFolderRule) {
  const fs::path home = "/home/u", temp = "/tmp/t";
  EXPECT_EQ(format::instruments_root(std::string("/lib/inst"), home, temp), fs::path("/lib/inst"));
  EXPECT_EQ(format::instruments_root(std::string(""), home, temp), fs::path("/home/u/Music/Kestrune/Instruments"));
  EXPECT_EQ(format::instruments_root(std::nullopt, home, temp), fs::path("/home/u/Music/Kestrune/Instruments"));
  EXPECT_EQ(format::instruments_root(std::nullopt, std::nullopt, temp), fs::path("/tmp/t/Kestrune/Instruments"));

  // The form without arguments takes the same choices from the environment variables.
  EnvGuard env;
  env.set("KESTRUNE_INSTRUMENTS_DIR", "/some/where");
  EXPECT_EQ(format::instruments_root(), fs::path("/some/where"));
  env.set("KESTRUNE_INSTRUMENTS_DIR", "");
  env.set("HOME", "/home/someone");
  EXPECT_EQ(format::instruments_root(), fs::path("/home/someone/Music/Kestrune/Instruments"));
}

TEST(InstrumentManifest, SelectionsOverTheArticulations) {
  // One articulation for each treatment: a switching one with a separate display name, a stacked
  // one, and a release. The release's files are written with "b" before "a" to show the order in
  // which samples are listed.
  const Manifest m = parse_ok(with_arts(
      art("Sus-Long", "sustain", zone(60, layer(1, 127, "s.wav")), ",\"name\":\"Sustain Long\"") + "," +
      art("stac", "oneshot", zone(62, layer(1, 127, "t.wav")), ",\"mode\":\"stack\"") + "," +
      art("rel", "release", zone(64, "{\"vel\":[1,127],\"rr\":[{\"files\":{\"b\":\"r2.wav\",\"a\":\"r1.wav\"}}]}"))));
  const auto& arts = m.articulations;
  // Folding drops hyphens and spaces and lowers case, for letters outside ASCII as well.
  EXPECT_EQ(format::fold("Sus-Long 2 ÄÖ"), "suslong2äö");
  EXPECT_EQ(format::articulation_ids(arts), (std::vector<std::string>{"Sus-Long", "stac", "rel"}));
  EXPECT_EQ(format::selectable_articulations(arts).size(), 2u);
  // The stacked articulation can be selected but is not listed, and the release is neither.
  EXPECT_EQ(format::listed_articulations(arts), std::vector<std::string>{"Sus-Long"});
  EXPECT_EQ(format::selectable_zones(arts).size(), 2u);
  // Samples of all three articulations appear, the release included. Within one sample the files
  // follow the sorted keys of the map, so a's r1.wav precedes b's r2.wav.
  EXPECT_EQ(format::sample_files(arts), (std::vector<std::string>{"s.wav", "t.wav", "r1.wav", "r2.wav"}));
  auto ids = [&](std::string_view q) {
    std::vector<std::string> out;
    for (const auto& a : format::loose_matches(arts, q)) out.push_back(a.id);
    return out;
  };
  // Matching is by folded text and works in both directions: "long" is part of the id "suslong",
  // "sustainlong" equals the folded name, and "stacshort" itself contains the id "stac".
  EXPECT_EQ(ids("long"), std::vector<std::string>{"Sus-Long"});
  EXPECT_EQ(ids("sustainlong"), std::vector<std::string>{"Sus-Long"});
  EXPECT_EQ(ids("stacshort"), std::vector<std::string>{"stac"});
  // An empty query is part of any text and would match everything, so it is made to match nothing.
  // A release is not found even by its exact id.
  EXPECT_TRUE(ids("").empty());
  EXPECT_TRUE(ids("rel").empty());
}

}  // namespace
