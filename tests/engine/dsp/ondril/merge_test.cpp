// Value names, typed values, the parameter merge and the suggestions for unknown names, as a
// user, a preset file or a command meets them: aliases and names read back to their indices,
// exact error texts that quote the user's text, and the stored map after every bad input.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/tables.h"

namespace {

namespace od = dsp::ondril;
using Names = std::vector<std::string_view>;

// Takes the value straight out of the lookup, so every row name in the tables below has to be a
// real parameter name.
uint32_t row(std::string_view name) { return od::index(name).value(); }

// Builds the expected list in an error text. The separator goes in front of a name once something
// has been written, so {"a", "b"} gives "a, b" and an empty list gives an empty string.
std::string joined(const Names& n) {
  std::string out;
  for (std::string_view s : n) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

// Pins the size and both ends of each list, so a name added, dropped or moved at an end shows up
// here. Stored values are indices into these lists, which makes their order part of what a saved
// value means.
TEST(OndrilValues, NameListsByRow) {
  const struct {
    std::string_view name;
    size_t count;  // 0: none
    std::string_view first, last;
  } cases[] = {
      {"osc1_table", 163, "Basic Shapes", "User 3"},  {"osc3_table", 163, "Basic Shapes", "User 3"},
      {"mod1_dst", 147, "none", "fx_pump_mix"},       {"mod32_dst", 147, "none", "fx_pump_mix"},
      {"fx_gate_rate", 16, "off", "1/32"},            {"fx_pump_rate", 16, "off", "1/32"},
      {"lfo2_sync", 16, "off", "1/32"},               {"mod5_via", 23, "none", "note_slide"},
      {"filter2_type", 10, "lp12", "formant"},        {"fx_filter_type", 4, "lp", "notch"},
      {"lfo4_shape", 8, "sine", "steps"},             {"sub_shape", 4, "sine", "square"},
      {"osc2_warp_src", 4, "osc1", "sub"},            {"osc2_warp", 10, "off", "quantize"},
      {"mode", 3, "poly", "legato"},                  {"fx_resonator_chord", 6, "unison", "sus"},
      {"osc1_level", 0, "", ""},                      {"soft_clip", 0, "", ""},
      {"voices", 0, "", ""},                          {"mod1_amt", 0, "", ""},
  };
  for (const auto& c : cases) {
    const auto n = od::enum_names(row(c.name));
    // A plain number or on/off row has no list at all, rather than an empty one. The loop has to
    // move on here, because the checks below dereference the optional.
    if (c.count == 0) {
      EXPECT_FALSE(n.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(n.has_value()) << c.name;
    EXPECT_EQ(n->size(), c.count) << c.name;
    EXPECT_EQ(n->front(), c.first) << c.name;
    EXPECT_EQ(n->back(), c.last) << c.name;
  }
  // Each modulation slot takes four rows with the destination second, so slot s = 2 has its
  // destination at kModRow + 9. All slots must offer the same 147 names.
  for (uint32_t s = 0; s < od::kModSlots; ++s) EXPECT_EQ(od::enum_names(od::kModRow + 4 * s + 1)->size(), 147u) << s;
  EXPECT_FALSE(od::enum_names(501).has_value());
}

// Turns a stored number into a name by rounding to an index. The two ends differ: below zero is
// clamped to the first name, while past the last index there is no name.
TEST(OndrilValues, EnumText) {
  const uint32_t f = row("filter1_type");
  // The ladder is index 7 and the peak is 6, so rounding halves to even would give "peak" here.
  EXPECT_EQ(od::enum_text(f, 6.5), "ladder");  // half away from zero
  EXPECT_EQ(od::enum_text(f, 0.49), "lp12");
  EXPECT_EQ(od::enum_text(f, -3.0), "lp12");  // negative reads as 0
  EXPECT_EQ(od::enum_text(f, 9.0), "formant");
  // 9.5 rounds to 10, one more than the last index of the ten filter types.
  EXPECT_FALSE(od::enum_text(f, 9.5).has_value());  // past the end
  // NaN cannot be turned into an index, so it has to be caught before any conversion to an
  // integer.
  EXPECT_FALSE(od::enum_text(f, std::nan("")).has_value());
  EXPECT_FALSE(od::enum_text(row("osc1_level"), 0.0).has_value());
  EXPECT_EQ(od::enum_text(row("mod1_dst"), 33.0), "filter1_cutoff");
  EXPECT_EQ(od::enum_text(row("osc2_table"), 159.0), "Shift Register");
}

// Every value name of every choice row reads back to its own index, whatever the letter case
// and punctuation it is typed with.
TEST(OndrilValues, ValueNamesRoundTrip) {
  // Walks the whole parameter table, so a new choice row is covered without being listed here. It
  // also fails when two names in one row differ just by case or by underscore against space, since
  // one of them would read back as the other's index.
  for (uint32_t r = 0; r < od::kRows; ++r) {
    const auto names = od::enum_names(r);
    if (!names) continue;
    for (size_t i = 0; i < names->size(); ++i) {
      const auto text = od::enum_text(r, double(i));
      ASSERT_TRUE(text.has_value()) << od::PARAMS[r].name << " " << i;
      const auto back = od::enum_value(r, *text);
      ASSERT_TRUE(back.ok()) << od::PARAMS[r].name << " '" << *text << "': " << back.error();
      EXPECT_EQ(*back, double(i)) << od::PARAMS[r].name << " '" << *text << "'";
      std::string shouted;
      // The cast matters because toupper is undefined for a negative char, which a byte above 127
      // can be.
      for (char c : *text) shouted += c == '_' ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
      // For "note_slide" the text typed is " NOTE SLIDE!": outer space, inner space, capitals and
      // a trailing mark all have to be ignored.
      const auto loud = od::enum_value(r, " " + shouted + "!");
      ASSERT_TRUE(loud.ok()) << od::PARAMS[r].name << " '" << shouted << "'";
      EXPECT_EQ(*loud, double(i)) << od::PARAMS[r].name << " '" << shouted << "'";
    }
  }
}

// A text is read against its own row, so "lp" means index 0 here as a short form of lp12.
// Shortened names work where they lead to one choice: "shift reg" finds Shift Register at 159, and
// "pump_mix" finds fx_pump_mix, the last of the 147 destinations, at 146.
TEST(OndrilValues, AliasesAndPartialNames) {
  const struct {
    std::string_view row, text;
    double want;
  } cases[] = {
      {"filter1_type", "Low Pass", 0},   {"filter1_type", "lp", 0},       {"filter1_type", "LPF", 0},
      {"filter1_type", "lowpass12", 0},  {"filter1_type", "lp4", 1},      {"filter1_type", "Lowpass-24", 1},
      {"filter2_type", "hp", 2},         {"filter2_type", "HighPass24", 3}, {"filter2_type", "bandpass", 4},
      {"filter2_type", "bp12", 4},       {"filter1_type", "Moog", 7},     {"filter1_type", "ladder24", 7},
      {"filter1_type", "vowel", 9},      {"lfo2_shape", "S&H", 5},        {"lfo2_shape", "random", 5},
      {"lfo2_shape", "Sample and Hold", 5}, {"lfo2_shape", "ramp", 2},    {"lfo2_shape", "saw", 2},
      {"lfo2_shape", "ramp down", 3},    {"lfo2_shape", "tri", 1},        {"lfo1_shape", "drawn", 7},
      {"lfo1_shape", "pulse", 4},        {"lfo1_shape", "noise", 6},      {"sub_shape", "ramp", 2},
      {"sub_shape", "Ramp-Up", 2},       {"lfo1_sync", "1 bar", 3},
      {"lfo1_sync", "free", 0},          {"lfo1_sync", "0", 0},           {"lfo1_sync", "2 bars", 2},
      {"lfo1_sync", "4bar", 1},          {"lfo1_sync", "1/8d", 9},        {"fx_delay_sync", "none", 0},
      {"fx_gate_rate", "bar", 3},        {"mod3_src", "MW", 12},          {"mod3_src", "note", 10},
      {"mod3_src", "pressure", 11},      {"mod3_src", "PB", 13},          {"mod3_via", "vel", 9},
      {"mod3_via", "AmpEnv", 1},         {"mod3_src", "rand", 14},        {"mod3_dst", "cutoff", 33},
      {"mod3_dst", "vibrato", 45},       {"mod3_dst", "res", 34},         {"mod3_dst", "volume", 46},
      {"osc1_warp", "PD", 8},            {"osc1_warp", "phase distortion", 8}, {"osc1_warp", "bend", 2},
      {"osc1_warp", "AM", 7},            {"fx_dist_type", "crush", 5},    {"fx_dist_type", "fold", 4},
      {"osc1_table", "soft saw", 52},    {"osc1_table", "shift reg", 159}, {"osc2_table", "user 2", 161},
      {"mod1_dst", "pump_mix", 146},
  };
  for (const auto& c : cases) {
    const auto got = od::enum_value(row(c.row), c.text);
    ASSERT_TRUE(got.ok()) << c.row << " '" << c.text << "': " << got.error();
    EXPECT_EQ(*got, c.want) << c.row << " '" << c.text << "'";
  }
}

// The hint takes one of three forms: the whole list for a short row, just the names that contain
// the text when a long row has some, or a pointer to a command that lists them when it has none.
// So " organ " gets six table names, while "Kazoo" is sent to synth_tables. The user's text is
// quoted as typed, with its spaces and punctuation, even when it is empty.
TEST(OndrilValues, ChoiceErrors) {
  std::vector<std::string_view> sources(od::MOD_SOURCES.begin(), od::MOD_SOURCES.end());
  const struct {
    std::string_view row, text, error;
  } cases[] = {
      {"fine", "wide", "'fine' is a number, not a named choice"},
      {"mod1_src", "macro", ""},  // filled below: the whole source list
      {"filter1_type", "Lo Pass!", "'Lo Pass!' is not a choice for filter1_type. Use one of: lp12, lp24, hp12, "
                                   "hp24, bp, notch, peak, ladder, comb, formant"},
      {"filter1_type", "", "'' is not a choice for filter1_type. Use one of: lp12, lp24, hp12, hp24, bp, notch, "
                           "peak, ladder, comb, formant"},
      {"mod1_dst", "wobble-ness", "'wobble-ness' is not a choice for mod1_dst. See fx_params with all=true"},
      {"osc1_table", "Kazoo", "'Kazoo' is not a choice for osc1_table. See synth_tables"},
      {"osc3_table", " organ ", "' organ ' is not a choice for osc3_table. Use one of: Drawbar Organ, Pipe Organ, "
                                "Jazz Organ, Hollow Organ, Gospel Organ, Theatre Organ"},
      {"mod2_dst", "osc1_p", "'osc1_p' is not a choice for mod2_dst. Use one of: osc1_pos, osc1_pan"},
  };
  // Kept in a string of its own because the table holds string_views, and a view of a text joined
  // inside the table would dangle. The empty error in the mod1_src case stands for this text.
  const std::string macro = "'macro' is not a choice for mod1_src. Use one of: " + joined(sources);
  for (const auto& c : cases) {
    const auto got = od::enum_value(row(c.row), c.text);
    // The value is dereferenced in the message alone, which is evaluated when the assertion fails,
    // that is, when there is a value to print.
    ASSERT_FALSE(got.ok()) << c.row << " '" << c.text << "' gave " << *got;
    EXPECT_EQ(got.error(), c.error.empty() ? macro : std::string(c.error)) << c.row;
  }
}

// The result has two layers: the outer optional is empty when the parameter name is unknown, and
// the inner result holds either the value or an error about the text. Numbers must fill the whole
// text apart from outer white space, so "0.5 dB" is refused instead of being read as 0.5.
TEST(OndrilValues, TypedTexts) {
  const struct {
    std::string_view name, text;
    double want;
    std::string_view error;  // empty: reads as want
  } cases[] = {
      {"soft_clip", " Yes ", 1, ""},      {"soft_clip", "OFF", 0, ""},       {"soft_clip", "true", 1, ""},
      {"soft_clip", "0", 0, ""},          {"soft_clip", "maybe", 0, "soft_clip is on/off"},
      {"soft_clip", "2", 0, "soft_clip is on/off"},
      {"osc1_level", " 0.5 ", 0.5, ""},   {"osc1_level", "\t-1e-3\n", -0.001, ""}, {"osc1_level", ".25", 0.25, ""},
      {"osc1_level", "half", 0, "osc1_level needs a number"},
      {"osc1_level", "0,5", 0, "osc1_level needs a number"},
      {"osc1_level", "0.5 dB", 0, "osc1_level needs a number"},
      {"osc1_level", "", 0, "osc1_level needs a number"},
      {"voices", "8", 8, ""},             {"filter1_type", "moog", 7, ""},
      {"mod1_src", "nothing", 0, "'nothing' is not a choice for mod1_src. Use one of: none, env1, env2, env3, "
                                 "env4, lfo1, lfo2, lfo3, lfo4, velocity, keytrack, aftertouch, modwheel, pitchbend, "
                                 "random, macro1, macro2, macro3, macro4, chaos, follower, note_pressure, note_slide"},
  };
  for (const auto& c : cases) {
    const auto got = od::string_value(c.name, c.text);
    ASSERT_TRUE(got.has_value()) << c.name;
    // For a case with an error text, want is a filler and is not compared.
    if (c.error.empty()) {
      ASSERT_TRUE(got->ok()) << c.name << " '" << c.text << "': " << got->error();
      EXPECT_EQ(**got, c.want) << c.name << " '" << c.text << "'";
    } else {
      ASSERT_FALSE(got->ok()) << c.name << " '" << c.text << "'";
      EXPECT_EQ(got->error(), c.error) << c.name << " '" << c.text << "'";
    }
  }
  // An unknown parameter name gives no result at all, not an error text; the caller has to tell
  // the two apart.
  EXPECT_FALSE(od::string_value("osc9_level", "0.5").has_value());
  // Infinity and NaN are accepted as numbers at this stage. The merge is what refuses them, with
  // its "must be a finite number" error.
  EXPECT_TRUE(std::isinf(**od::string_value("level_db", "inf")));
  EXPECT_TRUE(std::isnan(**od::string_value("level_db", " NaN ")));
}

// A host that sets a decimal-comma locale changes nothing: "0.5" still means a half.
TEST(OndrilValues, NumbersIgnoreTheLocale) {
  // Copied into a string because later setlocale calls may overwrite the buffer the returned
  // pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  bool comma = false;
  // Which locales are installed depends on the machine, so several names are tried and the first
  // that really uses a comma is kept.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
      // Affects just the wording of the failure message; the test runs whether or not a comma
      // locale was found.
      comma = true;
      break;
    }
  // This facet needs nothing installed, so the C++ side has a decimal comma on every machine.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The new locale owns the facet and deletes it. A locale built with a custom facet has no name,
  // so making it global leaves the C locale chosen above in place.
  const std::locale cpp_before = std::locale::global(std::locale(std::locale::classic(), new Comma));
  const auto half = od::string_value("osc1_level", "0.5");
  const auto comma_text = od::string_value("osc1_level", "0,5");
  // Both locales are restored before the first assertion, since a failing ASSERT returns at once
  // and would leave later tests under a comma locale. The C++ one goes first: setting a named
  // global locale also sets the C locale, which the next line then puts back to its saved value.
  std::locale::global(cpp_before);
  std::setlocale(LC_ALL, before.c_str());
  ASSERT_TRUE(half->ok());
  EXPECT_EQ(**half, 0.5) << (comma ? "under a decimal-comma C locale" : "under a decimal-comma C++ locale");
  EXPECT_FALSE(comma_text->ok());
}

// A value is rounded where the row needs whole steps, limited to the row's range, and then
// compared with the default; a match removes the entry. So 12.4 voices becomes 12, the default,
// and the stored 5 disappears, while 40 is limited to 32 and stored.
TEST(OndrilMerge, LegalValuesAndTheSparseMap) {
  const struct {
    std::string_view name;
    double in;
    std::optional<double> stored;  // none: the name is absent afterwards
  } cases[] = {
      {"osc1_level", 0.7, std::nullopt},  // the default
      {"osc1_level", 0.71, 0.71},        {"osc1_level", 3.0, 1.0},       {"voices", 40, 32},
      {"voices", 0.2, 1},                {"voices", 12.4, std::nullopt}, {"osc1_octave", 2.5, 3},
      {"osc1_octave", -2.5, -3},         {"osc1_octave", 0.4, std::nullopt}, {"mod1_dst", 200, 146},
      {"mod1_dst", 33.5, 34},            {"mod1_src", 99, 22},           {"filter1_type", 7.5, 8},
      {"filter1_type", 40, 9},           {"osc1_table", 500, 162},       {"soft_clip", 0.3, 0},
      {"soft_clip", 0.5, std::nullopt},  {"level_db", -6, std::nullopt}, {"level_db", -100, -36},
      {"fx_pump_rate", 0, 1},
  };
  for (const auto& c : cases) {
    // A new map for each case. The first three entries hold values other than the defaults, so the
    // cases that end at a default must erase an entry and not merely skip writing one. The last is
    // no Ondril parameter, which shows that the merge checks the names in the edits and not those
    // already in the map.
    dsp::ParamMap map = {{"osc1_level", 0.2}, {"level_db", 3.0}, {"voices", 5.0}, {"zz_kept", 1.0}};
    const std::string name(c.name);
    const auto err = od::merge(map, {{name, c.in}});
    ASSERT_FALSE(err.has_value()) << c.name << ": " << *err;
    if (c.stored) {
      ASSERT_TRUE(map.count(name)) << c.name << " " << c.in;
      // An exact comparison: 0.71 has to stay the same double, which a trip through float would
      // change.
      EXPECT_EQ(map.at(name), *c.stored) << c.name << " " << c.in;
    } else {
      EXPECT_FALSE(map.count(name)) << c.name << " " << c.in;
    }
    EXPECT_EQ(map.at("zz_kept"), 1.0);  // other entries are not touched
  }
}

// The merge is not all or nothing. Edits are applied in name order, and those before the failing
// one stay written: level_db sorts before osc1_level, so its -3 is kept when the infinity after it
// is refused. A caller that needs all or nothing has to merge into a copy.
TEST(OndrilMerge, StopsAtTheFirstFailingEntry) {
  const dsp::ParamMap start = {{"osc1_level", 0.2}, {"voices", 5.0}};
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    dsp::ParamMap edits;
    std::string error;
    dsp::ParamMap after;
  } cases[] = {
      {"the first name in name order fails: nothing written",
       {{"a", 1.0}, {"osc1_level", 0.5}, {"zz", 1.0}},
       "Ondril has no parameter 'a'. Close: " + joined(od::similar("a")),
       start},
      {"a later name fails: the entries before it are written",
       {{"osc1_level", 0.5}, {"zz", 1.0}},
       "Ondril has no parameter 'zz'. Sections: osc1-3_*, sub_*, noise_*, filter1-2_*, env1-4_*, lfo1-4_*, "
       "mod1-32_*, macro1-4, fx_<unit>_* (fx_params all=true lists everything)",
       {{"osc1_level", 0.5}, {"voices", 5.0}}},
      {"an infinite value", {{"level_db", inf}}, "level_db must be a finite number", start},
      {"not a number", {{"voices", std::nan("")}}, "voices must be a finite number", start},
      {"a minus infinity after a good entry",
       {{"level_db", -3.0}, {"osc1_level", -inf}},
       "osc1_level must be a finite number",
       {{"level_db", -3.0}, {"osc1_level", 0.2}, {"voices", 5.0}}},
      {"a typo of a name", {{"osc1_levl", 0.5}}, "", start},
  };
  for (const auto& c : cases) {
    dsp::ParamMap map = start;
    const auto err = od::merge(map, c.edits);
    ASSERT_TRUE(err.has_value()) << c.what;
    // An empty error means that the wording is not compared; the case still requires an error and
    // an unchanged map.
    if (!c.error.empty()) {
      EXPECT_EQ(*err, c.error) << c.what;
    }
    EXPECT_EQ(map, c.after) << c.what;
  }
  // The expected text for 'a' was built from this same function, so it would agree even with a
  // wrong list; the size is therefore checked separately, at the limit of 24.
  EXPECT_EQ(od::similar("a").size(), 24u);
}

// Two passes are at work: the first looks for the text inside parameter names, and the second
// falls back on the part before the first underscore. "cutof" is found by the first, while
// "osc1_levl" occurs in no name and gets the whole osc1 section through the second.
TEST(OndrilMerge, Suggestions) {
  Names osc1;
  for (uint32_t r = od::kOscRow; r < od::kOscRow + od::kOscRows; ++r) osc1.push_back(od::PARAMS[r].name);
  ASSERT_EQ(osc1.size(), 18u);
  EXPECT_EQ(od::similar("osc1_levl"), osc1);
  EXPECT_EQ(od::similar("cutof"), (Names{"filter1_cutoff", "filter2_cutoff", "fx_filter_cutoff"}));
  // "lfo3_x" is in no name either, so all 17 rows that start with lfo3 come back, in table order.
  EXPECT_EQ(od::similar("lfo3_x"),
            (Names{"lfo3_shape", "lfo3_rate", "lfo3_sync", "lfo3_retrig", "lfo3_poly", "lfo3_phase", "lfo3_fade_ms",
                   "lfo3_smooth", "lfo3_steps", "lfo3_s2", "lfo3_s3", "lfo3_s4", "lfo3_s5", "lfo3_s6", "lfo3_s7",
                   "lfo3_s8", "lfo3_s9"}));
  EXPECT_TRUE(od::similar("zz").empty());
  EXPECT_TRUE(od::similar("os_level_x").empty());  // first word shorter than 3 bytes, no key match
  EXPECT_TRUE(od::similar("OSC1_levl").empty());   // the second pass keeps the letter case
  // More than 24 matches: the first 24 in table order.
  Names fx;
  for (uint32_t r = od::kFxRow; r < od::kFxRow + 24; ++r) fx.push_back(od::PARAMS[r].name);
  // The first pass ignores letter case, so capitals find the lower-case fx_ rows. Two letters are
  // too short for the second pass, so this result comes from the first.
  EXPECT_EQ(od::similar("FX"), fx);
  // The message follows from the suggestions: a "Close" list when there are some, the overview of
  // the sections when there are none.
  EXPECT_EQ(od::no_parameter("cutof"),
            "Ondril has no parameter 'cutof'. Close: filter1_cutoff, filter2_cutoff, fx_filter_cutoff");
  EXPECT_EQ(od::no_parameter("zz"),
            "Ondril has no parameter 'zz'. Sections: osc1-3_*, sub_*, noise_*, filter1-2_*, env1-4_*, lfo1-4_*, "
            "mod1-32_*, macro1-4, fx_<unit>_* (fx_params all=true lists everything)");
}

}  // namespace
