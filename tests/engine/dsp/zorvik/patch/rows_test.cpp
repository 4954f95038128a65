// Modulation routes and step patterns on a Zorvik parameter map: route edits and their refusals,
// the pattern grammar with its canonical rewriting, and the step rows read back.
#include "engine/dsp/zorvik/patch/rows.h"

#include <gtest/gtest.h>

#include "engine/dsp/zorvik/choices.h"
#include "engine/dsp/zorvik/params.h"

namespace {

using namespace dsp::zorvik;
using nlohmann::json;
namespace patch = dsp::zorvik::patch;

// Reads a row by its index, whereas m.at in these tests looks up the key and throws if it is
// absent. The index is dereferenced unchecked, so name has to be an existing row.
double at(const dsp::ParamMap& m, std::string_view name) { return value(m, *index(name)); }

// Full refusal text with the token quoted as it was typed. The tests compare it by equality, so a
// change to the parser's wording has to be made here too, and in the seq: case of
// presets_test.cpp.
std::string not_a_step(std::string_view token) {
  return "'" + std::string(token) +
         "' is not a step: a semitone number (0, 12, -5) or r for a rest, with ! accent, / glide, ~ tie";
}

// A round trip: text to steps, steps onto a map that already holds other values, and the map back
// to the same text.
TEST(ZorvikPattern, ParsesSixStepsAndFillsTheRestNeutral) {
  const auto steps = patch::parse_pattern("0 12 r 7! 5/ -5~");
  ASSERT_TRUE(steps) << steps.error();
  ASSERT_EQ(steps->size(), 6u);
  struct Want {
    int note;
    bool on, tie, accent, glide;
  };
  // Fields run note, on, tie, accent, glide, so "7!" is {7, 1, 0, 1, 0} and "-5~" is {-5, 1, 1, 0,
  // 0}. A rest is note 0 with on cleared.
  const Want want[6] = {{0, 1, 0, 0, 0}, {12, 1, 0, 0, 0}, {0, 0, 0, 0, 0},
                        {7, 1, 0, 1, 0}, {5, 1, 0, 0, 1},  {-5, 1, 1, 0, 0}};
  for (size_t i = 0; i < 6; ++i) {
    const seq::Step& s = (*steps)[i];
    EXPECT_EQ(s.note, want[i].note) << i;
    EXPECT_EQ(s.on, want[i].on) << i;
    EXPECT_EQ(s.tie, want[i].tie) << i;
    EXPECT_EQ(s.accent, want[i].accent) << i;
    EXPECT_EQ(s.glide, want[i].glide) << i;
  }
  dsp::ParamMap m = defaults();
  m["seq_s9_note"] = 5, m["seq_s9_on"] = 0, m["seq_s12_accent"] = 1;  // overwritten by the neutral step
  patch::set_pattern(m, *steps);
  EXPECT_EQ(at(m, "seq_length"), 6);
  EXPECT_EQ(at(m, "seq_s3_on"), 0);
  EXPECT_EQ(at(m, "seq_s6_note"), -5);
  EXPECT_EQ(at(m, "seq_s6_tie"), 1);
  // Neutral means a played step at note 0, not a rest, so on is 1 past the end of the pattern. The
  // three marks are summed, and one comparison with 0 covers them as long as none is negative.
  for (int n = 7; n <= 16; ++n) {
    const std::string p = "seq_s" + std::to_string(n) + "_";
    EXPECT_EQ(m.at(p + "note"), 0) << n;
    EXPECT_EQ(m.at(p + "on"), 1) << n;
    EXPECT_EQ(m.at(p + "tie") + m.at(p + "accent") + m.at(p + "glide"), 0) << n;
  }
  EXPECT_EQ(patch::pattern_text(m), "0 12 r 7! 5/ -5~");
}

// The canonical text is rebuilt from the rows by pattern_text, so these cases hold for the parser,
// the row writer and the reader together.
TEST(ZorvikPattern, RewritesToTheCanonicalText) {
  // Notes are held to -24..24, so "30" becomes "24" and "-99" becomes "-24". Repeated marks
  // collapse and come out in the order ! / ~, as "7~!/" gives "7!/~". A lone "_", "-" or "." is a
  // rest and may carry marks, and the wide and no-break spaces separate steps. The last pair sits
  // at the ends of the 32-bit range, which still clamp.
  const std::pair<const char*, const char*> cases[] = {
      {"R", "r"},         {"rest", "r"},    {"rest!", "r!"},  {"+7", "7"},      {"7~!/", "7!/~"},
      {"30", "24"},       {"-99", "-24"},   {"_ - .", "r r r"}, {"++3", "3"},   {"-!", "r!"},
      {"7!!~~", "7!~"},   {"007", "7"},     {"-0", "0"},      {"\u3000 1\u00A02 ", "1 2"},
      {"2147483647 -2147483648", "24 -24"},
  };
  for (const auto& [text, want] : cases) {
    const auto steps = patch::parse_pattern(text);
    ASSERT_TRUE(steps) << text << ": " << steps.error();
    // Starts empty rather than from the defaults, so set_pattern has to create the rows it writes.
    dsp::ParamMap m;
    patch::set_pattern(m, *steps);
    EXPECT_EQ(patch::pattern_text(m), want) << text;
  }
}

// Each bad token stands between two good steps, and the message has to name that token alone. Case
// matters beyond the accepted "R" and "rest": "Rest" and "REST" fail. 2147483648 is one past the
// 32-bit range and is refused, not clamped to 24.
TEST(ZorvikPattern, RefusesWhatIsNotAStep) {
  for (const char* token : {"!", "+", "-5x", "12?", "REST", "99999999999", "2147483648", "+-", "--5", "+r", "1.5",
                            "r7", "\u0661", "Rest", "x"}) {
    const auto steps = patch::parse_pattern(std::string("0 ") + token + " 3");
    ASSERT_FALSE(steps) << token;
    EXPECT_EQ(steps.error(), not_a_step(token)) << token;
  }
  const std::string sixteen = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
  EXPECT_TRUE(patch::parse_pattern(sixteen));
  EXPECT_EQ(patch::parse_pattern(sixteen + " 16").error(), "a pattern has at most 16 steps");
  // The seventeenth token is also malformed, yet the step limit is what gets reported: the count
  // is checked before that token is read.
  EXPECT_EQ(patch::parse_pattern(sixteen + " x").error(), "a pattern has at most 16 steps");
  EXPECT_EQ(patch::parse_pattern("   ").error(), "the pattern is empty");
  EXPECT_EQ(patch::parse_pattern("").error(), "the pattern is empty");
  EXPECT_EQ(patch::parse_pattern("\u3000\n").error(), "the pattern is empty");
}

TEST(ZorvikPattern, ReadsTheStepRows) {
  dsp::ParamMap m = defaults();
  EXPECT_EQ(patch::pattern_text(m), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(patch::pattern_text({}), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");  // absent rows read as defaults
  // The length is rounded, half away from zero, and held to 1..16: 2.5 gives 3, 3.4 gives 3, 0 and
  // -7 give 1, 40 gives 16. steps_of and pattern_length have to agree on it.
  const std::pair<double, size_t> lengths[] = {{3.4, 3}, {0, 1}, {40, 16}, {2.5, 3}, {-7, 1}, {16, 16}};
  for (const auto& [len, want] : lengths) {
    m["seq_length"] = len;
    EXPECT_EQ(patch::steps_of(m).size(), want) << len;
    EXPECT_EQ(patch::pattern_length(m), want) << len;
  }
  m["seq_length"] = 4;
  m["seq_s1_on"] = 0.5;      // exactly half is off
  m["seq_s2_accent"] = 0.5;
  m["seq_s2_glide"] = 0.51;
  m["seq_s3_note"] = 2.5;    // half away from zero
  m["seq_s4_note"] = -300;   // saturated to -128
  m["seq_s4_tie"] = 1;
  // A flag needs more than 0.5, so step 1 is a rest, and step 2 loses its accent but keeps the
  // glide at 0.51. The note -128 shows that reading rows does not apply the parser's limit of 24.
  EXPECT_EQ(patch::pattern_text(m), "r 0/ 3 -128~");
  m["seq_s4_note"] = 200;
  EXPECT_EQ(patch::steps_of(m)[3].note, 127);
}

// One map is carried through the edits, so the row each call lands in depends on the calls before
// it. set_mod answers nothing on success and a message on refusal, hence ASSERT_FALSE.
TEST(ZorvikMod, EditsTheSameRouteOrTheFirstFreeRow) {
  dsp::ParamMap m = defaults();
  // The defaults already route lfo1 to pitch in row 1, so this edits that row and leaves row 2
  // free.
  ASSERT_FALSE(patch::set_mod(m, json{{"from", "lfo1"}, {"to", "pitch"}, {"amount", 0.5}}));
  EXPECT_EQ(m.at("mod1_amount"), 0.5);
  EXPECT_EQ(m.at("mod1_wheel"), 1);  // no "wheel": the flag stays
  EXPECT_EQ(m.at("mod2_amount"), 0);

  // A new route, so it takes row 2, the first free one. The amount 2 is held to 1.
  ASSERT_FALSE(patch::set_mod(m, json{{"from", "lfo2"}, {"to", "cutoff"}, {"amount", 2}}));
  EXPECT_EQ(m.at("mod2_src"), 2);
  EXPECT_EQ(m.at("mod2_dst"), 3);
  EXPECT_EQ(m.at("mod2_amount"), 1);
  EXPECT_EQ(m.at("mod2_wheel"), 0);

  // Aliases of the choice rows; "wheel" written when it is a boolean, ignored otherwise.
  ASSERT_FALSE(patch::set_mod(m, json{{"from", "mw"}, {"to", "res"}, {"amount", -3}, {"wheel", true}, {"x", 1}}));
  EXPECT_EQ(m.at("mod3_src"), 9);
  EXPECT_EQ(m.at("mod3_dst"), 4);
  EXPECT_EQ(m.at("mod3_amount"), -1);
  EXPECT_EQ(m.at("mod3_wheel"), 1);
  // These names resolve to the same source and destination as "mw" and "res", so row 3 is edited
  // and no second row is filled.
  ASSERT_FALSE(patch::set_mod(m, json{{"from", "modwheel"}, {"to", "resonance"}, {"amount", 0.25}, {"wheel", 1}}));
  EXPECT_EQ(m.at("mod3_amount"), 0.25);
  EXPECT_EQ(m.at("mod3_wheel"), 1);

  // Amount 0 frees the route's row: all four values 0; the next route takes that row.
  ASSERT_FALSE(patch::set_mod(m, json{{"from", "lfo2"}, {"to", "cutoff"}, {"amount", 0}}));
  for (const char* k : {"mod2_src", "mod2_dst", "mod2_amount", "mod2_wheel"}) EXPECT_EQ(m.at(k), 0) << k;
  ASSERT_FALSE(patch::set_mod(m, json{{"from", "velocity"}, {"to", "amp"}, {"amount", 0.3}, {"wheel", false}}));
  EXPECT_EQ(m.at("mod2_src"), 7);
  EXPECT_EQ(m.at("mod2_wheel"), 0);

  // A row with a source but no destination, or a destination and amount 0, counts as free.
  dsp::ParamMap half = defaults();
  // The six rows hold the same route, source 3 to destination 5. Only row 4 then drops to amount
  // 0, and since noise is source 6 no row matches, so the new route has to land in row 4.
  for (int r = 1; r <= 6; ++r) {
    const std::string p = "mod" + std::to_string(r) + "_";
    half[p + "src"] = 3, half[p + "dst"] = 5, half[p + "amount"] = 0.5;
  }
  half["mod4_amount"] = 0;
  ASSERT_FALSE(patch::set_mod(half, json{{"from", "noise"}, {"to", "drive"}, {"amount", 0.1}}));
  EXPECT_EQ(half.at("mod4_src"), 6);
}

TEST(ZorvikMod, RefusalsChangeNothing) {
  dsp::ParamMap busy = defaults();
  const char* srcs[] = {"lfo2", "osc3", "filter_env", "amp_env", "noise", "velocity"};
  // Six different sources into destination 3 (cutoff) fill the table, and none of them is lfo1 to
  // pitch, the route tried next.
  for (int r = 0; r < 6; ++r) {
    const std::string p = "mod" + std::to_string(r + 1) + "_";
    busy[p + "src"] = *enum_value(*index("mod1_src"), srcs[r]);
    busy[p + "dst"] = 3;
    busy[p + "amount"] = 0.2;
  }
  const dsp::ParamMap before = busy;
  const std::string in_use = "all six modulation rows are in use; set one's amount to 0 to free it";
  EXPECT_EQ(patch::set_mod(busy, json{{"from", "lfo1"}, {"to", "pitch"}, {"amount", 1}}), in_use);
  EXPECT_EQ(busy, before);
  // The same route is still found among six busy rows.
  dsp::ParamMap edit = busy;
  // noise is the fifth source in the list, hence row 5. Matching an existing route has to come
  // before the check for a free row, or a full table could not be edited.
  EXPECT_FALSE(patch::set_mod(edit, json{{"from", "noise"}, {"to", "cutoff"}, {"amount", 0.9}}));
  EXPECT_EQ(edit.at("mod5_amount"), 0.9);

  // The expected texts come from enum_value itself, so set_mod has to hand its message on
  // unchanged.
  const auto src_message = enum_value(*index("mod1_src"), "wobble").error();
  const auto dst_message = enum_value(*index("mod1_dst"), "nowhere").error();
  // A value that is not an object is reported as lacking 'from', and a field of the wrong type,
  // such as null or "0.5" in quotes, counts as missing. The wobble and nowhere case has no amount
  // either, which puts the source name ahead of both other checks.
  const std::pair<json, std::string> cases[] = {
      {json{{"to", "pitch"}, {"amount", 1}}, "each mod needs 'from'"},
      {json{{"from", 1}, {"to", "pitch"}, {"amount", 1}}, "each mod needs 'from'"},
      {json::array({"lfo1", "pitch", 1}), "each mod needs 'from'"},
      {json("lfo1"), "each mod needs 'from'"},
      {json{{"from", "lfo1"}, {"amount", 1}}, "each mod needs 'to'"},
      {json{{"from", "lfo1"}, {"to", nullptr}, {"amount", 1}}, "each mod needs 'to'"},
      {json{{"from", "lfo1"}, {"to", "pitch"}}, "each mod needs 'amount' (-1 to 1)"},
      {json{{"from", "lfo1"}, {"to", "pitch"}, {"amount", "0.5"}}, "each mod needs 'amount' (-1 to 1)"},
      {json{{"from", "wobble"}, {"to", "pitch"}, {"amount", 1}}, src_message},
      {json{{"from", "wobble"}, {"to", "nowhere"}}, src_message},  // the source first
      {json{{"from", "lfo1"}, {"to", "nowhere"}, {"amount", 1}}, dst_message},
  };
  for (const auto& [route, want] : cases) {
    dsp::ParamMap m = defaults();
    EXPECT_EQ(patch::set_mod(m, route), want) << route.dump();
    EXPECT_EQ(m, defaults()) << route.dump();
  }
  // Makes sure the message really names the bad word; two empty texts would also have compared
  // equal above.
  EXPECT_NE(src_message.find("wobble"), std::string::npos);
}

}  // namespace
