// The "sampled" device state document: what parses to what, what is the empty state, and the
// compact text written back.
#include "engine/dsp/sampled/state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using dsp::sampled::state::State;

// The state's fields are given in the order instrument, id, articulation. A missing text stands
// for no document at all, and a missing written value means that encode returns nothing.
struct Case {
  std::optional<std::string> text;
  State parsed;
  std::optional<std::string> written;
};

TEST(SampledState, ParsesAndWritesTheDocument) {
  const State none{};
  // Keys may come in any order, null equals absent, and unknown keys are skipped with all they
  // hold. An array gives the fields by position and may stop early, but a fourth entry is refused.
  // Writing uses the object form in a fixed order and leaves out absent fields.
  const std::vector<Case> cases = {
      {R"({"id":"x"})", {std::nullopt, "x", std::nullopt}, R"({"id":"x"})"},
      {R"({"instrument":null,"id":"g","articulation":null})", {std::nullopt, "g", std::nullopt}, R"({"id":"g"})"},
      {" \t\n{\"instrument\":\"/lib/g\",\"articulation\":\"Legato\",\"id\":\"g\"}\r\n ",
       {"/lib/g", "g", "Legato"},
       R"({"instrument":"/lib/g","id":"g","articulation":"Legato"})"},
      {R"({"id":"a","colour":{"deep":[1,2,{"x":null}]},"x":7})", {std::nullopt, "a", std::nullopt}, R"({"id":"a"})"},
      {R"(["/lib/g","g"])", {"/lib/g", "g", std::nullopt}, R"({"instrument":"/lib/g","id":"g"})"},
      {R"([null,null,"sus"])", {std::nullopt, std::nullopt, "sus"}, R"({"articulation":"sus"})"},
      // Everything below is no valid document: the empty state, which writes no text.
      {R"({"id":"a","id":"b"})", none, std::nullopt},
      {R"({"id":5})", none, std::nullopt},
      {R"({"instrument":{"path":"x"}})", none, std::nullopt},
      {R"({"id":"x"} x)", none, std::nullopt},
      {R"({"id":"x"}{})", none, std::nullopt},
      {R"(["a","b","c","d"])", none, std::nullopt},
      {R"({"id":"x")", none, std::nullopt},
      {"", none, std::nullopt},
      {std::nullopt, none, std::nullopt},
      {"[]", none, std::nullopt},
      {"{}", none, std::nullopt},
      {"null", none, std::nullopt},
      {R"("id")", none, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(no text)"));
    const State s = State::parse(c.text);
    EXPECT_EQ(s, c.parsed);
    // An empty state gives no text rather than "{}", so "{}" and "[]" do not come back as they
    // went in.
    EXPECT_EQ(State::encode(s), c.written);
  }
}

TEST(SampledState, EscapedTextsRoundTrip) {
  State s;
  // Holds a quote, a backslash, a line break and a control character, which JSON does not allow
  // unescaped inside a string.
  s.instrument = "/lib/a \"quoted\" \\ name\nnext\x01";
  s.id = "piano";
  s.articulation = "Flügel – ハープ";
  const auto text = State::encode(s);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find('\n'), std::string::npos);
  // In this raw string the backslashes are literal: the line break must be written as a backslash
  // and an n.
  EXPECT_NE(text->find(R"(\"quoted\" \\ name\nnext)"), std::string::npos);
  EXPECT_EQ(State::parse(*text), s);
}

}  // namespace
