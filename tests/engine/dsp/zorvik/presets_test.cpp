// The Zorvik factory presets: the shipped text parses (so a broken edit fails here rather than
// stopping a host), the list, the values the examples state, inheritance, the lookup by name
// with its messages, the parser's refusals, and the one-time parse from many threads.
#include "engine/dsp/zorvik/presets.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "engine/dsp/zorvik/embedded.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/patch/rows.h"
#include "engine/dsp/zorvik/synth.h"
#include "tests/support/device_rig.h"

namespace {

namespace presets = dsp::zorvik::presets;
using presets::Preset;

// Exact match on the name, unlike presets::find. A miss is recorded as a failure and the first
// preset is returned, so the calling test can go on with a valid reference; this needs a list that
// is not empty.
const Preset& named(std::string_view name) {
  for (const Preset& p : presets::all())
    if (p.name == name) return p;
  ADD_FAILURE() << "no preset " << name;
  return presets::all().front();
}

// Calls the parser directly instead of going through all(), so a refusal shows up as its message
// with the line number.
TEST(ZorvikPresets, TheShippedTextParses) {
  const auto parsed = presets::parse(presets::embedded_text());
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->size(), 138u);
}

// Adding or removing a preset means updating 138 here and in the test above, the category count
// below, and the front or back name if it is at an end of the list.
TEST(ZorvikPresets, TheList) {
  const auto list = presets::all();
  ASSERT_EQ(list.size(), 138u);
  EXPECT_EQ(list.front().name, "Rubber Funk");
  EXPECT_EQ(list.back().name, "Sidestep Sub");
  std::map<std::string_view, int> count;
  std::set<std::string_view> names;
  for (const Preset& p : list) {
    ++count[p.category];
    names.insert(p.name);
    // A preset carries a value for each row, not just those its text sets, which is why the tests
    // can call params.at on inherited and default rows.
    EXPECT_EQ(p.params.size(), dsp::zorvik::kRowCount) << p.name;
    EXPECT_FALSE(p.about.empty()) << p.name;
    EXPECT_FALSE(p.tags.empty()) << p.name;
    // Every value within its row (the checked merge clamps what the text writes).
    for (size_t r = 0; r < dsp::zorvik::kRowCount; ++r) {
      const auto& row = dsp::zorvik::PARAMS[r];
      const double v = p.params.at(std::string(row.name));
      // Both comparisons are false for NaN, so a NaN fails here as well as a value out of range.
      ASSERT_TRUE(v >= row.min && v <= row.max) << p.name << " " << row.name << " " << v;
    }
    // The arpeggiator and sequencer presets turn theirs on; the sequences carry a pattern.
    if (p.category == "arp") EXPECT_EQ(p.params.at("arp_on"), 1) << p.name;
    // The pattern is compared with that of the defaults, sixteen plain zeros, so a preset that
    // turns the sequencer on without a pattern of its own fails.
    if (p.category == "sequence") {
      EXPECT_EQ(p.params.at("seq_on"), 1) << p.name;
      EXPECT_NE(dsp::zorvik::patch::pattern_text(p.params), dsp::zorvik::patch::pattern_text(dsp::zorvik::defaults()))
          << p.name;
    }
  }
  EXPECT_EQ(names.size(), 138u);  // unique names
  const std::map<std::string_view, int> want = {{"bass", 31}, {"lead", 19}, {"brass", 10},   {"keys", 8},
                                                {"pad", 10},  {"sequence", 14}, {"arp", 10}, {"sync", 8},
                                                {"fx", 10},   {"perc", 8},  {"modern", 10}};
  EXPECT_EQ(count, want);
  // Runs of the same category collapse to one entry. A category split in two by another would
  // appear twice, so the comparison checks both the grouping and the order given by CATEGORIES.
  std::vector<std::string_view> order;
  for (const Preset& p : list)
    if (order.empty() || order.back() != p.category) order.push_back(p.category);
  EXPECT_EQ(order, std::vector<std::string_view>(presets::CATEGORIES.begin(), presets::CATEGORIES.end()));
}

TEST(ZorvikPresets, TheExamplesAndInheritance) {
  const Preset& funk = named("Rubber Funk");
  EXPECT_EQ(funk.about,
            "Round, bouncy funk bass: a snappy filter pluck over a saw and a square, sliding on legato notes");
  EXPECT_EQ(funk.tags, (std::vector<std::string_view>{"funk", "round", "pluck", "classic"}));
  const std::pair<const char*, double> values[] = {
      {"level_db", -8.9}, {"cutoff", 800},     {"resonance", 0.5}, {"slope", 3},       {"keytrack", 1},
      {"osc2_wave", 3},   {"osc2_fine", 4},    {"glide_ms", 40},   {"glide_mode", 1},  {"age", 0.15},
      {"bass_comp", 0},   {"mix_osc2", 0.55},  {"fenv_decay_ms", 200}, {"aenv_sustain", 0.72},
  };
  // Exact equality on doubles: a value such as -8.9 that had passed through float on its way to
  // the row would no longer match.
  for (const auto& [k, v] : values) EXPECT_EQ(funk.params.at(k), v) << k;

  const Preset& thumb = named("Elastic Thumb");
  EXPECT_EQ(thumb.params.at("level_db"), -9);  // its own header level over the inherited one
  for (const char* k : {"glide_ms", "glide_mode", "age", "bass_comp", "osc2_fine"})
    EXPECT_EQ(thumb.params.at(k), funk.params.at(k)) << k;
  // The parent has 800, so this is the child's own setting replacing an inherited one.
  EXPECT_EQ(thumb.params.at("cutoff"), 650);

  const Preset& acid = named("Warehouse Acid");
  // The text has sixteen steps, which is what sets seq_length to 16 below.
  EXPECT_EQ(dsp::zorvik::patch::pattern_text(acid.params), "0 0! 12/ 0 r 0 3! 0 0/ 12 r 7 0 0! r 10/");
  EXPECT_EQ(acid.params.at("seq_length"), 16);
  EXPECT_EQ(acid.params.at("level_db"), -5.1);
  EXPECT_EQ(acid.params.at("slope"), 2);

  // Each child starts from its parent: every row it does not set equals the parent's.
  const std::pair<const char*, const char*> families[] = {
      {"Elastic Thumb", "Rubber Funk"},     {"Stadium Drive", "Fat Fingers"}, {"Acid Square", "Acid Wire"},
      {"Vinegar Line", "Acid Wire"},        {"Undertow Reese", "Reese Lumare"}, {"Cathedral Solo", "Long Solo"},
      {"Triplet Wobble", "Wobble Machine"}, {"Short Boom", "Long Boom"},
  };
  for (const auto& [child, parent] : families) {
    const Preset& c = named(child);
    const Preset& p = named(parent);
    int same = 0, differ = 0;
    // The conditional picks one of the two counters and the increment applies to it. params.at
    // throws if the parent lacks a row of the child.
    for (const auto& [k, v] : c.params) (v == p.params.at(k) ? same : differ)++;
    // At least one row must differ, so a child cannot be a plain copy, and at least 180 must
    // agree, which a preset started from the defaults by mistake would be unlikely to reach.
    EXPECT_GT(differ, 0) << child;
    EXPECT_GE(same, 180) << child << " keeps most of " << parent;
  }
  // Modulation rows are inherited like the other settings.
  EXPECT_EQ(named("Triplet Wobble").params.at("mod2_amount"), named("Wobble Machine").params.at("mod2_amount"));
}

TEST(ZorvikPresets, FindByName) {
  // Case, hyphens and outer spaces do not count: the names are compared by key(), which turns
  // "Rubber-Funk!" into "rubberfunk" at the end of this test.
  for (const char* q : {"rubber funk", "Rubber-Funk", "RUBBER FUNK", " Rubber Funk "}) {
    const auto r = presets::find(q);
    ASSERT_TRUE(r) << q << ": " << r.error();
    EXPECT_EQ((*r)->name, "Rubber Funk") << q;
  }
  // Part of a name is enough when it points to one preset. The next two queries hold a word that
  // is not in the name they find.
  EXPECT_EQ((*presets::find("hearth"))->name, "Hearth Organ");
  EXPECT_EQ((*presets::find("Clavinet Bite"))->name, "Clav Bite");
  EXPECT_EQ((*presets::find("zorvik organ"))->name, "Hearth Organ");
  // Several names contain the word, so find refuses to choose and lists them. The comparison fixes
  // their order as well.
  EXPECT_EQ(presets::find("acid").error(), "no Zorvik preset 'acid'. Close: Acid Wire, Acid Square, Warehouse Acid");
  EXPECT_EQ(presets::find("kick").error(), "no Zorvik preset 'kick'. Close: Analog Kick, Punch Kick, Filter Kick");
  std::string sync = "no Zorvik preset 'sync'. Close: ";
  bool first = true;
  // Builds the expected list from the category in list order. The comma operator keeps both parts
  // under the if: the separator is chosen first, then first is cleared, so only the first name
  // goes without ", ".
  for (const Preset& p : presets::all())
    if (p.category == "sync") sync += (first ? "" : ", ") + std::string(p.name), first = false;
  EXPECT_EQ(presets::find("sync").error(), sync);
  EXPECT_EQ(presets::find("zzz").error(), "no Zorvik preset 'zzz' (zorvik_presets lists them)");
  EXPECT_EQ(presets::find("").error(), "no Zorvik preset '' (zorvik_presets lists them)");
  // No name holds the key, but a word occurs in names or tags: at most 8 suggestions.
  const std::string close = presets::find("warm pad please").error();
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(close.rfind("no Zorvik preset 'warm pad please'. Close: ", 0), 0u) << close;
  // Seven commas separate eight names.
  EXPECT_LE(std::count(close.begin(), close.end(), ','), 7);
  EXPECT_EQ(presets::key("Rubber-Funk!"), "rubberfunk");
}

TEST(ZorvikPresets, ParserRefusals) {
  // A header needs four fields, with the level optional, and categories match by exact case.
  // "lots" is not a number and gets the parser's own message, while "nan" gets past that and is
  // refused with the text of set_mod. The pattern message likewise comes from parse_pattern, with
  // the line put in front.
  const std::pair<const char*, const char*> cases[] = {
      {"= A | bass | x", "presets.txt line 1: header is = Name | category | about | tags | level"},
      {"= A | Bass | x | y", "presets.txt line 1: unknown category 'Bass'"},
      {"cutoff=300", "presets.txt line 1: settings before the first header"},
      {"# c\n\n@ A", "presets.txt line 3: settings before the first header"},
      {"= A | bass | x | y\n@ Nobody", "presets.txt line 2: no earlier preset 'Nobody'"},
      {"= A | bass | x | y\n@ A", "presets.txt line 2: no earlier preset 'A'"},  // not yet finished
      {"= A | bass | x | y\ncutoff", "presets.txt line 2: 'cutoff' is not name=value"},
      {"= A | bass | x | y\nfenv=1,2,3", "presets.txt line 2: fenv=attack,decay,sustain,release"},
      {"= A | bass | x | y\naenv=1,2,x,4", "presets.txt line 2: bad number in aenv=1,2,x,4"},
      {"= A | bass | x | y\nmod=lfo1:0.5", "presets.txt line 2: mod=source>destination:amount"},
      {"= A | bass | x | y\nwmod=lfo1>pitch", "presets.txt line 2: wmod=source>destination:amount"},
      {"= A | bass | x | y\nmod=lfo1>pitch:lots", "presets.txt line 2: bad amount in mod=lfo1>pitch:lots"},
      {"= A | bass | x | y\nmod=lfo1>pitch:nan", "presets.txt line 2: each mod needs 'amount' (-1 to 1)"},
      {"= A | bass | x | y\r\ncutof=3", "presets.txt line 2: no parameter 'cutof'"},
      {"= A | bass | x | y\nseq: 0 x", "presets.txt line 2: 'x' is not a step: a semitone number (0, 12, -5) or r "
                                        "for a rest, with ! accent, / glide, ~ tie"},
  };
  for (const auto& [text, want] : cases) {
    const auto r = presets::parse(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), want) << text;
  }
  // Errors of the typed value reading and the merge pass through.
  EXPECT_NE(presets::parse("= A | bass | x | y\nslope=25").error().find("presets.txt line 2: "), std::string::npos);
}

TEST(ZorvikPresets, ParserConstructs) {
  // A has an indented header, no tags and a level that is not a number. B starts from A, which is
  // allowed because the header of B has finished it, and its sixth field is ignored. C names no
  // parent and writes a level_db that competes with its header.
  const auto r = presets::parse(
      "# comment\n"
      "  = A | bass | first |  | loud\n"
      "cutoff=300 level_db=-3 slope=12 keytrack=full lfo2_sync=1/4 osc3_octave=16 bass_comp=0.6\n"
      "mod=lfo2>cutoff:0.5 wmod=velocity>amp:2\n"
      "fenv=5,100,0.5,7 aenv=0,0,2,1\n"
      "= B | lead | second | a, ,b | -12 | extra\n"
      "@ A\n"
      "seq: 0 7 r\n"
      "= C | lead | third | c | -1\n"
      "level_db=4");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 3u);
  const Preset& a = (*r)[0];
  EXPECT_EQ(a.name, "A");
  EXPECT_TRUE(a.tags.empty());
  EXPECT_EQ(a.params.at("level_db"), -3);  // "loud" is no level: the setting stays
  // Choice rows are written in their own terms and stored as the index of the choice: slope 12 is
  // 1, keytrack full is 3, a sync of 1/4 is 6 and octave 16 is 1.
  EXPECT_EQ(a.params.at("slope"), 1);
  EXPECT_EQ(a.params.at("keytrack"), 3);
  EXPECT_EQ(a.params.at("lfo2_sync"), 6);
  EXPECT_EQ(a.params.at("osc3_octave"), 1);
  EXPECT_EQ(a.params.at("bass_comp"), 1);
  // Row 1 already holds the default lfo1 to pitch, so the two routes go to rows 2 and 3 in the
  // order written. mod leaves the wheel flag at 0 and wmod sets it; the amount 2 is held to 1.
  EXPECT_EQ(a.params.at("mod2_src"), 2);
  EXPECT_EQ(a.params.at("mod2_wheel"), 0);
  EXPECT_EQ(a.params.at("mod3_src"), 7);
  EXPECT_EQ(a.params.at("mod3_amount"), 1);
  EXPECT_EQ(a.params.at("mod3_wheel"), 1);
  // The four numbers fill attack, decay, sustain and release in that order. Here 5 and 7 are the
  // outer two.
  EXPECT_EQ(a.params.at("fenv_attack_ms"), 5);
  EXPECT_EQ(a.params.at("fenv_release_ms"), 7);
  EXPECT_EQ(a.params.at("aenv_decay_ms"), 1);  // clamped to the row's minimum
  EXPECT_EQ(a.params.at("aenv_sustain"), 1);
  const Preset& b = (*r)[1];
  // Tags are split at commas and trimmed, and the blank one between them is dropped.
  EXPECT_EQ(b.tags, (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(b.params.at("cutoff"), 300);   // inherited
  EXPECT_EQ(b.params.at("level_db"), -12);  // the header's level over the inherited one
  EXPECT_EQ(b.params.at("seq_length"), 3);
  // The header stands before level_db=4 in the text and still wins, so its level has to be applied
  // after the settings of the preset, not when the header is read.
  EXPECT_EQ((*r)[2].params.at("level_db"), -1);  // the header's level over a setting
  const auto loud = presets::parse("= A | bass | x | y | loud");
  ASSERT_TRUE(loud);
  // With neither a readable level nor a setting, the row keeps the -6 that a preset starts from.
  EXPECT_EQ(loud->front().params.at("level_db"), -6);
}

// Every preset played as a listener would try it: one held note of half a second sounds (above
// -50 dBFS), stays finite and within full scale.
TEST(ZorvikPresets, EveryPresetSounds) {
  for (const Preset& p : presets::all()) {
    // A new synth for each preset, so no tail or state of the one before can make a silent preset
    // pass.
    dsp::zorvik::synth::Zorvik z;
    z.prepare(1024, 48000.0f);
    z.set_params(p.params);
    // 0x90 is a MIDI note-on, here note 48 at velocity 100. 24000 samples at 48 kHz are the half
    // second, and 1024 is the size given to prepare.
    const auto out = testing_support::play(z, {{0, 0x90, 48, 100, 3}}, 24000, 1024);
    float peak = 0;
    bool finite = true;
    for (size_t i = 0; i < out.l.size(); ++i) {
      // Finiteness needs its own flag: comparisons with NaN are false, so a NaN could slip past
      // the max below without changing the peak.
      finite = finite && std::isfinite(out.l[i]) && std::isfinite(out.r[i]);
      peak = std::max({peak, std::fabs(out.l[i]), std::fabs(out.r[i])});
    }
    EXPECT_TRUE(finite) << p.name;
    // -50 dBFS as an amplitude: 10^(-50/20) is about 0.00316.
    EXPECT_GT(peak, 0.00316f) << p.name;
    EXPECT_LE(peak, 1.0f) << p.name;
  }
}

TEST(ZorvikPresets, EightThreadsShareOneList) {
  // Sized before the threads start, so each one writes its own slot without a lock and the vector
  // does not move under them.
  std::vector<const Preset*> seen(8);
  std::vector<std::thread> threads;
  // i is captured by value because the loop goes on changing it while the threads run.
  for (size_t i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = presets::all().data(); });
  for (auto& t : threads) t.join();
  // The same address from each thread means one shared list, not a copy per thread. The slots are
  // read only after the joins.
  for (const Preset* p : seen) EXPECT_EQ(p, presets::all().data());
}

}  // namespace
