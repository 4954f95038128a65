/*
 * Checks the JSON reader through a small set of record types and through generic documents. Each
 * record type supplies a field table that the reader finds by overload, and from it come the
 * accepted keys, the required ones, the order for the array form and the name used in errors. The
 * tests then fix the error texts with line and column, the nesting limit, defaults, number ranges,
 * string decoding and a type with its own reading rule. Many expected columns follow from counting
 * characters in the input, so changing an input text means recounting them.
 */
#include "engine/json/reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kitdemo {

struct Pos {
  uint8_t string = 0;
  uint8_t fret = 0;
};
// Found through the type of its pointer argument, which serves only to pick the overload. The name
// given here, "Position", is what error texts show, not the C++ name.
inline auto json_fields(const Pos*) {
  return json::fields<Pos>("Position", json::required("string", &Pos::string),
                           json::required("fret", &Pos::fret));
}

// Declares its field table as a friend inside the struct, the other place where the reader can
// find it. Only `vel` is required, so its initial range shows up just in a Layer that was never
// read from JSON.
struct Layer {
  std::array<uint8_t, 2> vel{0, 127};
  std::vector<std::string> files;
  friend auto json_fields(const Layer*) {
    return json::fields<Layer>("Layer", json::required("vel", &Layer::vel),
                               json::field("files", &Layer::files));
  }
};

// Has members of many kinds: small and large integers, a float, text, lists, a map, optionals, a
// nested record and a generic value. The initial values are what a reader's caller sees when an
// optional key is absent.
struct Zone {
  uint8_t note = 0;
  std::string name = "zone";
  std::vector<Layer> layers;
  std::optional<std::array<uint8_t, 2>> keys;
  float level_db = 0.0f;
  uint32_t format = 1;
  uint64_t bytes = 0;
  std::map<std::string, double> mix;
  std::optional<Pos> position;
  nlohmann::json extra;
};
// The order of this table matters twice: it gives the places of the values in the array form, and
// it decides which missing required field is reported first.
inline auto json_fields(const Zone*) {
  return json::fields<Zone>(
      "Zone", json::required("note", &Zone::note), json::field("name", &Zone::name),
      json::required("layers", &Zone::layers), json::field("keys", &Zone::keys),
      json::field("level_db", &Zone::level_db), json::field("format", &Zone::format),
      json::field("bytes", &Zone::bytes), json::field("mix", &Zone::mix),
      json::field("position", &Zone::position), json::field("extra", &Zone::extra));
}

// A record that holds records of its own kind: its reading recursion is bounded by the
// nesting limit, not by the input.
struct Node {
  // A vector of the type being defined is allowed here because std::vector accepts an incomplete
  // element type until its members are used.
  std::vector<Node> kids;
};
inline auto json_fields(const Node*) { return json::fields<Node>("Node", json::field("kids", &Node::kids)); }

enum class Mode { sustain, oneshot };
// A type with its own rule: a string naming one of the modes.
inline bool json_read(json::Reader& r, Mode& out) {
  // Looks at the kind before consuming anything, so the error can describe the value that was
  // found instead of a failed string read.
  if (r.peek() != json::Reader::Kind::string) return r.invalid_type("a mode");
  std::string s;
  if (!r.read_string(s)) return false;
  // `out` is set only for a known name; any other text fails and leaves it as it was.
  if (s == "sustain") out = Mode::sustain;
  else if (s == "oneshot") out = Mode::oneshot;
  else return r.fail("unknown variant `" + s + "`, expected one of `sustain`, `oneshot`");
  return true;
}

struct Art {
  std::string id;
  // Holds when the key is absent, or when the array form ends before it.
  Mode mode = Mode::sustain;
};
inline auto json_fields(const Art*) {
  return json::fields<Art>("Art", json::required("id", &Art::id), json::field("mode", &Art::mode));
}

}  // namespace kitdemo

namespace {

using kitdemo::Zone;

// Gives "ok" for a text that reads, so a case that unexpectedly succeeds shows up as a plain
// mismatch.
std::string error_of(std::string_view text) {
  auto r = json::read<Zone>(text);
  return r ? std::string("ok") : r.error().text();
}

TEST(JsonReader, EveryErrorTextNamesItsPlace) {
  struct Case {
    std::string text;
    const char* error;
  };
  // A wrong scalar is placed at its last character, a wrong list or map one column before its
  // bracket, a number out of range at its first character. In the array form the length is the
  // place of the first required value that is missing: "[1]" fills note, lets name default and
  // stops at layers, place 2. An integer of 2^64 no longer fits 64 bits and is therefore described
  // as floating point.
  const Case cases[] = {
      {"{}", "missing field `note` at line 1 column 2"},
      {R"({"note": 1})", "missing field `layers` at line 1 column 11"},
      {R"({"layers": [], "name": "a"})", "missing field `note` at line 1 column 27"},
      {R"({"note":1,"note":2,"layers":[]})", "duplicate field `note` at line 1 column 16"},
      {R"({"note":1,"name":"a","name":"b","layers":[]})", "duplicate field `name` at line 1 column 27"},
      {"[1]", "invalid length 2, expected struct Zone with 10 elements at line 1 column 3"},
      {"[]", "invalid length 0, expected struct Zone with 10 elements at line 1 column 2"},
      {R"([1,"a",[],null,0,1,0,{},null,null,7])", "trailing characters at line 1 column 35"},
      {R"("zone")", "invalid type: string \"zone\", expected struct Zone at line 1 column 6"},
      {"5", "invalid type: integer `5`, expected struct Zone at line 1 column 1"},
      {"null", "invalid type: null, expected struct Zone at line 1 column 4"},
      {R"({"note":"x","layers":[]})", "invalid type: string \"x\", expected u8 at line 1 column 11"},
      {R"({"note":300,"layers":[]})", "invalid value: integer `300`, expected u8 at line 1 column 11"},
      {R"({"note":-1,"layers":[]})", "invalid value: integer `-1`, expected u8 at line 1 column 10"},
      {R"({"note":24.0,"layers":[]})", "invalid type: floating point `24.0`, expected u8 at line 1 column 12"},
      {R"({"note":true,"layers":[]})", "invalid type: boolean `true`, expected u8 at line 1 column 12"},
      {R"({"note":1,"layers":{}})", "invalid type: map, expected a sequence at line 1 column 19"},
      {R"({"note":1,"layers":[],"name":null})", "invalid type: null, expected a string at line 1 column 33"},
      {R"({"note":1,"layers":[],"name":[1]})", "invalid type: sequence, expected a string at line 1 column 29"},
      {R"({"note":1,"layers":[],"mix":[]})", "invalid type: sequence, expected a map at line 1 column 28"},
      {R"({"note":1,"layers":[],"level_db":"0"})", "invalid type: string \"0\", expected f32 at line 1 column 36"},
      {R"({"note":1,"layers":[],"format":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 41"},
      {R"({"note":1,"layers":[],"bytes":18446744073709551616})",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 50"},
      {R"({"note":1,"layers":[],"position":5})", "invalid type: integer `5`, expected struct Position at line 1 column 34"},
      {R"({"note":1,"layers":[{"vel":[60]}]})", "invalid length 1, expected an array of length 2 at line 1 column 31"},
      {R"({"note":1,"layers":[{"vel":[60,64,67]}]})", "trailing characters at line 1 column 35"},
      {R"({"note":1,"layers":[{"vel":"x"}]})", "invalid type: string \"x\", expected an array of length 2 at line 1 column 30"},
      {R"({"note":1,"layers":[{}]})", "missing field `vel` at line 1 column 22"},
      {R"({"note":1,"layers":[],})", "trailing comma at line 1 column 23"},
      {R"({"note":1,"layers":[{"vel":[1,2]},]})", "trailing comma at line 1 column 35"},
      {R"({"note":1,"layers":[],"keys":[1,2,]})", "trailing comma at line 1 column 35"},
      {R"({"note":1,"layers":[],"x":[1,]})", "trailing comma at line 1 column 30"},
      {R"({"note":1,"layers":[]} x)", "trailing characters at line 1 column 24"},
      {R"({"note":1,"layers":[]}{})", "trailing characters at line 1 column 23"},
      {"{\n  \"note\": 1,\n  \"layers\": 5\n}", "invalid type: integer `5`, expected a sequence at line 3 column 13"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {R"({"note":)", "EOF while parsing a value at line 1 column 8"},
      {R"({"note" 1})", "expected `:` at line 1 column 9"},
      {R"({"note":1 "layers":[]})", "expected `,` or `}` at line 1 column 11"},
      {R"({note:1})", "key must be a string at line 1 column 2"},
      {R"({"note":1,"layers":[],"name":"a\qb"})", "invalid escape at line 1 column 33"},
      {R"({"note":01,"layers":[]})", "invalid number at line 1 column 10"},
      {R"({"note":1,"layers":[],"level_db":1e999})", "number out of range at line 1 column 34"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(JsonReader, HostileNestingStopsAtTheLimitWithoutCrashing) {
  // Far deeper than the limit, so a reader that recursed without a bound would run out of stack.
  const std::string deep(100000, '[');
  // Under an unknown key, where the value would only be skipped.
  EXPECT_EQ(error_of(R"({"note":1,"layers":[],"x":)" + deep),
            "recursion limit exceeded at line 1 column 153");
  // Inside a generic value and as a generic document.
  EXPECT_EQ(error_of(R"({"note":1,"layers":[],"extra":)" + deep),
            "recursion limit exceeded at line 1 column 157");
  // 127 brackets open within the limit and the 128th is refused, hence column 128. In the two
  // cases above the outer object is the first level, so the 127th bracket fails: 26 characters
  // before it give 153, 30 give 157.
  auto g = json::parse(deep);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().text(), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_EQ(json::parse(objects).error().message, "recursion limit exceeded");
  // A record type nested in itself, in object and in array form.
  std::string nodes;
  // Each repeat is 9 characters and opens two levels, an object and its list. Level 128 is the
  // list of the 64th repeat, which ends at column 64 * 9 = 576.
  for (int i = 0; i < 100000; ++i) nodes += "{\"kids\":[";
  EXPECT_EQ(json::read<kitdemo::Node>(nodes).error().text(), "recursion limit exceeded at line 1 column 576");
  EXPECT_EQ(json::read<kitdemo::Node>(deep).error().message, "recursion limit exceeded");
  // 127 levels, the root counting as the first, still read.
  EXPECT_TRUE(json::parse(std::string(127, '[') + std::string(127, ']')));
  EXPECT_FALSE(json::parse(std::string(128, '[') + std::string(128, ']')));
}

TEST(JsonReader, AbsentKeysTakeTheirDefaultsAndUnknownKeysAreSkipped) {
  // "Note" differs in letter case and so is an unknown key, not a second note. The first layer
  // uses the array form and the second the object form. The skipped value holds an escaped quote
  // and a bracket inside a string, which must not end the skipping early.
  auto r = json::read<Zone>(R"({"Note": 5, "note": 60, "layers": [[[1, 127], ["a.wav"]], {"vel": [2, 3]}],
      "skip": {"deep": [1, {"x": [true, null, "s\"]"]}], "n": -1.5e3}, "keys": null})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->note, 60);
  EXPECT_EQ(r->name, "zone");
  EXPECT_EQ(r->format, 1u);
  // A null for an optional field reads as absent, just as a key that is not there.
  EXPECT_FALSE(r->keys);
  EXPECT_FALSE(r->position);
  ASSERT_EQ(r->layers.size(), 2u);
  EXPECT_EQ(r->layers[0].vel, (std::array<uint8_t, 2>{1, 127}));
  EXPECT_EQ(r->layers[0].files, std::vector<std::string>{"a.wav"});
  EXPECT_EQ(r->layers[1].vel, (std::array<uint8_t, 2>{2, 3}));
  EXPECT_TRUE(r->layers[1].files.empty());
  EXPECT_TRUE(r->extra.is_null());
}

TEST(JsonReader, ArrayFormFillsKeysInTableOrder) {
  // One value for each of the ten fields, with the nested position in array form as well. The 3
  // for level_db is an integer in the text and still reads into the float.
  auto r = json::read<Zone>(R"([7, "kick", [], [36, 48], 3, 2, 9, {"a": 1}, [3, 5], {"k": [1]}])");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->note, 7);
  EXPECT_EQ(r->name, "kick");
  EXPECT_EQ(r->keys, (std::array<uint8_t, 2>{36, 48}));
  EXPECT_EQ(r->level_db, 3.0f);
  EXPECT_EQ(r->bytes, 9u);
  EXPECT_EQ(r->mix.at("a"), 1.0);
  ASSERT_TRUE(r->position);
  EXPECT_EQ(r->position->string, 3);
  EXPECT_EQ(r->position->fret, 5);
  EXPECT_EQ(r->extra["k"][0], 1);
  // Stopping after the last required value leaves the rest at their defaults.
  auto short_form = json::read<Zone>(R"([7, "kick", []])");
  ASSERT_TRUE(short_form);
  EXPECT_EQ(short_form->format, 1u);
}

// A field of a record given twice is an error, but a key of a map or of a generic object may
// repeat, and the later value replaces the earlier.
TEST(JsonReader, MapKeyGivenTwiceKeepsItsLastValue) {
  auto r = json::read<Zone>(R"({"note":1,"layers":[],"mix":{"a":1,"b":2,"a":3}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mix, (std::map<std::string, double>{{"a", 3.0}, {"b", 2.0}}));
  auto g = json::parse(R"({"a":1,"a":[2]})");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->dump(), R"({"a":[2]})");
  using Pads = std::map<uint8_t, std::string>;
  // Keys are always strings in JSON, so they are converted to the key type and held to its range:
  // "300" does not fit a uint8_t.
  auto pads = json::read<Pads>(R"({"36":"kick","38":"snare","36":"k2"})");
  ASSERT_TRUE(pads);
  EXPECT_EQ(pads->at(36), "k2");
  EXPECT_EQ(json::read<Pads>(R"({"300":"x"})").error().text(),
            "invalid value: integer `300`, expected u8 at line 1 column 6");
}

TEST(JsonReader, ScalarsReadAtTheirWidth) {
  // The first four lines sit exactly on the limits of their types, where one step further would be
  // refused.
  EXPECT_EQ(*json::read<uint8_t>("255"), 255);
  EXPECT_EQ(*json::read<uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(*json::read<uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(*json::read<int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(*json::read<float>("0.1"), 0.1f);
  EXPECT_EQ(*json::read<float>("3"), 3.0f);
  EXPECT_EQ(*json::read<double>("-2.5e-3"), -2.5e-3);
  // Too small is no error: the value becomes zero. Too large is one, unless all digits are zero,
  // since zero times any power of ten stays zero.
  EXPECT_EQ(*json::read<double>("1e-400"), 0.0);
  EXPECT_EQ(*json::read<double>("-0.00001e-320"), 0.0);
  EXPECT_EQ(*json::read<double>("0.000e999"), 0.0);
  EXPECT_EQ(json::read<double>("0.5e400").error().text(), "number out of range at line 1 column 1");
  // 400 nines form an integer without an exponent, but the value is beyond the range of a double
  // all the same.
  EXPECT_EQ(json::read<double>(std::string(400, '9')).error().message, "number out of range");
  // A 32-bit float holds what rounds to a float: the largest float's own text still reads, a
  // number that would round to an infinity is out of range as well.
  EXPECT_EQ(*json::read<float>("3.4028235e38"), std::numeric_limits<float>::max());
  EXPECT_EQ(*json::read<float>("-3.4028235e38"), -std::numeric_limits<float>::max());
  EXPECT_EQ(*json::read<float>("3e38"), 3e38f);
  EXPECT_EQ(*json::read<float>("1e-50"), 0.0f);
  // The limit belongs to the target type: the same text is refused for a float.
  EXPECT_EQ(*json::read<double>("1e39"), 1e39);
  for (const char* beyond : {"1e39", "-1e39", "3.4028236e38", "1e308"})
    EXPECT_EQ(json::read<float>(beyond).error().text(), "number out of range at line 1 column 1") << beyond;
  EXPECT_EQ(json::read<std::vector<float>>("[1, 2,\n 1e39]").error().text(), "number out of range at line 2 column 2");
  EXPECT_EQ(*json::read<bool>(" true \n"), true);
  EXPECT_EQ(json::read<bool>("1").error().text(), "invalid type: integer `1`, expected a boolean at line 1 column 1");
  using Named = std::pair<std::string, double>;
  // A pair is read from an array of exactly two values, and a shorter one names the length it
  // found.
  EXPECT_EQ(json::read<Named>(R"(["a", 2])")->second, 2.0);
  EXPECT_EQ(json::read<Named>(R"(["a"])").error().text(),
            "invalid length 1, expected a tuple of size 2 at line 1 column 5");
  EXPECT_EQ(json::read<std::vector<int>>("5").error().text(),
            "invalid type: integer `5`, expected a sequence at line 1 column 1");
}

TEST(JsonReader, StringsDecodeEscapesAndSurrogatePairs) {
  // The pair d83d, de00 is one character: 0x10000 + (0x3d << 10) + 0x200 = 0x1f600, four bytes in
  // UTF-8. The last letter stands in the text unescaped and passes through unchanged.
  auto s = json::read<std::string>(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 ü")");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(*s, "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80 \xC3\xBC");
  // Half of a surrogate pair names no character, so either half alone is refused, each with its
  // own text.
  EXPECT_EQ(json::read<std::string>(R"("\ud83d")").error().message, "lone leading surrogate in hex escape");
  EXPECT_EQ(json::read<std::string>(R"("\ude00")").error().message, "lone trailing surrogate in hex escape");
  EXPECT_EQ(json::read<std::string>("\"a\xFF\"").error().text(), "invalid unicode code point at line 1 column 3");
  // A raw line break inside a string is refused; it has to be written as an escape.
  EXPECT_EQ(json::read<std::string>("\"a\nb\"").error().message,
            "control character (\\u0000-\\u001F) found while parsing a string");
  EXPECT_EQ(json::read<std::string>("\"ab").error().text(), "EOF while parsing a string at line 1 column 3");
}

TEST(JsonReader, TypesWithTheirOwnRuleUseTheCursor) {
  // The second element is a record in array form that ends after its required id, so its mode
  // keeps the default.
  auto a = json::read<std::vector<kitdemo::Art>>(R"([{"id":"a","mode":"oneshot"},["b"]])");
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ((*a)[0].mode, kitdemo::Mode::oneshot);
  EXPECT_EQ((*a)[1].mode, kitdemo::Mode::sustain);
  // The type's own rule supplies only the message. The reader adds the place, here the closing
  // quote of the word, because the string has already been read.
  EXPECT_EQ(json::read<kitdemo::Art>(R"({"id":"a","mode":"legato"})").error().text(),
            "unknown variant `legato`, expected one of `sustain`, `oneshot` at line 1 column 25");
  EXPECT_EQ(json::read<kitdemo::Art>(R"({"id":"a","mode":2})").error().text(),
            "invalid type: integer `2`, expected a mode at line 1 column 18");
}

TEST(JsonReader, GenericValuesKeepNumberKinds) {
  auto g = json::parse(R"({"b": [1, -2, 2.5, "x", true, null], "a": {}})");
  ASSERT_TRUE(g);
  // A number without sign or fraction is kept as unsigned, a negative one as signed, and one with
  // a fraction as floating point, so large unsigned values keep their digits.
  EXPECT_TRUE((*g)["b"][0].is_number_unsigned());
  EXPECT_TRUE((*g)["b"][1].is_number_integer());
  EXPECT_TRUE((*g)["b"][2].is_number_float());
  // The keys come out sorted, because nlohmann::json keeps its objects in key order and not in the
  // order of the text.
  EXPECT_EQ(g->dump(), R"({"a":{},"b":[1,-2,2.5,"x",true,null]})");
  EXPECT_EQ(json::parse("[1] 2").error().text(), "trailing characters at line 1 column 5");
  // With no character read yet, the column is 0.
  EXPECT_EQ(json::parse("").error().text(), "EOF while parsing a value at line 1 column 0");
}

}  // namespace
