// The Ondril device state: forgiving reading in both forms, the edge cases of the empty state,
// writing only what there is to keep, the three user slots, and hostile texts.
#include "engine/dsp/ondril/patch.h"

#include <gtest/gtest.h>

namespace {

using dsp::ondril::patch::State;
using dsp::ondril::recipes::UserTable;
namespace patch = dsp::ondril::patch;

// Written without spaces and in the key order encode() uses, so the writing tests can compare
// whole texts.
const char* kTable = R"({"name":"T","about":"x","frames":1,"harm":1,"data":"//8AAA=="})";
// The same table as kTable, field by field, for comparing what was parsed.
const UserTable kRecord{"T", "x", 1, 1, "//8AAA=="};

std::string with_table(const char* before, const char* after) { return std::string(before) + kTable + after; }

// State::parse reports no errors. A text it cannot accept gives the empty state, so each case
// checks only the preset and the number of user entries.
TEST(OndrilState, Reading) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> preset;
    size_t users;
  };
  // Both texts put the excess under a key that is otherwise ignored: depth and length limits apply
  // to the whole text, not only to the parts that are kept.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string big = R"({"preset":"A","pad":")" + std::string(patch::kMaxStateText, 'x') + "\"}";
  // A preset of the wrong type is merely dropped, but a bad user list or a single bad entry voids
  // the whole text, a good preset included. Entries may be objects, five-element arrays or null.
  // frames has to be written as an integer, so 32.0 fails, and 4294967296 is one past the largest
  // unsigned 32-bit value. The list is not cut to three at this stage.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0},
      {"", std::nullopt, 0},
      {"[]", std::nullopt, 0},
      {R"({"preset": 5})", std::nullopt, 0},
      {R"(["Pad"])", "Pad", 0},
      {R"(["Pad", [], 1])", std::nullopt, 0},
      {R"({"preset": "Pad"})", "Pad", 0},
      {R"({"preset": null, "user": [null, null, null]})", std::nullopt, 3},
      {R"({"preset": "A", "extra": [1, 2]})", "A", 0},
      {"{\"preset\": \"A\"} \n\t\r ", "A", 0},
      {R"({"preset":"A","user":[{"name":"a","about":"","frames":32,"harm":1,"data":""}]})", "A", 1},
      {R"({"preset":"A","user":[["a","",1,1,""],null]})", "A", 2},
      {with_table(R"({"user":[)", R"(,null,null,null,null]})"), std::nullopt, 5},
      {with_table(R"(["B",[null,)", "]]"), "B", 2},
      // Unreadable: the whole text is the empty state.
      {R"({"preset": "A", "preset": "B"})", std::nullopt, 0},
      {with_table(R"({"preset":"A","user":[)", R"(,{"name":"a","name":"b","about":"","frames":1,"harm":1,"data":""}]})"),
       std::nullopt, 0},
      {R"({"preset":"A","user":{}})", std::nullopt, 0},
      {R"({"preset":"A","user":null})", std::nullopt, 0},
      {R"(["A", null])", std::nullopt, 0},
      {R"({"preset":"A","user":[{"name":"a","about":"","frames":32.0,"harm":1,"data":""}]})", std::nullopt, 0},
      {R"({"preset":"A","user":[{"name":"a","about":"","frames":4294967296,"harm":1,"data":""}]})", std::nullopt, 0},
      {R"({"preset":"A","user":[["a","",1,1]]})", std::nullopt, 0},
      {R"({"preset":"A","user":[{"name":"a","frames":1,"harm":1,"data":""}]})", std::nullopt, 0},
      {R"({"preset":"A","user":[5]})", std::nullopt, 0},
      {R"({"preset":"A","user":[{"name":"a"}]})", std::nullopt, 0},
      {R"({"preset":"A"} x)", std::nullopt, 0},
      {R"({"preset":"A")", std::nullopt, 0},
      {R"({"preset":"A","x":)" + deep + "}", std::nullopt, 0},
      {big, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const State s = State::parse(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt);
    // Shortened so that a failure on the oversized text does not flood the log.
    const std::string label = c.text ? c.text->substr(0, 80) : "(none)";
    EXPECT_EQ(s.preset, c.preset) << label;
    EXPECT_EQ(s.user.size(), c.users) << label;
  }
  // The table in a five-entry list is the record itself.
  const State five = State::parse(with_table(R"({"user":[)", R"(,null,null,null,null]})"));
  ASSERT_EQ(five.user.size(), 5u);
  EXPECT_EQ(five.user[0], kRecord);
  EXPECT_FALSE(five.user[1]);
}

TEST(OndrilState, WritingAndThreeSlots) {
  EXPECT_EQ(State{}.encode(), std::nullopt);
  // Three empty slots and no preset are nothing to keep, so the result is no text at all instead
  // of an empty object.
  EXPECT_EQ(State::parse(R"({"preset": null, "user": [null, null, null]})").encode(), std::nullopt);
  // Unknown keys do not survive a round trip, and the user list is written even when empty.
  EXPECT_EQ(State::parse(R"({"preset": "A", "extra": [1, 2]})").encode(), R"({"preset":"A","user":[]})");
  const State one{std::nullopt, {kRecord}};
  EXPECT_EQ(one.encode(), with_table(R"({"preset":null,"user":[)", "]}"));
  // Null entries hold their places, the last one too, so the table stays in the second slot and
  // the parsed text equals the state it came from.
  const State sub{"Sub Sine", {std::nullopt, kRecord, std::nullopt}};
  const auto text = sub.encode();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, with_table(R"({"preset":"Sub Sine","user":[null,)", ",null]}"));
  EXPECT_EQ(State::parse(*text), sub);

  // user_tables gives three slots whatever the text holds: a shorter list is filled up with empty
  // slots and a longer one is cut after the third.
  const auto three = patch::user_tables(R"({"preset": "Pad"})");
  EXPECT_EQ(three.size(), 3u);
  for (const auto& u : three) EXPECT_FALSE(u);
  // The table is the third of five entries, the last place that survives the cut.
  const auto cut = patch::user_tables(with_table(R"({"user":[null,null,)", R"(,null,null]})"));
  EXPECT_FALSE(cut[0]);
  EXPECT_FALSE(cut[1]);
  EXPECT_EQ(cut[2], kRecord);
  const auto single = patch::user_tables(with_table(R"({"user":[)", "]}"));
  EXPECT_EQ(single[0], kRecord);
  EXPECT_FALSE(single[1]);
  EXPECT_FALSE(single[2]);
  for (const auto& u : patch::user_tables(std::nullopt)) EXPECT_FALSE(u);
  // An unreadable text gives three empty slots, the same as no text.
  for (const auto& u : patch::user_tables("not json")) EXPECT_FALSE(u);
}

}  // namespace
