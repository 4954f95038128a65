// Pack records and pack lists as the pack server and the kit library's cache give them: the
// defaults, the refusals with their exact texts, the array form, and the compact round trip.
#include "engine/dsp/tamblo/library/pack_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace lib = dsp::tamblo::library;

// Builds an expected record whose other fields keep their defaults, for comparison with what the
// reader fills in.
lib::PackInfo pack(std::string id, std::string sha256 = "") {
  lib::PackInfo p;
  p.id = std::move(id);
  p.sha256 = std::move(sha256);
  return p;
}

// The message of a failed reading, without its position, which must follow it.
template <class R>
std::string failure(const R& r) {
  // A text no reader gives as its message, so a reading that wrongly succeeds shows up as a plain
  // mismatch in the caller.
  if (r.ok()) return "(read)";
  const std::string t = r.error().text();
  EXPECT_NE(t.find(" at line "), std::string::npos) << t;
  // Leaving the position out lets the callers compare messages without counting columns.
  return r.error().message;
}

TEST(PackInfo, ReadsDefaultsAndRefusesBadRecords) {
  {
    auto r = lib::read_pack(R"({"id":"a"})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, pack("a"));
    EXPECT_TRUE(r->tags.empty());
    EXPECT_EQ(r->bytes, 0u);
  }
  {
    // The array form goes by position, and elements missing at the end take their defaults, so one
    // element is enough for an id.
    auto r = lib::read_pack(R"(["boom-room"])");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, pack("boom-room"));
  }
  {
    // An unknown field is skipped with its whole nested value, and the known field after it is
    // still read.
    auto r = lib::read_pack(R"({"id":"a","size":{"x":[1,null]},"bytes":7})");
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->bytes, 7u);
  }
  {
    // The nine positions are id, name, category, tags, about, license, credit, bytes and sha256.
    auto r = lib::read_pack(R"(["a","n","c",["t"],"ab","l","cr",12,"ff"])");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (lib::PackInfo{"a", "n", "c", {"t"}, "ab", "l", "cr", 12, "ff"}));
  }
  // The lack of an id is noticed at the closing brace, the second character.
  EXPECT_EQ(lib::read_pack("{}").error().text(), "missing field `id` at line 1 column 2");
  struct Case {
    const char* text;
    const char* message;  // empty: any failure
  };
  // A repeated field is refused rather than the last one winning, and null does not stand for a
  // missing field. The empty array fails although a single element reads, since id has no default.
  // The array of ten has one element too many.
  const Case cases[] = {
      {R"({"id":"a","name":"x","name":"y"})", "duplicate field `name`"},
      {"[]", "invalid length 0, expected struct PackInfo with 9 elements"},
      {R"(["a","","",[],"","","",0,"","extra"])", ""},
      {R"({"id":"a","bytes":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"id":"a","bytes":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"id":"a","tags":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"id":"a","name":null})", "invalid type: null, expected a string"},
      {R"({"id":null})", "invalid type: null, expected a string"},
      {"5", "invalid type: integer `5`, expected struct PackInfo"},
  };
  for (const Case& c : cases) {
    auto r = lib::read_pack(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    if (*c.message) {
      EXPECT_EQ(failure(r), c.message) << c.text;
    }
  }
}

TEST(PackInfo, ReadsFromBytesLikeText) {
  const std::string text = R"([{"id":"a","bytes":3}])";
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  auto r = lib::read_pack_index(std::span<const uint8_t>(bytes));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, *lib::read_pack_index(text));
}

TEST(PackLists, RefuseWrongShapesAndRoundTrip) {
  EXPECT_EQ(failure(lib::read_pack_index(R"({"a":1})")), "invalid type: map, expected a sequence");
  // Text after the closing bracket fails the reading, even though the list before it is complete.
  EXPECT_FALSE(lib::read_pack_index(R"([{"id":"a"}] x)").ok());
  EXPECT_EQ(failure(lib::read_pack_index(R"([{"id":"a"},{}])")), "missing field `id`");
  // The cached form is a pair of base and pack list, and both one element and three are refused.
  EXPECT_EQ(failure(lib::read_cached_index(R"(["https://host/packs/"])")),
            "invalid length 1, expected a tuple of size 2");
  EXPECT_EQ(failure(lib::read_cached_index("[]")), "invalid length 0, expected a tuple of size 2");
  EXPECT_FALSE(lib::read_cached_index(R"(["https://host/packs/",[],[]])").ok());
  EXPECT_EQ(failure(lib::read_cached_index(R"(["u",{}])")), "invalid type: map, expected a sequence");

  const std::vector<lib::PackInfo> one{pack("a")};
  const std::string text = lib::write_cached_index("https://host/packs/", one);
  // Fields at their default are written too, so the text has the same keys for each pack.
  EXPECT_EQ(text,
            R"(["https://host/packs/",[{"id":"a","name":"","category":"","tags":[],"about":"","license":"",)"
            R"("credit":"","bytes":0,"sha256":""}]])");
  auto back = lib::read_cached_index(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->first, "https://host/packs/");
  EXPECT_EQ(back->second, one);

  // The quote in the name has to be escaped on writing. The byte count is the largest 64-bit
  // value, which a detour through a double would round to another number.
  const std::vector<lib::PackInfo> full{{"a", "N\"", "c", {"t", "u"}, "ab", "l", "cr", 18446744073709551615ull, "ff"},
                                        pack("b")};
  auto again = lib::read_pack_index(lib::write_pack_index(full));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, full);
}

}  // namespace
