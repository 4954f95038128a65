/*
 * Checks the text form of the slicer state and of the crate-digging state that contains it.
 * Encoding must give one exact text with a fixed key order, so texts are compared byte for byte,
 * and parsing must either accept a text as a whole or fall back to the default state. The slicer
 * tests build their states with bounds and full_state, the later ones start from kHalvoText. The
 * last test uses both readers on one text, to show that a slicer edit leaves the record's keys
 * alone.
 */
#include "engine/dsp/pelkin/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/dsp/pelkin/halvo_state.h"

namespace {

using dsp::pelkin::Slice;
using dsp::pelkin::State;

// The four slicer keys are written even when they hold nothing, and a missing source is null, not
// an empty string.
constexpr const char* kDefaultText = R"({"source":null,"from":"","how":"","slices":[]})";

// Sets the two bounds alone, so the remaining fields keep their defaults and the encoder leaves
// them out.
Slice bounds(double s, double e) {
  Slice x;
  x.s = s;
  x.e = e;
  return x;
}

// A state with every kind of value, and its text.
State full_state() {
  State s;
  s.source = "/music/Pelkins/take-1.wav";
  s.from = "take \"1\"";
  s.how = "notes";
  // The first slice gives each optional field a value other than its default, the second none, so
  // one text shows both the longest and the shortest slice.
  Slice a{0.09, 0.35, 69.0f, -3.5f, 2.0f, true, "la"};
  Slice b = bounds(0.5, 0.75);
  s.slices = {a, b};
  return s;
}
constexpr const char* kFullText =
    R"({"source":"/music/Pelkins/take-1.wav","from":"take \"1\"","how":"notes","slices":[)"
    R"({"s":0.09,"e":0.35,"pitch":69.0,"gain_db":-3.5,"tune":2.0,"rev":true,"name":"la"},{"s":0.5,"e":0.75}]})";

TEST(PelkinState, DefaultEncodesToTheFourKeysInOrder) {
  EXPECT_EQ(State::encode(State{}), std::optional<std::string>(kDefaultText));
  EXPECT_EQ(State::encode(full_state()), std::optional<std::string>(kFullText));
  EXPECT_EQ(State::parse(std::string_view(kFullText)), full_state());
}

TEST(PelkinState, UnreadableTextsGiveTheWholeDefault) {
  // Each text either reads as the default state or loses everything the full state held.
  const std::string slices_bad = R"({"source":"x.wav","from":"f","how":"grid","slices":[{"s":0.1,"e":0.2},{"s":0.3}]})";
  // One fault is enough to lose the readable keys beside it: a repeated key is refused instead of
  // one value winning, and a slice without s or e takes the source, from and how down with it.
  // Null is refused for gain_db and name, although pitch accepts it.
  const char* cases[] = {
      "",
      "   ",
      " \t\r\n",
      "{}",
      "{}x",
      "{} {}",
      R"({"how":"notes","how":"grid"})",
      R"({"source":"a","source":"b"})",
      R"({"slices":[{"s":0.1,"e":0.2,"s":0.1}]})",
      R"({"slices":[{"e":0.2}]})",
      slices_bad.c_str(),
      R"({"from":null})",
      R"({"from":5})",
      R"({"how":true})",
      R"({"source":7})",
      R"({"slices":{}})",
      R"({"slices":null})",
      R"({"slices":[{"s":"0.1","e":0.2}]})",
      R"({"slices":[{"s":null,"e":0.2}]})",
      R"({"slices":[{"s":0.1,"e":0.2,"gain_db":null}]})",
      R"({"slices":[{"s":0.1,"e":0.2,"tune":"1"}]})",
      R"({"slices":[{"s":0.1,"e":0.2,"rev":1}]})",
      R"({"slices":[{"s":0.1,"e":0.2,"name":null}]})",
      R"({"slices":[{"s":0.1,"e":0.2,"pitch":"A4"}]})",
      R"({"slices":[{"s":0.1,"e":0.2},]})",
      R"({"from":"f",})",
      R"({"from":"f")",
      R"([])",
      R"(null)",
      R"("text")",
      "{\"from\":\"\xFF\"}",
      "\xC2\xA0{}",  // only ASCII white space stands around the object
  };
  for (const char* text : cases) EXPECT_EQ(State::parse(std::string_view(text)), State{}) << text;
  EXPECT_EQ(State::parse(std::nullopt), State{});
  EXPECT_EQ(State::parse(std::string_view(" \n{}\t\r\n ")), State{});
}

TEST(PelkinState, NestingBeyondTheReadersLimitIsTheDefault) {
  std::string deep = R"({"from":"f","x":)";
  // The brackets sit under an unknown key, whose value the reader would otherwise skip; 200 levels
  // are refused even there, while 20 pass and from is still read.
  deep += std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_EQ(State::parse(std::string_view(deep)), State{});
  std::string fine = R"({"from":"f","x":)";
  fine += std::string(20, '[') + std::string(20, ']') + "}";
  EXPECT_EQ(State::parse(std::string_view(fine)).from, "f");
}

TEST(PelkinState, ReadsLenientlyAndWritesOnlyWhatDiffers) {
  struct Case {
    const char* text;
    const char* written;  // the text written back after reading
  };
  const Case cases[] = {
      // s and e only round-trip.
      {R"({"slices":[{"s":0.25,"e":0.75}]})", R"({"source":null,"from":"","how":"","slices":[{"s":0.25,"e":0.75}]})"},
      // null pitch is none; zero, false and empty values are left out.
      {R"({"slices":[{"pitch":null,"e":0.75,"s":0.25,"gain_db":0,"tune":-0.0,"rev":false,"name":""}]})",
       R"({"source":null,"from":"","how":"","slices":[{"s":0.25,"e":0.75}]})"},
      // unknown keys of any value are skipped and not written back.
      {R"({"version":3,"how":"grid","extra":{"a":[1,{"b":null}]},"slices":[{"s":1,"e":2,"colour":"red"}]})",
       R"({"source":null,"from":"","how":"grid","slices":[{"s":1.0,"e":2.0}]})"},
      // an empty source is present, distinct from null.
      {R"({"source":""})", R"({"source":"","from":"","how":"","slices":[]})"},
      {R"({"source":null})", kDefaultText},
      // 32-bit values are taken at their nearest float.
      {R"({"slices":[{"s":0.1,"e":0.2,"pitch":60.1,"gain_db":-0.1}]})",
       R"({"source":null,"from":"","how":"","slices":[{"s":0.1,"e":0.2,"pitch":60.1,"gain_db":-0.1}]})"},
      // text escapes and UTF-8 are kept.
      {"{\"from\":\"a\\\\b\\u0001\\n caf\xC3\xA9\"}",
       "{\"source\":null,\"from\":\"a\\\\b\\u0001\\n caf\xC3\xA9\",\"how\":\"\",\"slices\":[]}"},
      // no range is enforced by the reader.
      {R"({"slices":[{"s":-1,"e":-2}]})", R"({"source":null,"from":"","how":"","slices":[{"s":-1.0,"e":-2.0}]})"},
  };
  // Each text is read, written and read again. The second reading must equal the first state,
  // which shows that leaving out values such as a gain of 0 loses nothing.
  for (const auto& c : cases) {
    const State s = State::parse(std::string_view(c.text));
    EXPECT_EQ(State::encode(s), std::optional<std::string>(c.written)) << c.text;
    EXPECT_EQ(State::parse(*State::encode(s)), s) << c.text;
  }
  EXPECT_FALSE(State::parse(std::string_view(R"({"slices":[{"s":0.25,"e":0.75,"pitch":null}]})")).slices[0].pitch);
  EXPECT_EQ(State::parse(std::string_view(R"({"source":""})")).source, std::optional<std::string>(""));
  // 60.1 has no exact binary form, so the float nearest to the decimal text must come out, equal
  // to the literal 60.1f.
  EXPECT_EQ(State::parse(std::string_view(R"({"slices":[{"s":0.1,"e":0.2,"pitch":60.1}]})")).slices[0].pitch,
            std::optional<float>(60.1f));
}

TEST(PelkinState, NonFiniteNumbersAreWrittenAsNull) {
  State s;
  s.slices = {bounds(std::numeric_limits<double>::infinity(), 1.0)};
  // A pitch that is set but not a number is also written as null. Unlike a null bound, that alone
  // would still read, as no pitch.
  s.slices[0].pitch = std::nanf("");
  EXPECT_EQ(State::encode(s), std::optional<std::string>(
                                  R"({"source":null,"from":"","how":"","slices":[{"s":null,"e":1.0,"pitch":null}]})"));
  // A null bound does not read: the stored text stands for the default state.
  EXPECT_EQ(State::parse(*State::encode(s)), State{});
}

TEST(PelkinState, EncodeParseEncodeIsIdentical) {
  State s = full_state();
  // Thirds have no short decimal form, so they come back equal only if enough digits are written;
  // the name adds a tab and quotes that need escapes.
  s.slices.push_back(Slice{1.0 / 3.0, 2.0 / 3.0, 61.123f, 1e-7f, -24.0f, false, "\t\"quoted\""});
  s.slices.push_back(bounds(12345.678, 1e300));
  // Minus zero compares equal to zero, so it counts as the default gain, and the check at the end
  // accepts either sign.
  s.slices.back().gain_db = -0.0f;
  s.slices.back().tune = 0.5f;
  const auto text = State::encode(s);
  // Parsing below dereferences the optional, so the test must end here if encoding gave nothing.
  ASSERT_TRUE(text);
  const State back = State::parse(*text);
  EXPECT_EQ(State::encode(back), text);
  EXPECT_EQ(back.slices.size(), 4u);
  EXPECT_EQ(back.slices[2].s, 1.0 / 3.0);
  EXPECT_EQ(back.slices[2].pitch, std::optional<float>(61.123f));
  EXPECT_EQ(back.slices[3].gain_db, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// The crate-digging state

constexpr const char* kHalvoText =
    R"({"source":"r.wav","from":"r","how":"grid","slices":[{"s":0.0,"e":0.5}],)"
    R"("record":"crate 7","title":"Side A","record_key":"F#m","record_bpm":96.5,"from_beat":12})";

TEST(HalvoState, DefaultAndRoundTrip) {
  using dsp::halvo::State;
  // The record keys follow the slicer's four and are written at their defaults too, unlike the
  // optional fields of a slice.
  EXPECT_EQ(State::encode(State{}),
            std::optional<std::string>(
                R"({"source":null,"from":"","how":"","slices":[],"record":"","title":"","record_key":"","record_bpm":0.0,"from_beat":0})"));
  const State h = State::parse(std::string_view(kHalvoText));
  EXPECT_EQ(h.slicer.source, std::optional<std::string>("r.wav"));
  EXPECT_EQ(h.record, "crate 7");
  EXPECT_EQ(h.title, "Side A");
  EXPECT_EQ(h.record_key, "F#m");
  EXPECT_EQ(h.record_bpm, 96.5);
  EXPECT_EQ(h.from_beat, 12u);
  EXPECT_EQ(State::encode(h), std::optional<std::string>(kHalvoText));
  EXPECT_EQ(State::parse(std::string_view(R"({"record_bpm":96})")).record_bpm, 96.0);
}

TEST(HalvoState, UnreadableTextsGiveTheWholeDefault) {
  using dsp::halvo::State;
  // Except for the empty one, these texts hold a readable record, so a default result shows that
  // one fault, even in a slicer key, discards it. 18446744073709551616 is 2 to the 64th, one more
  // than an unsigned 64-bit count can hold.
  const char* cases[] = {
      R"({"record":"crate","from_beat":2.5})",
      R"({"record":"crate","from_beat":-1})",
      R"({"record":"crate","from_beat":"2"})",
      R"({"record":"crate","from_beat":18446744073709551616})",
      R"({"record":"crate","record_bpm":null})",
      R"({"record":"crate","title":null})",
      R"({"record":"crate","record":"crate"})",
      R"({"record":"crate","how":"a","how":"b"})",
      R"({"record":"crate","slices":[{"s":1}]})",
      R"({"record":"crate"}x)",
      "",
  };
  for (const char* text : cases) EXPECT_EQ(State::parse(std::string_view(text)), State{}) << text;
  EXPECT_EQ(State::parse(std::nullopt), State{});
  // The largest 64-bit value must come through exactly; a detour through double would round it up
  // to 2 to the 64th.
  EXPECT_EQ(State::parse(std::string_view(R"({"record":"crate","from_beat":18446744073709551615})")).from_beat,
            18446744073709551615u);
}

TEST(HalvoState, SlicerEditsKeepTheRecordKeys) {
  // The slicer reader takes the four slicer keys of a crate-digging text and skips the rest.
  const State slicer = State::parse(std::string_view(kHalvoText));
  EXPECT_EQ(slicer.source, std::optional<std::string>("r.wav"));
  EXPECT_EQ(slicer.how, "grid");
  ASSERT_EQ(slicer.slices.size(), 1u);
  EXPECT_EQ(slicer.slices[0].e, 0.5);
  // A command's edit: read the whole crate-digging state, replace the slicer keys, write back.
  auto h = dsp::halvo::State::parse(std::string_view(kHalvoText));
  State edited = slicer;
  edited.slices[0].gain_db = -6.0f;
  edited.slices.push_back(bounds(0.5, 1.0));
  // Only the slicer member is replaced, so the five record values are carried over from the text
  // read before.
  h.slicer = edited;
  const auto text = dsp::halvo::State::encode(h);
  const auto back = dsp::halvo::State::parse(*text);
  EXPECT_EQ(back.slicer, edited);
  EXPECT_EQ(back.record, "crate 7");
  EXPECT_EQ(back.title, "Side A");
  EXPECT_EQ(back.record_key, "F#m");
  EXPECT_EQ(back.record_bpm, 96.5);
  EXPECT_EQ(back.from_beat, 12u);
  EXPECT_EQ(dsp::halvo::State::encode(back), text);
}

}  // namespace
