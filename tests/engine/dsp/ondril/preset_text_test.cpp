// The factory preset text: small inline texts and the exact presets or line errors they give,
// and the shipped text parsing into well-formed presets.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/dsp/ondril/embedded.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/preset_text.h"
#include "engine/dsp/ondril/presets.h"

namespace {

namespace od = dsp::ondril;
namespace presets = dsp::ondril::presets;

constexpr const char* kHead = "= P | bass | d | t\n";

struct Failing {
  const char* text;
  const char* error;
};

TEST(OndrilPresetText, LineErrorsNameTheLineAndTheReason) {
  const Failing cases[] = {
      {"= P | bass | d | t |\n", "presets.txt line 1: bad level"},
      {"= P | bass | d | t | loud\n", "presets.txt line 1: bad level"},
      {"= P | bass | d\n", "presets.txt line 1: header needs name | category | description | tags"},
      {"= P | Bass | d | t\n", "presets.txt line 1: unknown category 'Bass'"},
      {"# comment\n\nosc1: level=1\n", "presets.txt line 3: settings before the first preset"},
      {"= P | bass | d | t\n@ nobody\n", "presets.txt line 2: no earlier preset 'nobody'"},
      {"= P | bass | d | t\ntables: a b c d\n", "presets.txt line 2: a preset carries at most 3 tables"},
      {"= P | bass | d | t\nmod: env2pitch=1\n", "presets.txt line 2: bad mod 'env2pitch=1'"},
      {"= P | bass | d | t\nmod: env2>pitch\n", "presets.txt line 2: bad mod 'env2>pitch'"},
      {"= P | bass | d | t\nmod: env2>pitch=x\n", "presets.txt line 2: bad amount in 'env2>pitch=x'"},
      {"= P | bass | d | t\nfoo: a=1\n", "presets.txt line 2: unknown section 'foo'"},
      {"= P | bass | d | t\nos: a=1\n", "presets.txt line 2: unknown section 'os'"},
      {"= P | bass | d | t\nosc1 level=1\n", "presets.txt line 2: expected 'section: key=value'"},
      {"= P | bass | d | t\nosc1: levl=1\n", "presets.txt line 2: osc1: levl=1: no parameter 'osc1_levl'"},
      {"= P | bass | d | t\nosc1: level\n", "presets.txt line 2: expected key=value, got 'level'"},
      {"= P | bass | d | t\r\n\r\nfilter1: type=wobble\r\n",
       "presets.txt line 3: filter1: type=wobble: 'wobble' is not a choice for filter1_type. Use one of: lp12, lp24, "
       "hp12, hp24, bp, notch, peak, ladder, comb, formant"},
      {"= P | bass | d | t\nset: voices=inf\n", "presets.txt line 2: set: voices=inf: voices must be a finite number"},
      {"= P | bass | d | t\nmod: none>pitch=1\n", "presets.txt line 2: a modulation needs a source and a destination"},
  };
  for (const Failing& c : cases) {
    // Parsing gives one error for the whole text and no partial list; the full message is
    // compared, so rewording it in the parser means changing this table.
    const auto r = presets::parse_src(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(OndrilPresetText, HeaderFields) {
  // The text is a named string because the presets keep views into it and are read until the end
  // of the test.
  const std::string text =
      "# the first line is a comment\n"
      "= Four | lead | four fields | a, , b ,\n"
      "= Six | pad | six fields | x | -2.5 | ignored\n"
      "= Five | bell | a # is just text | | 1e1\n";
  const auto r = presets::parse_src(text);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 3u);
  const presets::Preset& four = (*r)[0];
  EXPECT_EQ(four.name, "Four");
  EXPECT_EQ(four.category, "lead");
  EXPECT_EQ(four.description, "four fields");
  // The tag field is "a, , b ,": the blank piece in the middle and the one after the last comma
  // are dropped.
  EXPECT_EQ(four.tags, (std::vector<std::string_view>{"a", "b"}));
  EXPECT_TRUE(four.params.empty());
  // The fifth field is stored as the parameter level_db, and the sixth has no effect.
  EXPECT_EQ((*r)[1].params, (dsp::ParamMap{{"level_db", -2.5}}));
  // A # starts a comment at the head of a line, as in the first line of this text, but within a
  // header it is ordinary text.
  EXPECT_EQ((*r)[2].description, "a # is just text");
  EXPECT_TRUE((*r)[2].tags.empty());
  // The level accepts exponent notation: 1e1 is read as 10.
  EXPECT_EQ((*r)[2].params, (dsp::ParamMap{{"level_db", 10.0}}));
  // The texts are views into the text read, not copies.
  EXPECT_GE(four.name.data(), text.data());
  EXPECT_LT(four.name.data(), text.data() + text.size());
}

TEST(OndrilPresetText, InheritanceCopiesParametersAndTablesButKeepsItsOwnHeader) {
  // Passing a literal directly is fine although the presets view the text, because string literals
  // last for the whole program.
  const auto r = presets::parse_src(
      "= Base | bass | base | b1, b2 | 3\n"
      "tables: T1 T2\n"
      "osc1: level=0.5\n"
      "= Child | lead | child | c1 | -1\n"
      "@ Base\n"
      "osc1: pos=0.25\n"
      "= Bare | pad | no level | c2\n"
      "@ Base\n"
      "= Base | pluck | namesake | t\n"
      "@ Base\n");
  ASSERT_TRUE(r) << r.error();
  const presets::Preset& child = (*r)[1];
  EXPECT_EQ(child.category, "lead");
  EXPECT_EQ(child.tags, (std::vector<std::string_view>{"c1"}));
  // The child names no tables, so it shows the base's two; its category and tags come from its own
  // header.
  EXPECT_EQ(child.tables, (std::vector<std::string_view>{"T1", "T2"}));
  // The base's level of 3 does not replace the child's own -1. The inherited osc1_level stays
  // beside the osc1_pos that the child adds after the copy.
  EXPECT_EQ(child.params, (dsp::ParamMap{{"level_db", -1.0}, {"osc1_level", 0.5}, {"osc1_pos", 0.25}}));
  EXPECT_EQ((*r)[2].params, (dsp::ParamMap{{"osc1_level", 0.5}}));  // inherited level dropped
  // The earlier namesake wins over the preset being defined.
  EXPECT_EQ((*r)[3].params, (dsp::ParamMap{{"osc1_level", 0.5}}));
  // Had the last preset found itself instead of the first Base, it would have no tables and no
  // osc1_level.
  EXPECT_EQ((*r)[3].tables.size(), 2u);
}

TEST(OndrilPresetText, SectionsWriteTheirPrefixedParameters) {
  struct Case {
    const char* lines;
    dsp::ParamMap params;
  };
  // Using a section such as osc2, noise, filter1 or dist also switches it on, unless on=0 is
  // given; then no switch is stored, as zero is the default. Named choices become their index:
  // ladder is the eighth filter type, so 7. Values are clamped to the parameter's range:
  // drive_db=40 gives 36 and a mod amount of 2 gives 1. A star with nothing after it adds no via
  // entry. A plain lfo step count writes just the count, while a comma list also sets the shape
  // and the step values.
  const Case cases[] = {
      {"osc2: level=0.5", {{"osc2_on", 1.0}, {"osc2_level", 0.5}}},
      {"osc2: level=0.5 on=0", {{"osc2_level", 0.5}}},
      {"env1: a=5", {{"env1_attack_ms", 5.0}}},
      {"env1: a=7 d=400 s=0.9 r=140 h=3 ac=0.5 dc=-0.5 rc=0.25",
       {{"env1_attack_ms", 7.0},
        {"env1_decay_ms", 400.0},
        {"env1_sustain", 0.9},
        {"env1_release_ms", 140.0},
        {"env1_hold_ms", 3.0},
        {"env1_attack_curve", 0.5},
        {"env1_decay_curve", -0.5},
        {"env1_release_curve", 0.25}}},
      {"set: mode=mono", {{"mode", 1.0}}},
      {"set: osc1_table=Saw soft_clip=off", {{"osc1_table", 1.0}, {"soft_clip", 0.0}}},
      {"filter1: type=ladder", {{"filter1_on", 1.0}, {"filter1_type", 7.0}}},
      {"fxfilter: cutoff=500", {{"fx_filter_on", 1.0}, {"fx_filter_cutoff", 500.0}}},
      {"dist: drive_db=40", {{"fx_dist_on", 1.0}, {"fx_dist_drive_db", 36.0}}},
      {"noise: level=0.25", {{"noise_on", 1.0}, {"noise_level", 0.25}}},
      {"lfo1: steps=4", {{"lfo1_steps", 4.0}}},
      {"lfo2: steps=0.5,1,-1", {{"lfo2_steps", 3.0}, {"lfo2_shape", 7.0}, {"lfo2_s1", 0.5}, {"lfo2_s2", 1.0}, {"lfo2_s3", -1.0}}},
      {"tables: A B\ntables:", {}},
      {"mod: env2>pitch=0.08", {{"mod1_src", 2.0}, {"mod1_dst", 44.0}, {"mod1_amt", 0.08}}},
      {"mod: lfo1>cutoff=0.5*", {{"mod1_src", 5.0}, {"mod1_dst", 33.0}, {"mod1_amt", 0.5}}},
      {"mod: lfo1>cutoff=0.5*modwheel env1>pitch=2",
       {{"mod1_src", 5.0}, {"mod1_dst", 33.0}, {"mod1_amt", 0.5}, {"mod1_via", 12.0},
        {"mod2_src", 1.0}, {"mod2_dst", 44.0}, {"mod2_amt", 1.0}}},
  };
  for (const Case& c : cases) {
    // The text is declared before the result so that it outlives the presets that view it.
    const std::string text = std::string(kHead) + c.lines + "\n";
    const auto r = presets::parse_src(text);
    ASSERT_TRUE(r) << c.lines << ": " << r.error();
    EXPECT_EQ(r->front().params, c.params) << c.lines;
  }
  // The table above compares parameters alone, so the table names of a tables line are checked
  // here.
  const std::string tables = std::string(kHead) + "tables: A B\n";
  const auto t = presets::parse_src(tables);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->front().tables, (std::vector<std::string_view>{"A", "B"}));
}

TEST(OndrilPresetText, AStepListWithAnEmptyPieceSetsCountAndShapeThenFails) {
  // The reader is driven line by line because parsing a whole text returns just the error; here
  // the half-written preset can still be inspected. A line returns nothing on success and a
  // message on failure.
  presets::TextReader reader;
  ASSERT_FALSE(reader.line(kHead));
  // The list splits into three pieces, the middle one blank. The count 3 and the shape are stored
  // first, then step 1, and the blank piece stops the line before step 3 is reached.
  const auto e = reader.line("lfo1: steps=1,,0.5");
  ASSERT_TRUE(e);
  // Searching backwards from position 0 can match just at the start, so this checks the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(e->rfind("lfo1: steps=1,,0.5: ", 0), 0u) << *e;
  const dsp::ParamMap& p = reader.presets().front().params;
  EXPECT_EQ(p.at("lfo1_steps"), 3.0);
  EXPECT_EQ(p.at("lfo1_shape"), 7.0);
  EXPECT_EQ(p.at("lfo1_s1"), 1.0);
  EXPECT_FALSE(p.count("lfo1_s2"));
  EXPECT_FALSE(p.count("lfo1_s3"));
}

TEST(OndrilPresetText, SetKvChecksTheIdAndReadsNumbersOrNames) {
  // The setter returns an error text, or nothing when it succeeds, so the false expectations below
  // mean success.
  dsp::ParamMap p;
  EXPECT_EQ(presets::set_kv(p, "nope", "1"), "no parameter 'nope'");
  // hp24 is the fourth filter type, so its name is stored as 3.
  EXPECT_FALSE(presets::set_kv(p, "filter2_type", "hp24"));
  EXPECT_FALSE(presets::set_kv(p, "glide_ms", "12.5"));
  EXPECT_FALSE(presets::set_kv(p, "level_db", "-6"));  // the default is not stored
  EXPECT_EQ(p, (dsp::ParamMap{{"filter2_type", 3.0}, {"glide_ms", 12.5}}));
  // The text is rejected before anything is written, so the earlier 12.5 survives, as the next
  // comparison shows.
  EXPECT_TRUE(presets::set_kv(p, "glide_ms", "fast"));
  EXPECT_EQ(p, (dsp::ParamMap{{"filter2_type", 3.0}, {"glide_ms", 12.5}}));
}

TEST(OndrilPresetText, TheShippedTextParses) {
  // Parsing the embedded text directly gives an error message if it is malformed; the equal sizes
  // then tie that result to the ready-made list used below.
  const auto r = presets::parse_src(presets::embedded_text());
  ASSERT_TRUE(r) << r.error();
  const auto list = presets::all();
  ASSERT_EQ(list.size(), r->size());
  std::set<std::string_view> names, categories;
  for (const presets::Preset& p : list) {
    // The insertion reports false when the name is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(names.insert(p.name).second) << p.name << " twice";
    categories.insert(p.category);
    EXPECT_FALSE(p.description.empty()) << p.name;
    EXPECT_LE(p.tables.size(), presets::kMaxTables) << p.name;
    // Table names in a preset are the exact keys of the baked tables, so a misspelt one would
    // leave the preset without its table.
    for (std::string_view t : p.tables) EXPECT_TRUE(presets::baked_table(t)) << p.name << " table " << t;
    for (const auto& [id, v] : p.params) EXPECT_TRUE(od::index(id)) << id;
  }
  // The parser refuses unknown categories, so equal counts mean that every category has at least
  // one preset.
  EXPECT_EQ(categories.size(), presets::CATEGORIES.size());
  EXPECT_EQ(list.front().name, "Sub Sine");
  EXPECT_EQ(list.front().params.at("level_db"), -2.2);
  EXPECT_EQ(list.front().tags, (std::vector<std::string_view>{"sub", "clean", "deep", "808", "simple"}));
}

TEST(OndrilPresetText, SplittersKeepOrDropEmptyFields) {
  // Both splitters trim the blanks around a field. They differ on the two adjacent bars: one keeps
  // the blank field between them, the other drops it.
  EXPECT_EQ(presets::split_fields("a | b ||c", '|'), (std::vector<std::string_view>{"a", "b", "", "c"}));
  EXPECT_EQ(presets::split_nonempty("a | b ||c", '|'), (std::vector<std::string_view>{"a", "b", "c"}));
  // The view is passed by reference and shortened: the first call takes "x" and the comma, the
  // second takes the remaining "y" and leaves nothing.
  std::string_view rest = " x ,y";
  EXPECT_EQ(presets::next_field(rest, ','), "x");
  EXPECT_EQ(presets::next_field(rest, ','), "y");
  EXPECT_TRUE(rest.empty());
}

}  // namespace
