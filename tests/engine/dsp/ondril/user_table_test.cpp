// User wavetable records: the clamped frame and harmonic counts, the byte layout, silent and
// unit frames, strict Base64, the refused records with their texts, the written key order, the
// built table, and the thumbnails of factory and user tables.
#include "engine/dsp/ondril/user_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/dsp/ondril/tables.h"
#include "engine/json/writer.h"
#include "engine/util/base64.h"

namespace {

namespace tb = dsp::ondril::tables;
using dsp::ondril::recipes::UserTable;

// The quantised bytes of (harmonic index → magnitude, phase) entries at their offsets.
struct Entry {
  size_t offset;  // f × harm + h - 1
  uint16_t m, p;
};
std::string data_of(size_t count, std::initializer_list<Entry> entries) {
  std::vector<uint8_t> b(count * 4, 0);
  for (const Entry& e : entries) {
    b[4 * e.offset] = uint8_t(e.m);
    b[4 * e.offset + 1] = uint8_t(e.m >> 8);
    b[4 * e.offset + 2] = uint8_t(e.p);
    b[4 * e.offset + 3] = uint8_t(e.p >> 8);
  }
  std::string t = base64::encode(b);
  while (t.size() % 4) t += '=';
  return t;
}

float peak_of(const std::vector<float>& t) {
  float p = 0;
  for (float v : t) p = std::max(p, std::fabs(v));
  return p;
}

TEST(UserTable, SpectraFromRecords) {
  // frames 0 / harm 0 read as one frame of one harmonic.
  {
    const UserTable t{"a", "b", 0, 0, "//8AAA=="};
    const auto s = t.spectra();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].size(), tb::kBins);
    EXPECT_NEAR(s[0][1].real(), 1.0f, 1e-6f);
    EXPECT_NEAR(s[0][1].imag(), 0.0f, 1e-6f);
    for (size_t k = 2; k < tb::kBins; ++k) EXPECT_EQ(s[0][k], tb::Bin{}) << k;
    EXPECT_EQ(s[0][0], tb::Bin{});
  }
  // harm 2000 reads as 1023 harmonics, offsets counted with 1023; frames above 32 read as 32.
  {
    const std::string d = data_of(2 * 1023, {{1022, 65535, 0}, {1023, 32768, 0}, {1024, 65535, 16384}});
    const auto s = UserTable{"a", "b", 2, 2000, d}.spectra();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0][1023].real(), 1.0f, 1e-6f);
    EXPECT_NEAR(s[1][1].real(), 32768.0f / 65535.0f, 1e-6f);
    EXPECT_NEAR(s[1][2].imag(), 1.0f, 1e-6f);  // p = 16384: a quarter turn
    EXPECT_EQ(UserTable({"a", "b", 99, 1, ""}).spectra().size(), 32u);
  }
  // The largest counts a record can hold read as 32 frames of 1023 harmonics over the bytes
  // that are there: nothing is read past the data, nothing sized by the written counts.
  {
    const auto s = UserTable{"a", "b", 0xFFFFFFFFu, 0xFFFFFFFFu, data_of(1024, {{1023, 65535, 0}})}.spectra();
    ASSERT_EQ(s.size(), 32u);
    EXPECT_NEAR(s[1][1].real(), 1.0f, 1e-6f);
    for (size_t f = 2; f < 32; ++f) ASSERT_EQ(s[f][1], tb::Bin{}) << f;
  }
  // p = 49152 is a unit sine: bin 1 = (0, -1).
  {
    const auto s = UserTable{"a", "b", 1, 1, "//8AwA=="}.spectra();
    EXPECT_NEAR(s[0][1].real(), 0.0f, 1e-6f);
    EXPECT_NEAR(s[0][1].imag(), -1.0f, 1e-6f);
  }
  // Short data leaves the later harmonics and frames silent; extra bytes are ignored.
  {
    const auto s = UserTable{"a", "b", 3, 2, data_of(3, {{0, 65535, 0}, {2, 65535, 0}})}.spectra();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[1][1].real(), 1.0f, 1e-6f);
    EXPECT_EQ(s[1][2], tb::Bin{});
    EXPECT_EQ(s[2][1], tb::Bin{});
    const auto e = UserTable{"a", "b", 1, 1, data_of(8, {{0, 65535, 0}, {1, 65535, 0}})}.spectra();
    EXPECT_EQ(e[0][2], tb::Bin{});
  }
  // Data that is not strict Base64 gives no bytes at all.
  for (const char* bad : {"//8AAA=", "//8AAA", "//8AAB==", "//8AA===", "//8A AA==", "//8AAA==\n", "//8A-A==", "//8=AA==", "===="}) {
    const auto s = UserTable{"a", "b", 1, 1, bad}.spectra();
    EXPECT_EQ(s[0][1], tb::Bin{}) << bad;
  }
}

TEST(UserTable, BuiltTables) {
  // A silent record plays a sine in every frame.
  const auto silent = tb::get_user(UserTable{"s", "", 3, 8, ""});
  ASSERT_EQ(silent->frames, 3u);
  for (uint32_t f = 0; f < 3; ++f) {
    const float* c = silent->cycle(0, f);
    for (uint32_t i = 0; i < tb::kCycle; i += 64)
      ASSERT_NEAR(c[i], std::sin(2.0 * std::numbers::pi * i / tb::kCycle), 1e-4) << f << " " << i;
  }
  // A unit cosine keeps peak 1 through normalisation.
  const auto s = UserTable{"c", "", 1, 1, "//8AAA=="}.spectra();
  const auto n = tb::normalise(s[0]);
  EXPECT_NEAR(peak_of(tb::to_time(n, 1023)), 1.0f, 1e-5f);
  const auto built = tb::get_user(UserTable{"c", "", 1, 1, "//8AAA=="});
  EXPECT_NEAR(built->cycle(0, 0)[0], 1.0f, 1e-5f);
  // Not registered: every call builds its own.
  EXPECT_NE(built, tb::get_user(UserTable{"c", "", 1, 1, "//8AAA=="}));
}

TEST(UserTable, JsonReadingAndWriting) {
  const UserTable ok{"Buzz", "made here", 1, 1, "//8AAA=="};
  const std::string text = R"({"name":"Buzz","about":"made here","frames":1,"harm":1,"data":"//8AAA=="})";
  EXPECT_EQ(json::write(ok), text);
  auto back = json::read<UserTable>(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, ok);
  // Keys in any order, unknown keys skipped, the array form.
  for (const char* t : {R"({"data":"//8AAA==","harm":1,"x":[1,{"y":2}],"frames":1,"about":"made here","name":"Buzz"})",
                        R"(["Buzz","made here",1,1,"//8AAA=="])"}) {
    auto r = json::read<UserTable>(t);
    ASSERT_TRUE(r) << t << ": " << r.error().text();
    EXPECT_EQ(*r, ok) << t;
  }
  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad cases[] = {
      {R"({"name":"a","about":"b","frames":32.0,"harm":1,"data":""})",
       "invalid type: floating point `32.0`, expected u32"},
      {R"({"name":5,"about":"b","frames":1,"harm":1,"data":""})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"a","frames":1,"harm":1,"data":""})", "missing field `about`"},
      {R"({"name":"a","name":"c","about":"b","frames":1,"harm":1,"data":""})", "duplicate field `name`"},
      {R"({"name":"a","about":"b","frames":-1,"harm":1,"data":""})", "invalid value: integer `-1`, expected u32"},
      {R"({"name":"a","about":"b","frames":1,"harm":1,"data":null})", "invalid type: null, expected a string"},
      {R"({"name":"a","about":"b","frames":1,"harm":1)", "EOF while parsing an object"},
      // Counts are 32-bit: a larger number is refused, never wrapped to a small one.
      {R"({"name":"a","about":"b","frames":4294967296,"harm":1,"data":""})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"name":"a","about":"b","frames":1,"harm":4294967297,"data":""})",
       "invalid value: integer `4294967297`, expected u32"},
      {R"(["a","b",1,1])", "invalid length 4, expected struct UserTable with 5 elements"},
      {R"([])", "invalid length 0, expected struct UserTable with 5 elements"},
  };
  for (const Bad& b : cases) {
    auto r = json::read<UserTable>(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().message, b.message) << b.text;
  }
}

TEST(UserTable, Thumbnails) {
  uint32_t big = tb::kFactorySlots;
  for (uint32_t s = 0; s < tb::kFactorySlots && big == tb::kFactorySlots; ++s)
    if (tb::factory_frames(s) == 64) big = s;
  ASSERT_LT(big, tb::kFactorySlots);
  const auto d64 = tb::display(big);
  EXPECT_EQ(d64->frames, 48u);
  EXPECT_EQ(d64->points.size(), 48u * 256u);
  ASSERT_EQ(tb::factory_frames(0), 4u);
  const auto d0 = tb::display(0);
  EXPECT_EQ(d0->frames, 4u);
  EXPECT_EQ(tb::display(0), d0);  // the same shared thumbnail
  EXPECT_EQ(tb::display(500), tb::display(159));

  // The points are samples 0, 8, ..., 2040 of harmonics 1..100 of each normalised frame.
  const auto spectra = tb::factory_spectra(0, 4);
  for (uint32_t f = 0; f < 4; ++f) {
    const auto cycle = tb::to_time(spectra[f], 100);
    const auto pts = d0->frame(f);
    ASSERT_EQ(pts.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(pts[i], cycle[8 * i]) << f << " " << i;
  }
  // Harmonic 150 is left out of a thumbnail; an index past the end reads the last frame.
  const UserTable high{"h", "", 2, 150, data_of(300, {{0, 65535, 0}, {299, 65535, 0}})};
  const tb::Display dh = tb::display_user(high);
  EXPECT_EQ(dh.frames, 2u);
  EXPECT_NEAR(dh.frame(0)[0], 1.0f, 1e-5f);
  for (float v : dh.frame(1)) ASSERT_NEAR(v, 0.0f, 1e-6f);  // harmonic 150 alone draws flat
  EXPECT_EQ(dh.frame(7).data(), dh.frame(1).data());

  const tb::Display d32 = tb::display_user(UserTable{"u", "", 32, 4, ""});
  EXPECT_EQ(d32.frames, 32u);
  EXPECT_EQ(d32.points.size(), 32u * 256u);
  EXPECT_NEAR(d32.frame(31)[64], 1.0f, 1e-5f);  // silent frames draw the sine
}

}  // namespace
