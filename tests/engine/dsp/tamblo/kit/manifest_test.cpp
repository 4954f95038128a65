// kit.json as a drum kit folder holds it: reading with its repairs and clean-up, the refusals and
// their exact texts, the map and unknown-key rules, the 16 MiB limit, the pretty form user kit
// saving writes, and the sample assignment record.
#include "engine/dsp/tamblo/kit/manifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dsp/tamblo/kit/assign.h"
#include "engine/json/writer.h"
#include "tests/engine/assets/fixtures.h"

namespace {

namespace kit = dsp::tamblo::kit;
namespace fs = std::filesystem;

// A kit folder `name` under the test's folder whose kit.json holds `text`.
fs::path kit_folder(const fixtures::TempDir& dir, const std::string& name, const std::string& text) {
  // The same folder name can be used again: the stream truncates an existing kit.json, so the
  // loops below write one case over the last. Binary mode keeps the bytes as given, which the
  // column numbers and the invalid UTF-8 case depend on. The unnamed stream closes at the end of
  // its statement, so the text is on disk before the folder is returned.
  const fs::path folder = dir / name;
  fs::create_directories(folder);
  std::ofstream(folder / "kit.json", std::ios::binary) << text;
  return folder;
}

// A failed read is reported through EXPECT and then answered with a default manifest, because
// gtest's ASSERT macros cannot return from a function that has a value to return. The caller
// therefore runs on and may report follow-up failures. The folder name matters when the text has
// no id, since the reader then takes the id from it.
kit::Manifest read_ok(const fixtures::TempDir& dir, const std::string& text, const std::string& name = "k") {
  auto r = kit::Manifest::read(kit_folder(dir, name, text));
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? *r : kit::Manifest{};
}

// layer(1, 63) gives {"vel":[1,63],"rr":[{"files":{"main":"a.wav"}}]}. The one rr entry is needed:
// the clean-up drops a layer whose rr list is empty, so without it the range tests would see no
// layers.
std::string layer(int lo, int hi, const std::string& file = "a.wav") {
  return "{\"vel\":[" + std::to_string(lo) + "," + std::to_string(hi) + "],\"rr\":[{\"files\":{\"main\":\"" + file +
         "\"}}]}";
}

using Vel = std::array<uint8_t, 2>;

TEST(KitManifest, ReadsAndRepairsAFolder) {
  fixtures::TempDir dir;
  {
    // An empty object is a complete kit. The missing id comes from the folder name and the missing
    // name from the id, so both read "boom-room" here, while the "own" cases further down show the
    // name following a given id and not the folder.
    const kit::Manifest m = read_ok(dir, "{}", "boom-room");
    EXPECT_EQ(m.format, 1u);
    EXPECT_EQ(m.id, "boom-room");
    EXPECT_EQ(m.name, "boom-room");
    EXPECT_EQ(m.mics, std::vector<std::string>{"main"});
    EXPECT_TRUE(m.pads.empty());
    EXPECT_TRUE(m.mixes.empty());
    EXPECT_EQ(m.level_db, 0.0f);
  }
  // An empty microphone list is repaired in the same way as a missing one, so a manifest that was
  // read has at least one entry in mics.
  EXPECT_EQ(read_ok(dir, R"({"id":"own","mics":[]})").mics, std::vector<std::string>{"main"});
  EXPECT_EQ(read_ok(dir, R"({"id":"own"})").name, "own");
  EXPECT_EQ(read_ok(dir, R"({"id":"own","name":"Shown"})").name, "Shown");
  {
    // Ten microphones go in and the first eight stay in file order; the surplus is cut off without
    // an error.
    const kit::Manifest m = read_ok(dir, R"({"mics":["1","2","3","4","5","6","7","8","9","10"]})");
    EXPECT_EQ(m.mics, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  }
  // Values the clean-up leaves alone come back as read.
  const kit::Manifest m = read_ok(dir, R"({"format":7,"category":"acoustic","tags":["dry","live"],"level_db":-2.5,
    "mix":{"room":{"level_db":-3,"pan":0.25}},"mixes":[{"name":"Rock","pads":{"group:toms":{"tune":1}},"bus":{"comp":0.5}}],
    "pads":[{"note":36,"name":"Kick","group":"kick","choke":-3,"settings":{"decay":0.7},"layers":[)" +
                                              layer(1, 127) + "]}]}");
  // The format number is stored and not compared with a known one, so 7 does not make the read
  // fail.
  EXPECT_EQ(m.format, 7u);
  EXPECT_EQ(m.tags, (std::vector<std::string>{"dry", "live"}));
  EXPECT_EQ(m.level_db, -2.5f);
  EXPECT_EQ(m.mix.at("room").at("pan"), 0.25);
  ASSERT_EQ(m.mixes.size(), 1u);
  EXPECT_EQ(m.mixes[0].pads.at("group:toms").at("tune"), 1.0);
  EXPECT_EQ(m.mixes[0].bus.at("comp"), 0.5);
  ASSERT_EQ(m.pads.size(), 1u);
  // choke is a signed optional: a negative number is a value of its own and must not be confused
  // with an absent one.
  EXPECT_EQ(m.pads[0].choke, std::optional<int64_t>(-3));
  EXPECT_EQ(m.pads[0].settings.at("decay"), 0.7);
  EXPECT_EQ(m.pads[0].layers[0].rr[0].files.at("main"), "a.wav");
  // pad() looks a pad up by note and gives null when the kit has none on it, so callers have to
  // check before they use the result.
  ASSERT_NE(m.pad(36), nullptr);
  EXPECT_EQ(m.pad(36)->name, "Kick");
  EXPECT_EQ(m.pad(38), nullptr);
}

TEST(KitManifest, TheCleanUpOrdersPadsAndLayers) {
  fixtures::TempDir dir;
  // notes, names and layers run in parallel: entry i of each describes the pad at index i after
  // the clean-up, not its place in the JSON.
  const struct {
    const char* name;
    std::string pads;
    std::vector<int> notes;                  // the pads that stay, in order
    std::vector<std::string> names;          // their names
    // Bounds are clamped to 1..127, swapped if reversed, then sorted by the low one. In the
    // "clamped and swapped" case 0..200 becomes 1..127, 90..20 becomes 20..90 and 0..0 becomes
    // 1..1. The result is 1..127, 1..1, 20..90, the two with low bound 1 staying in file order.
    std::vector<std::vector<Vel>> layers;    // each pad's layer ranges
  } cases[] = {
      {"two pads on 38", R"([{"note":38,"name":"first"},{"note":38,"name":"second","layers":[)" + layer(1, 127) + "]}]",
       {38}, {"first"}, {{}}},
      {"42, 36, 38", R"([{"note":42,"name":"h"},{"note":36,"name":"k"},{"note":38,"name":"s"}])", {36, 38, 42},
       {"k", "s", "h"}, {{}, {}, {}}},
      {"note 200", R"([{"note":200,"name":"gone"},{"note":127,"name":"top"}])", {127}, {"top"}, {{}}},
      {"clamped and swapped", R"([{"note":40,"name":"v","layers":[)" + layer(0, 200) + "," + layer(90, 20) + "," +
                                  layer(0, 0) + "]}]",
       {40}, {"v"}, {{{1, 127}, {1, 1}, {20, 90}}}},
      {"a layer without rr", R"([{"note":41,"name":"e","layers":[{"vel":[1,127],"rr":[]}]}])", {41}, {"e"}, {{}}},
      {"sorted by low bound", R"([{"note":42,"name":"s","layers":[)" + layer(64, 127) + "," + layer(1, 63) + "]}]",
       {42}, {"s"}, {{{1, 63}, {64, 127}}}},
      {"unnamed", R"([{"note":36},{"note":37,"name":""}])", {36, 37}, {"Pad 36", "Pad 37"}, {{}, {}}},
  };
  // When two pads share a note the first in the file wins outright: in the case on 38 the second
  // pad's layer is not merged into the first. A note above 127 that still fits a byte drops its
  // pad quietly, whereas 300 fails the whole read in the refusal test below.
  for (const auto& c : cases) {
    const kit::Manifest m = read_ok(dir, R"({"pads":)" + c.pads + "}");
    // This has to stop the test on a mismatch, because the loop uses m.pads' size to index the
    // expected lists.
    ASSERT_EQ(m.pads.size(), c.notes.size()) << c.name;
    for (size_t i = 0; i < m.pads.size(); ++i) {
      EXPECT_EQ(m.pads[i].note, c.notes[i]) << c.name;
      EXPECT_EQ(m.pads[i].name, c.names[i]) << c.name;
      std::vector<Vel> got;
      for (const auto& l : m.pads[i].layers) got.push_back(l.vel);
      EXPECT_EQ(got, c.layers[i]) << c.name;
    }
  }
  // Layers with equal low bounds keep their file order.
  const kit::Manifest m =
      read_ok(dir, R"({"pads":[{"note":36,"layers":[)" + layer(1, 127, "b.wav") + "," + layer(1, 50, "a.wav") + "]}]}");
  // The two ranges are 1..127 and 1..50. A sort that also compared the high bound or the file name
  // would put a.wav first, so b.wav in front shows a stable sort on the low bound alone.
  ASSERT_EQ(m.pads[0].layers.size(), 2u);
  EXPECT_EQ(m.pads[0].layers[0].rr[0].files.at("main"), "b.wav");
}

TEST(KitManifest, RefusesWhatIsNotAKitWithTheReadersPlace) {
  fixtures::TempDir dir;
  // Columns count from 1 and point at the character where the reader noticed the problem. A
  // missing field is noticed at the closing brace of its object (column 21 in the first case), a
  // duplicate at the closing quote of the second key (26), a number out of range at its last digit
  // (20). In the long array case fourteen elements fill the manifest's fields, and the fifteenth,
  // 5, is reported as trailing.
  const struct {
    std::string text, message;
  } cases[] = {
      {R"({"pads":[{"name":"x"}]})", "missing field `note` at line 1 column 21"},
      {R"({"pads":[{"note":36,"note":37}]})", "duplicate field `note` at line 1 column 26"},
      {R"({"pads":[{"note":300}]})", "invalid value: integer `300`, expected u8 at line 1 column 20"},
      {R"({"pads":[{"note":36,"layers":[{"vel":[1]}]}]})",
       "invalid length 1, expected an array of length 2 at line 1 column 40"},
      {R"({"pads":[{"note":36,"layers":[{"vel":[1,2,3]}]}]})", "trailing characters at line 1 column 43"},
      {R"({"pads":[[]]})", "invalid length 0, expected struct PadDef with 6 elements at line 1 column 11"},
      {R"({"mixes":[{"about":"x"}]})", "missing field `name` at line 1 column 23"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {R"({"pads":[{"note":36,"choke":1.5}]})", "invalid type: floating point `1.5`, expected i64 at line 1 column 31"},
      {R"({"format":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {R"({"format":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
      {R"({"pads":[{"note":-1}]})", "invalid value: integer `-1`, expected u8 at line 1 column 19"},
      {R"({"pads":[{"note":3.0}]})", "invalid type: floating point `3.0`, expected u8 at line 1 column 20"},
      {R"({"pads":[{"note":1,"layers":[[]]}]})", "invalid length 0, expected struct LayerDef with 2 elements at line 1 column 31"},
      {R"({"mixes":[[]]})", "invalid length 0, expected struct MixDef with 5 elements at line 1 column 12"},
      {R"([1,"id","name","",[],"","","","",[],0,[],{},[],5])", "trailing characters at line 1 column 48"},
      {R"("kit")", "invalid type: string \"kit\", expected struct Manifest at line 1 column 5"},
  };
  for (const auto& c : cases) {
    const fs::path folder = kit_folder(dir, "bad", c.text);
    auto r = kit::Manifest::read(folder);
    ASSERT_FALSE(r.ok()) << c.text;
    // The table holds just the reader's part of the message; the path of kit.json and the fixed
    // words are put in front of it here.
    EXPECT_EQ(r.error(), (folder / "kit.json").string() + " is not a valid kit: " + c.message) << c.text;
  }
  // The array form of the whole record is a kit too.
  EXPECT_EQ(read_ok(dir, R"([2,"arr"])").id, "arr");
}

TEST(KitManifest, SaysWhyAFileCannotBeRead) {
  fixtures::TempDir dir;
  // The folder exists but holds no kit.json, so the text after the colon is the system's own
  // reason for the failed open.
  fs::create_directories(dir / "empty");
  auto missing = kit::Manifest::read(dir / "empty");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "cannot read " + (dir / "empty" / "kit.json").string() + ": No such file or directory");
  // The byte E9 is an accented e in Latin-1 but cannot stand alone before a quote in UTF-8. The
  // refusal is worded as a read failure and has no line or column, unlike the JSON errors.
  const fs::path bad = kit_folder(dir, "latin1", "{\"name\":\"caf\xE9\"}");
  auto invalid = kit::Manifest::read(bad);
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error(), "cannot read " + (bad / "kit.json").string() + ": the file is not valid UTF-8");
  // A manifest larger than 16 MiB is refused before it is read.
  const fs::path big = dir / "big";
  fs::create_directories(big);
  {
    std::ofstream f(big / "kit.json", std::ios::binary);
    f << "{}";
  }
  // Growing a file this way fills it with zero bytes, so one byte over the limit can be tested
  // without building 16 MiB of text.
  fs::resize_file(big / "kit.json", kit::kMaxManifestBytes + 1);
  auto huge = kit::Manifest::read(big);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "cannot read " + (big / "kit.json").string() + ": the file is larger than 16 MiB");
  // Exactly 16 MiB is read (and here refused for its content).
  fs::resize_file(big / "kit.json", kit::kMaxManifestBytes);
  auto edge = kit::Manifest::read(big);
  ASSERT_FALSE(edge.ok());
  // At the limit the file gets as far as the parser, which meets zero bytes after the closing
  // brace and refuses them. Only the kind of error is checked, as it tells a parse failure from
  // the size refusal above.
  EXPECT_NE(edge.error().find("is not a valid kit"), std::string::npos) << edge.error();
  // A folder without a final name leaves the id empty, and so the name.
  kit_folder(dir, "outer", "{}");
  // The inner folder must exist for the path through ".." to lead back to outer, where kit.json
  // lies. The path is not resolved to find a name: its last part is "..", so the id does not
  // become "outer".
  fs::create_directories(dir / "outer" / "inner");
  const kit::Manifest up = kit::Manifest::read(dir / "outer" / "inner" / "..").value();
  EXPECT_EQ(up.id, "");
  EXPECT_EQ(up.name, "");
}

TEST(KitManifest, MapsKeepTheLastKeyAndUnknownKeysAreSkipped) {
  fixtures::TempDir dir;
  // Repeated keys are treated differently by place. Inside a map such as mix, settings or files
  // the later value replaces the earlier one, while a repeated field of a record, such as note in
  // the refusal test, is an error. The line breaks in the raw text are plain JSON whitespace.
  const kit::Manifest m = read_ok(
      dir, R"({"mix":{"main":{"pan":1},"main":{"pan":2}},"extra":{"deep":[[[{"x":1}]]]},"mixes":[{"name":"A",
      "bus":{"g":1,"g":3},"mics":{"m":{"a":1},"m":{"a":4}},"pads":{"all":{"t":1},"all":{"t":5}},"what":null}],
      "pads":[{"note":36,"settings":{"s":1,"s":6},"unknown":[1,2],"layers":[{"vel":[1,127],"x":{},
      "rr":[{"files":{"main":"a.wav","main":"b.wav"},"?":true}]}]}]})");
  EXPECT_EQ(m.mix.at("main").at("pan"), 2.0);
  EXPECT_EQ(m.mixes[0].bus.at("g"), 3.0);
  EXPECT_EQ(m.mixes[0].mics.at("m").at("a"), 4.0);
  EXPECT_EQ(m.mixes[0].pads.at("all").at("t"), 5.0);
  EXPECT_EQ(m.pads[0].settings.at("s"), 6.0);
  EXPECT_EQ(m.pads[0].layers[0].rr[0].files.at("main"), "b.wav");
  // A hundred levels under an unknown key are skipped; a hundred thousand reach the nesting
  // limit instead of the end of the stack.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  // Reading the id that follows the skipped value shows that the reader resumes at the right place
  // after it.
  EXPECT_EQ(read_ok(dir, R"({"skip":)" + deep + R"(,"id":"deep"})").id, "deep");
  const std::string hostile = R"({"skip":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  auto r = kit::Manifest::read(kit_folder(dir, "hostile", hostile));
  ASSERT_FALSE(r.ok());
  // The column is left open on purpose, so the test does not fix the depth at which the limit
  // applies. The message is cut to 200 characters to keep a failure report readable.
  EXPECT_NE(r.error().find(" is not a valid kit: recursion limit exceeded at line 1 column "), std::string::npos)
      << r.error().substr(0, 200);
}

// The values are already in the form the clean-up leaves: a named pad, a range of 1..127, a filled
// rr list and two microphones. Reading the written text back can therefore give an equal manifest.
// The levels -1.5 and -0.5 are exact in binary, so no rounding shows in the text.
kit::Manifest demo() {
  kit::Manifest m;
  m.format = 1;
  m.id = "demo";
  m.name = "Demo";
  m.category = "acoustic";
  m.tags = {"dry"};
  m.mics = {"close", "room"};
  m.level_db = -1.5f;
  kit::PadDef pad;
  pad.note = 36;
  pad.name = "Kick";
  kit::RrDef rr;
  rr.files = {{"close", "k1.wav"}, {"room", "k1r.wav"}};
  rr.gain_db = -0.5f;
  pad.layers = {kit::LayerDef{{1, 127}, {rr}}};
  m.pads = {pad};
  return m;
}

// 646 bytes in 43 lines, SHA-256 321732223f63d782983c6483c6665613010d9c5e9e0ad7039df0b1ec0197c02a.
TEST(KitManifest, ThePrettyFormIsWhatUserKitSavingStores) {
  // Empty texts and an absent choke are still written, as "" and null, whereas empty mix, mixes
  // and settings are left out. Key order and two-space indentation are part of the comparison.
  const std::string want = R"({
  "format": 1,
  "id": "demo",
  "name": "Demo",
  "category": "acoustic",
  "tags": [
    "dry"
  ],
  "about": "",
  "license": "",
  "credit": "",
  "source": "",
  "mics": [
    "close",
    "room"
  ],
  "level_db": -1.5,
  "pads": [
    {
      "note": 36,
      "name": "Kick",
      "group": "",
      "choke": null,
      "layers": [
        {
          "vel": [
            1,
            127
          ],
          "rr": [
            {
              "files": {
                "close": "k1.wav",
                "room": "k1r.wav"
              },
              "gain_db": -0.5
            }
          ]
        }
      ]
    }
  ]
})";
  const std::string text = kit::write_pretty(demo());
  EXPECT_EQ(text, want);
  EXPECT_EQ(text.size(), 646u);
  // 43 lines have 42 line breaks, because no newline follows the last brace.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 42);
  // Read back from a folder, it is the same manifest.
  fixtures::TempDir dir;
  EXPECT_EQ(read_ok(dir, text, "demo"), demo());

  // Level 0 (also -0), no mix entries, no mixes and no settings leave their keys out; a pad's
  // settings, the kit's mix and the mixes are written when they have entries.
  kit::Manifest m = demo();
  // Negative zero compares equal to zero, so the key must be left out for it as well. The quotes
  // in the searched keys keep "mix" from matching inside "mixes".
  m.level_db = -0.0f;
  const std::string bare = kit::write_pretty(m);
  for (const char* key : {"\"level_db\"", "\"mix\"", "\"mixes\"", "\"settings\""})
    EXPECT_EQ(bare.find(key), std::string::npos) << key;
  m.pads[0].settings = {{"decay", 0.25}};
  m.pads[0].choke = 2;
  // An empty files map, unlike empty settings, is still written, as {}.
  m.pads[0].layers[0].rr[0].files.clear();
  m.mix = {{"room", {{"level_db", -6.0}}}};
  m.mixes = {kit::MixDef{"Tight", "", {}, {}, {{"comp", 0.1}}}};
  // The compact writer puts no spaces between tokens, so the fragments below can be searched for
  // as they stand. A whole number in a floating-point field keeps its fraction: -6 is written as
  // -6.0.
  const std::string full = json::write(m);
  EXPECT_NE(full.find(R"("settings":{"decay":0.25})"), std::string::npos) << full;
  EXPECT_NE(full.find(R"("choke":2)"), std::string::npos);
  EXPECT_NE(full.find(R"("files":{})"), std::string::npos);
  EXPECT_NE(full.find(R"("mix":{"room":{"level_db":-6.0}},"mixes":[{"name":"Tight")"), std::string::npos) << full;
  // This parses the text directly, with no folder involved. The level was left out and reads back
  // as 0, which still equals the -0.0 in m.
  EXPECT_EQ(json::read<kit::Manifest>(kit::write_pretty(m)).value(), m);
}

TEST(KitManifest, TheCopyIsDeepAndEqual) {
  const kit::Manifest a = demo();
  kit::Manifest b = a;
  EXPECT_EQ(a, b);
  // The change is made in the innermost map, so a copy that shared any level on the way down to it
  // would show the new name in a too.
  b.pads[0].layers[0].rr[0].files["close"] = "other.wav";
  EXPECT_EQ(a.pads[0].layers[0].rr[0].files.at("close"), "k1.wav");
  EXPECT_NE(a, b);
  EXPECT_EQ(kit::main_mic(), std::vector<std::string>{"main"});
  EXPECT_EQ(kit::replace(), "replace");
}

TEST(KitAssign, ReadsWithDefaultsAndWritesAllSevenKeys) {
  // Only note and file are required. The mode falls back to "replace" and the other four stay
  // empty optionals.
  auto one = kit::read_assigns(R"([{"note":60,"file":"a.wav"}])");
  ASSERT_TRUE(one.ok()) << one.error().text();
  ASSERT_EQ(one->size(), 1u);
  const kit::Assign& a = (*one)[0];
  EXPECT_EQ(a.note, 60);
  EXPECT_EQ(a.file, "a.wav");
  EXPECT_EQ(a.mode, "replace");
  EXPECT_FALSE(a.layer || a.vel || a.mic || a.name);
  // Empty optionals are written as null and not left out, so all seven keys appear in each record.
  EXPECT_EQ(kit::write_assigns(*one),
            R"([{"note":60,"file":"a.wav","mode":"replace","layer":null,"vel":null,"mic":null,"name":null}])");

  // The second record shows what is not cleaned up here: note 200 stays, though a manifest would
  // drop such a pad, and an empty name stays "" and is not turned into null.
  const std::vector<kit::Assign> full = {
      {36, "k.wav", "add_layer", 2, std::array<uint8_t, 2>{40, 80}, "room", "Kick"},
      {200, "", "rr", std::nullopt, std::nullopt, std::nullopt, ""}};
  const std::string text = kit::write_assigns(full);
  EXPECT_EQ(text, R"([{"note":36,"file":"k.wav","mode":"add_layer","layer":2,"vel":[40,80],"mic":"room","name":"Kick"},)"
                  R"({"note":200,"file":"","mode":"rr","layer":null,"vel":null,"mic":null,"name":""}])");
  EXPECT_EQ(kit::read_assigns(text).value(), full);
  // The array form, unknown keys, and the refusals.
  EXPECT_EQ(kit::read_assigns(R"([[36,"k.wav","add_layer",2,[40,80],"room","Kick"]])").value()[0], full[0]);
  EXPECT_EQ(kit::read_assigns(R"([{"file":"a","what":[1],"note":1}])").value()[0].file, "a");
  // With both required fields missing, note is the one named, as in the second case. The array
  // with the single element 1 supplies the note but no file, and is refused with the length it
  // has.
  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {R"([{"note":60}])", "missing field `file` at line 1 column 12"},
      {R"([{"mode":"rr"}])", "missing field `note` at line 1 column 14"},
      {R"([{"note":1,"file":"a","file":"b"}])", "duplicate field `file` at line 1 column 28"},
      {R"([[1]])", "invalid length 1, expected struct Assign with 7 elements at line 1 column 4"},
      {R"([[1,"a","m",null,null,null,null,8]])", "trailing characters at line 1 column 33"},
      {R"(["x"])", "invalid type: string \"x\", expected struct Assign at line 1 column 4"},
      {R"([{"note":1,"file":"a","vel":[1]}])", "invalid length 1, expected an array of length 2 at line 1 column 31"},
  };
  for (const auto& b : bad) {
    auto r = kit::read_assigns(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    // The text comes from memory, so the message is the bare reader error with no path in front.
    EXPECT_EQ(r.error().text(), b.message) << b.text;
  }
}

}  // namespace
