/*
 * Pins the exact text the JSON writer produces for numbers, records and nested documents, then
 * feeds that text to the reader to check that nothing is lost. Two small record types supply the
 * data: their json_fields overloads give the key order and the per-field options, which the writer
 * and the reader both find through the record type. The expected texts are compared character by
 * character, so a change to layout, number format or key order shows up here.
 */
#include "engine/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace savedemo {

struct Mix {
  std::string name;
  float level_db = 0.0f;
  // The map sorts by key, so entries are written in key order whatever order they were added in:
  // the test below inserts "b" before "a" and expects "a" first.
  std::map<std::string, double> sends;
  std::optional<uint8_t> choke;
};
inline auto json_fields(const Mix*) {
  return json::fields<Mix>("Mix", json::required("name", &Mix::name),
                           json::field("level_db", &Mix::level_db)
                               .omit_if([](const float& v) { return v == 0.0f; }),
                           json::field("sends", &Mix::sends), json::field("choke", &Mix::choke));
}

struct Kit {
  uint32_t format = 1;
  std::vector<Mix> mixes;
  std::vector<int> empty;
  nlohmann::json extra;
};
inline auto json_fields(const Kit*) {
  return json::fields<Kit>("Kit", json::field("format", &Kit::format), json::field("mixes", &Kit::mixes),
                           json::field("empty", &Kit::empty), json::field("extra", &Kit::extra));
}

}  // namespace savedemo

namespace {

TEST(JsonWriter, FloatsPrintInTheirShortestRoundTripForm) {
  struct Case {
    double value;
    const char* text;
  };
  // Plain digits give way to an exponent at both ends: 1e15 is written in full but 1e16 is not,
  // and 1e-5 becomes 0.00001 while 1.5e-7 keeps its exponent. Whole values in plain form keep
  // ".0", and negative zero keeps its sign.
  const Case doubles[] = {{0.1, "0.1"},      {1e300, "1e300"},   {-6.0, "-6.0"},   {0.0, "0.0"},
                          {-0.0, "-0.0"},    {1.5e-7, "1.5e-7"}, {1e-5, "0.00001"}, {123.25, "123.25"},
                          {1e16, "1e16"},    {1e15, "1000000000000000.0"}};
  for (const auto& c : doubles) EXPECT_EQ(json::write(c.value), c.text) << c.value;
  // The shortest form depends on the type: as a float, 0.1f needs just "0.1", but the same value
  // widened to double needs 17 digits to be told apart from its neighbours.
  EXPECT_EQ(json::write(0.1f), "0.1");
  EXPECT_EQ(json::write(1.0f / 3.0f), "0.33333334");
  EXPECT_EQ(json::write(static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(json::write(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(json::write(-std::numeric_limits<float>::infinity()), "null");
  // Every float reads back to the same bits.
  for (float f : {0.1f, 1e-38f, 3.4028235e38f, 16777217.0f, 2.5e-45f, 100.0f}) {
    auto back = json::read<float>(json::write(f));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f);
  }
  for (double d : {0.1, 5e-324, 1.7976931348623157e308, 1.0 / 3.0}) EXPECT_EQ(*json::read<double>(json::write(d)), d);
}

TEST(JsonWriter, PrettyLayoutPutsEveryEntryOnItsOwnLine) {
  savedemo::Kit kit;
  kit.mixes.push_back({"room", -6.0f, {{"b", 1.0}, {"a", 0.5}}, std::nullopt});
  // A level of 0.0f triggers omit_if, so the second mix has no "level_db" key, while its empty map
  // still prints as {} and the first mix's absent choke as null.
  kit.mixes.push_back({"close", 0.0f, {}, 3});
  kit.extra = nlohmann::json::object({{"z", nlohmann::json::array()}, {"a", {{"x", 1}}}});
  EXPECT_EQ(json::write_pretty(kit),
            "{\n"
            "  \"format\": 1,\n"
            "  \"mixes\": [\n"
            "    {\n"
            "      \"name\": \"room\",\n"
            "      \"level_db\": -6.0,\n"
            "      \"sends\": {\n"
            "        \"a\": 0.5,\n"
            "        \"b\": 1.0\n"
            "      },\n"
            "      \"choke\": null\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"close\",\n"
            "      \"sends\": {},\n"
            "      \"choke\": 3\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"extra\": {\n"
            "    \"a\": {\n"
            "      \"x\": 1\n"
            "    },\n"
            "    \"z\": []\n"
            "  }\n"
            "}");
  EXPECT_EQ(json::write(kit),
            R"({"format":1,"mixes":[{"name":"room","level_db":-6.0,"sends":{"a":0.5,"b":1.0},"choke":null},)"
            R"({"name":"close","sends":{},"choke":3}],"empty":[],"extra":{"a":{"x":1},"z":[]}})");
  EXPECT_EQ(json::write_pretty(std::vector<int>{}), "[]");
  EXPECT_EQ(json::write_pretty(nlohmann::json::object()), "{}");
}

TEST(JsonWriter, RecordsReadBackToTheSameValues) {
  savedemo::Kit kit;
  // The largest uint32_t here and the largest uint64_t in extra would change if the numbers passed
  // through a narrower or signed type.
  kit.format = 4294967295u;
  kit.mixes.push_back({"a \"quoted\"\n\ttab \x01 é", 0.3f, {{"x", 1e300}}, 0});
  kit.extra = {{"k", -5}, {"u", 18446744073709551615ull}, {"f", 2.5}};
  for (auto style : {json::Style::compact, json::Style::pretty}) {
    const std::string text = json::write(kit, style);
    auto back = json::read<savedemo::Kit>(text);
    ASSERT_TRUE(back) << back.error().text() << "\n" << text;
    EXPECT_EQ(back->format, kit.format);
    ASSERT_EQ(back->mixes.size(), 1u);
    EXPECT_EQ(back->mixes[0].name, kit.mixes[0].name);
    EXPECT_EQ(back->mixes[0].level_db, 0.3f);
    EXPECT_EQ(back->mixes[0].sends, kit.mixes[0].sends);
    // A choke of 0 must come back as a present zero, not as the null that stands for an absent
    // value.
    EXPECT_EQ(back->mixes[0].choke, std::optional<uint8_t>(0));
    EXPECT_EQ(back->extra, kit.extra);
    EXPECT_EQ(json::write(*back, style), text);
  }
  EXPECT_EQ(json::write(std::string("\x1f")), "\"\\u001f\"");
}

}  // namespace
