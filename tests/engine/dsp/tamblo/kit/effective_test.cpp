// The kit that plays once the user's sample assignments are applied: new pads, the four modes with
// the velocity split of "add_layer", names and stems, the exact mic match, later assignments
// seeing earlier ones, and inputs left unchanged.
#include "engine/dsp/tamblo/kit/effective.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace kit = dsp::tamblo::kit;
using Vel = std::array<uint8_t, 2>;

// The gain is set to 0 on purpose: the tests compare whole RrDef values, so an expected entry
// built here also requires that "effective" gave the new entry no gain of its own.
kit::RrDef rr(const std::string& mic, const std::string& file) { return kit::RrDef{{{mic, file}}, 0.0f}; }

// Group, choke and settings get values that differ from those of a pad made by an assignment
// ("perc", no choke, no settings), so a test can tell a kept pad from a rebuilt one.
kit::PadDef pad(uint8_t note, const std::string& name, std::vector<kit::LayerDef> layers) {
  kit::PadDef p;
  p.note = note;
  p.name = name;
  p.group = "drums";
  p.choke = 1;
  p.layers = std::move(layers);
  p.settings = {{"decay", 0.5}};
  return p;
}

// Two mics; a kick with one full layer, a snare with two layers, a tom with three.
kit::Manifest base() {
  kit::Manifest m;
  m.id = "base";
  m.name = "Base";
  m.mics = {"close", "room"};
  m.level_db = -2.0f;
  // The level and the mix are not neutral, so the later checks that they come through unchanged
  // have something to lose.
  m.mix = {{"room", {{"level_db", -3.0}}}};
  // The layers of each pad cover 1 to 127 without gaps or overlaps, which makes every expected
  // range after a split or a trim easy to work out by hand.
  m.pads = {pad(36, "Kick", {{{1, 127}, {rr("close", "kick.wav")}}}),
            pad(38, "Snare", {{{1, 63}, {rr("close", "s1.wav")}}, {{64, 127}, {rr("close", "s2.wav")}}}),
            pad(45, "Tom", {{{1, 40}, {rr("close", "t1.wav")}}, {{41, 90}, {rr("close", "t2.wav")}},
                            {{91, 127}, {rr("close", "t3.wav")}}})};
  return m;
}

// Mic, layer, velocity range and name stay at the defaults of Assign. A test that needs one of
// them sets it on the returned value, so a row without such a change shows the default behaviour.
kit::Assign on(uint8_t note, const std::string& file, const std::string& mode = "replace") {
  kit::Assign a;
  a.note = note;
  a.file = file;
  a.mode = mode;
  return a;
}

std::vector<Vel> ranges(const kit::PadDef& p) {
  std::vector<Vel> v;
  for (const auto& l : p.layers) v.push_back(l.vel);
  return v;
}

// Each layer's files, by the chosen mic.
std::vector<std::vector<std::string>> files(const kit::PadDef& p, const std::string& mic = "close") {
  std::vector<std::vector<std::string>> out;
  for (const auto& l : p.layers) {
    out.emplace_back();
    // An entry with no file for the chosen mic gives "?" instead of letting at() throw, so a file
    // stored under the wrong mic shows up as a plain mismatch in the comparison.
    for (const auto& r : l.rr) out.back().push_back(r.files.count(mic) ? r.files.at(mic) : "?");
  }
  return out;
}

TEST(EffectiveKit, AppliesEachCaseOfTheAssignmentRules) {
  // Takes the assignment by value, edits that copy and returns it, so a table row can set optional
  // fields inside its initializer. The parameter is auto because each lambda has its own type.
  auto with = [](kit::Assign a, auto change) {
    change(a);
    return a;
  };
  // The velocity rows follow from clamping to 1..127, ordering the two ends and cutting the new
  // range out of the old layers. For 200..50 on the tom, 200 becomes 127 and the ends swap to
  // 50..127: layer 1..40 stays, 41..90 shrinks to 41..49, and 91..127 lies inside the new range
  // and goes. On the kick, 40..80 falls inside 1..127, so the old layer survives on both sides as
  // 1..39 and 81..127. Without a range the new layer takes 100..127.
  const struct {
    const char* name;
    std::vector<kit::Assign> assigns;
    uint8_t note;  // the pad to look at
    std::string pad_name;
    std::vector<Vel> ranges;
    std::vector<std::vector<std::string>> files;
  } cases[] = {
      {"a new pad from a file in a subfolder", {on(60, "sub/Cowbell 1.wav")}, 60, "Cowbell 1", {{1, 127}},
       {{"sub/Cowbell 1.wav"}}},
      {"replace names the pad after the stem", {on(45, "x/Floor.aif")}, 45, "Floor", {{1, 127}}, {{"x/Floor.aif"}}},
      {"replace with a name", {with(on(45, "Floor.aif"), [](auto& a) { a.name = "Big Tom"; })}, 45, "Big Tom",
       {{1, 127}}, {{"Floor.aif"}}},
      {"rr without a layer goes to the last", {on(38, "s3.wav", "rr")}, 38, "Snare", {{1, 63}, {64, 127}},
       {{"s1.wav"}, {"s2.wav", "s3.wav"}}},
      {"rr on layer 0", {with(on(38, "s3.wav", "rr"), [](auto& a) { a.layer = 0; })}, 38, "Snare",
       {{1, 63}, {64, 127}}, {{"s1.wav", "s3.wav"}, {"s2.wav"}}},
      {"rr on layer 5 replaces the layers, keeps the name", {with(on(38, "s3.wav", "rr"), [](auto& a) { a.layer = 5; })},
       38, "Snare", {{1, 127}}, {{"s3.wav"}}},
      {"rr on a new pad", {on(70, "clap.wav", "rr")}, 70, "clap", {{1, 127}}, {{"clap.wav"}}},
      {"layer replaces one layer's round robins", {with(on(45, "t9.wav", "layer"), [](auto& a) { a.layer = 1; })}, 45,
       "Tom", {{1, 40}, {41, 90}, {91, 127}}, {{"t1.wav"}, {"t9.wav"}, {"t3.wav"}}},
      {"add_layer without vel", {on(36, "hard.wav", "add_layer")}, 36, "Kick", {{1, 99}, {100, 127}},
       {{"kick.wav"}, {"hard.wav"}}},
      {"add_layer 40..80 splits the layer", {with(on(36, "mid.wav", "add_layer"), [](auto& a) { a.vel = Vel{40, 80}; })},
       36, "Kick", {{1, 39}, {40, 80}, {81, 127}}, {{"kick.wav"}, {"mid.wav"}, {"kick.wav"}}},
      {"add_layer 1..127 removes every layer",
       {with(on(45, "all.wav", "add_layer"), [](auto& a) { a.vel = Vel{1, 127}; })}, 45, "Tom", {{1, 127}},
       {{"all.wav"}}},
      {"add_layer 0..0 is 1..1", {with(on(36, "soft.wav", "add_layer"), [](auto& a) { a.vel = Vel{0, 0}; })}, 36, "Kick",
       {{1, 1}, {2, 127}}, {{"soft.wav"}, {"kick.wav"}}},
      {"add_layer 200..50 across the tom",
       {with(on(45, "top.wav", "add_layer"), [](auto& a) { a.vel = Vel{200, 50}; })}, 45, "Tom", {{1, 40}, {41, 49}, {50, 127}},
       {{"t1.wav"}, {"t2.wav"}, {"top.wav"}}},
      {"an unknown mode replaces", {on(38, "new.wav", "swap")}, 38, "new", {{1, 127}}, {{"new.wav"}}},
      {"two assignments on one new note",
       {on(61, "a.wav"), with(on(61, "b.wav", "rr"), [](auto& a) { a.layer = 0; })}, 61, "a", {{1, 127}},
       {{"a.wav", "b.wav"}}},
      {"an empty name is cleaned up to Pad 38", {with(on(38, "s.wav", "rr"), [](auto& a) { a.name = ""; })}, 38,
       "Pad 38", {{1, 63}, {64, 127}}, {{"s1.wav"}, {"s2.wav", "s.wav"}}},
      {"an empty name on a new pad", {with(on(62, "z.wav"), [](auto& a) { a.name = ""; })}, 62, "Pad 62", {{1, 127}},
       {{"z.wav"}}},
  };
  for (const auto& c : cases) {
    const kit::Manifest in = base();
    const kit::Manifest out = kit::effective(in, c.assigns);
    // Compares against a freshly built kit, since a second look at the same object could not show
    // that the call had altered it.
    EXPECT_EQ(in, base()) << c.name;
    const kit::PadDef* p = out.pad(c.note);
    // Must be an ASSERT because p is dereferenced below. A missing pad therefore ends the whole
    // test, and the rows after it do not run.
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->name, c.pad_name) << c.name;
    EXPECT_EQ(ranges(*p), c.ranges) << c.name;
    // The rows leave the mic unset, so their files are expected under "close", the first mic of
    // the base kit, which is also the default of "files".
    EXPECT_EQ(files(*p), c.files) << c.name;
    for (const auto& l : p->layers)
      for (const auto& r : l.rr) EXPECT_EQ(r.gain_db, 0.0f) << c.name;
    // Only the chosen pad changes.
    for (const auto& other : base().pads)
      if (other.note != c.note) EXPECT_EQ(*out.pad(other.note), other) << c.name;
    EXPECT_EQ(out.mics, in.mics);
    EXPECT_EQ(out.mix, in.mix);
    EXPECT_EQ(out.level_db, in.level_db);
  }
}

TEST(EffectiveKit, ANewPadIsAPercussionPadPlacedByNote) {
  // Note 37 lies between the kick (36) and the snare (38), so the new pad has to appear at index 1
  // and not at the end of the list.
  const kit::Manifest out = kit::effective(base(), {on(37, "sub/Cowbell 1.wav")});
  ASSERT_EQ(out.pads.size(), 4u);
  EXPECT_EQ(out.pads[1].note, 37);
  EXPECT_EQ(out.pads[1].group, "perc");
  // The choke is optional, so this checks that none is set at all, which is different from a choke
  // group of 0.
  EXPECT_FALSE(out.pads[1].choke);
  EXPECT_TRUE(out.pads[1].settings.empty());
  ASSERT_EQ(out.pads[1].layers.size(), 1u);
  EXPECT_EQ(out.pads[1].layers[0].rr, (std::vector<kit::RrDef>{rr("close", "sub/Cowbell 1.wav")}));
  // The pad it did not touch keeps its group, choke and settings.
  EXPECT_EQ(out.pads[0].group, "drums");
  EXPECT_EQ(out.pads[0].choke, std::optional<int64_t>(1));
}

TEST(EffectiveKit, TheMicIsMatchedExactly) {
  // All three append to the kick's single layer in the order given, so index 0 is still kick.wav
  // and the new entries follow at 1, 2 and 3. "Close" and "overhead" are not mic ids of the kit,
  // and their files end up under "close".
  kit::Assign room = on(36, "r.wav", "rr"), upper = on(36, "c.wav", "rr"), unknown = on(36, "u.wav", "rr");
  room.mic = "room";
  upper.mic = "Close";
  unknown.mic = "overhead";
  const kit::Manifest out = kit::effective(base(), {room, upper, unknown});
  const auto& list = out.pad(36)->layers[0].rr;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1], rr("room", "r.wav"));
  EXPECT_EQ(list[2], rr("close", "c.wav"));
  EXPECT_EQ(list[3], rr("close", "u.wav"));
}

TEST(EffectiveKit, NotesAbove127HaveNoEffect) {
  const kit::Manifest in = base();
  // 128 is the first note out of range. Comparing whole manifests shows that neither a pad nor a
  // layer was added, whichever mode was asked for.
  EXPECT_EQ(kit::effective(in, {on(200, "x.wav"), on(128, "y.wav", "add_layer")}), in);
  EXPECT_EQ(kit::effective(in, {}), in);
}

TEST(EffectiveKit, LaterAssignmentsSeeTheLayersEarlierOnesLeft) {
  kit::Assign split = on(36, "mid.wav", "add_layer");
  split.vel = Vel{40, 80};
  kit::Assign third = on(36, "hi2.wav", "rr");  // the last layer is now [81, 127]
  kit::Assign first = on(36, "lo.wav", "layer");
  first.layer = 0;
  // The order matters: the split first leaves 1..39, 40..80 and 81..127, and only then do "last
  // layer" and "layer 0" mean the outer two. Both of those start with kick.wav, so the result also
  // shows that they are separate copies: replacing the file in one and adding to the other do not
  // affect each other.
  const kit::Manifest out = kit::effective(base(), {split, third, first});
  EXPECT_EQ(ranges(*out.pad(36)), (std::vector<Vel>{{1, 39}, {40, 80}, {81, 127}}));
  EXPECT_EQ(files(*out.pad(36)), (std::vector<std::vector<std::string>>{{"lo.wav"}, {"mid.wav"}, {"kick.wav", "hi2.wav"}}));
}

TEST(EffectiveKit, StemsOfFilePaths) {
  // Only the last extension is cut, and a leading dot does not start one. A trailing slash is
  // dropped before the last part is taken, and a path that leaves no usable name gives "Sample".
  // The byte E9 alone is not valid UTF-8 and becomes the replacement character U+FFFD, encoded as
  // EF BF BD.
  const struct {
    const char* file;
    const char* stem;
  } cases[] = {{"a.b.c.wav", "a.b.c"}, {".hidden", ".hidden"},  {"", "Sample"},       {"/", "Sample"},
               {"kit/..", "Sample"},   {"dir/Snare 2.flac", "Snare 2"}, {"/abs/x.WAV", "x"}, {"noext", "noext"},
               {"trail.", "trail"},    {"dir/", "dir"},        {"caf\xE9.wav", "caf\xEF\xBF\xBD"}};
  for (const auto& c : cases) EXPECT_EQ(kit::file_stem(c.file), c.stem) << c.file;
}

}  // namespace
