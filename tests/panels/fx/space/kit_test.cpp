// The time and modulation panels' kit: note lengths, formats, spans, layout, head line,
// parameter positions, keys and signatures.
#include "panels/fx/space/kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "panels/theme/palette.h"
#include "panels/ui/recorder.h"
#include "tests/panels/rig.h"

namespace {

using fx::space::Subdivision;

// SipHash-1-3 with zero keys over a byte string, written out here from the algorithm's definition
// as a reference independent of the toolkit's hasher.
uint64_t ref_siphash13(const std::vector<uint8_t>& m) {
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
           v3 = 0x7465646279746573ULL;
  // b must stay between 1 and 63, because shifting a 64-bit value by 64 is undefined. The rounds
  // use 13 to 32.
  auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  // Works on the four state words in place through the reference capture. The steps feed each
  // other, so their order is part of the result.
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  const size_t n = m.size();
  size_t i = 0;
  // Takes whole blocks of 8 bytes and leaves i at the first byte of the tail, which is 0 to 7
  // bytes long.
  for (; i + 8 <= n; i += 8) {
    uint64_t w = 0;
    // The word is put together from single bytes, lowest first, so the result does not depend on
    // the byte order of the machine. The cast has to come before the shift, since a promoted int
    // is too narrow for shifts up to 56.
    for (int k = 0; k < 8; ++k) w |= uint64_t(m[i + size_t(k)]) << (8 * k);
    v3 ^= w;
    // One round per block is the 1 in SipHash-1-3.
    round();
    v0 ^= w;
  }
  // The top byte holds the length modulo 256 and the tail fills the bytes below it. For an 8-byte
  // message the tail is empty and this block carries just the length.
  uint64_t b = uint64_t(n & 0xff) << 56;
  for (int k = 0; i + size_t(k) < n; ++k) b |= uint64_t(m[i + size_t(k)]) << (8 * k);
  v3 ^= b;
  round();
  v0 ^= b;
  v2 ^= 0xff;
  // Three closing rounds are the 3 in SipHash-1-3.
  for (int r = 0; r < 3; ++r) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Appends the lowest bytes of v, least significant first: le(out, 7, 8) adds a 7 and then seven
// zeros. The expected hash inputs are built with it, so they are the same on any machine.
void le(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

TEST(SpaceKit, NoteValuesOfTheFourTables) {
  const std::vector<double> delay = fx::space::note_values(fx::space::kDelayNotes, 4);
  // Beats, with a quarter note as 1. Up to the limit of 4 there are five straight values (0.25 to
  // 4), four dotted ones (0.375 to 3) and five triplets (1/6 to 8/3), which makes 14. A dotted 4
  // would be 6 and is left out.
  const std::vector<double> want = {1.0 / 6, 0.25, 1.0 / 3, 0.375, 0.5, 2.0 / 3, 0.75,
                                    1,       4.0 / 3, 1.5, 2, 8.0 / 3, 3, 4};
  ASSERT_EQ(delay.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(delay[i], want[i], 1e-12) << i;

  struct Case {
    std::span<const fx::space::NoteRow> table;
    double largest;
    size_t count;
    double first, last;
  };
  for (const Case& c : {Case{fx::space::kPredelayNotes, 1, 12, 1.0 / 24, 0.75},
                        Case{fx::space::kModNotes, 16, 14, 2.0 / 3, 16},
                        Case{fx::space::kTremoloNotes, 16, 15, 1.0 / 12, 3}}) {
    const std::vector<double> v = fx::space::note_values(c.table, c.largest);
    // Stops on a wrong count, so that front and back are not read from an empty list.
    ASSERT_EQ(v.size(), c.count);
    EXPECT_NEAR(v.front(), c.first, 1e-12);
    EXPECT_NEAR(v.back(), c.last, 1e-12);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  }
  // 1.5 × 1 and 1.5 (straight) coincide, as do 2/3 × 1.5 and 1 within 1e-6: each listed once.
  const fx::space::NoteRow close[] = {{1, "a"}, {1.5, "b"}, {1.0000004, "c"}};
  const std::vector<double> v = fx::space::note_values(close, 4);
  // Counts with a tolerance on purpose. The third row yields 1.5000006, which an exact comparison
  // would not notice as a second entry for 1.5.
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](double x) { return std::fabs(x - 1.5) < 1e-6; }), 1);
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](double x) { return std::fabs(x - 1.0) < 1e-6; }), 1);
}

TEST(SpaceKit, SplitNoteRecognisesStraightDottedTriplet) {
  struct Case {
    double beats;
    std::optional<std::pair<std::string_view, Subdivision>> want;
  };
  // The match is tolerant: 0.17 lies 0.0033 from the triplet 1/6 and is accepted, while 0.171 lies
  // 0.0043 away and is not. The value 0.75 is 1.5 times the eighth's 0.5, hence dotted.
  const Case cases[] = {{0.75, std::pair{"1/8", Subdivision::Dotted}},
                        {1.0, std::pair{"1/4", Subdivision::Straight}},
                        {0.17, std::pair{"1/16", Subdivision::Triplet}},
                        {0.171, std::nullopt},
                        {0.001, std::nullopt},
                        {0.0, std::nullopt}};
  for (const Case& c : cases) {
    const auto got = fx::space::split_note(fx::space::kDelayNotes, c.beats);
    // Once both sides agree on having a value, the reads of c.want below are valid for each case
    // that gets past the continue.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.beats;
    if (!got) continue;
    // The first member of the result is an index into the table that was passed in, not a label.
    EXPECT_EQ(fx::space::kDelayNotes[got->first].label, c.want->first) << c.beats;
    EXPECT_EQ(got->second, c.want->second) << c.beats;
  }
}

TEST(SpaceKit, FormatsAndSpans) {
  // The number of decimals is chosen from the value before rounding. 9.999 is still below 10 and
  // keeps two decimals, although it is then printed as 10.00.
  EXPECT_EQ(fx::space::ms(9.999), "10.00 ms");
  EXPECT_EQ(fx::space::ms(10), "10.0 ms");
  EXPECT_EQ(fx::space::ms(99.96), "100.0 ms");
  EXPECT_EQ(fx::space::ms(100), "100 ms");
  EXPECT_EQ(fx::space::secs(9.96), "10.0 s");
  // A tie goes to the even digit, so 12.5 becomes 12. The same happens to 12.5 % in the next line.
  EXPECT_EQ(fx::space::secs(12.5), "12 s");
  EXPECT_EQ(fx::space::pct(0.125), "12 %");
  EXPECT_EQ(fx::space::deg(179.5), "180\xC2\xB0");
  // The unit is chosen first and the rounding follows: 9999.7 Hz is 9.9997 kHz, which two decimals
  // turn into 10.00.
  EXPECT_EQ(fx::space::hz(9999.7), "10.00 kHz");
  EXPECT_EQ(fx::space::hz(440), "440 Hz");
  struct Span {
    float in, out;
  };
  // A span is rounded up to the next step, as 1.26 to 1.5 and 7 to 8. One that is already a step
  // stays, and zero or a negative span gives the smallest step, 0.5.
  for (const Span& s : {Span{1.26f, 1.5f}, Span{100, 100}, Span{100.5f, 120}, Span{0, 0.5f}, Span{-3, 0.5f},
                        Span{0.5f, 0.5f}, Span{7, 8}})
    EXPECT_EQ(fx::space::nice_span(s.in), s.out) << s.in;
}

TEST(SpaceKit, LayoutOfTheTwoRows) {
  ui::Recorder rec;
  const fx::space::SpaceAreas a = fx::space::lay(rec, {{0, 0}, {820, 480}});
  EXPECT_TRUE(a.wide);
  // The rows are placed from the bottom up: the second ends at 480 - 12 - 2 = 466, and the first
  // ends 4 points above its top. The graph gets the height that is left, up to 8 points above the
  // box around the rows.
  EXPECT_EQ(a.row1, (ui::Rect{{12, 305}, {808, 395}}));
  EXPECT_EQ(a.row2, (ui::Rect{{12, 399}, {808, 466}}));
  EXPECT_EQ(a.graph, (ui::Rect{{12, 12}, {808, 291}}));
  ASSERT_EQ(rec.shapes().size(), 3u);
  const ui::Shape& fill = rec.shapes()[0];
  EXPECT_EQ(fill.kind, ui::Shape::Kind::RectFilled);
  EXPECT_EQ(fill.points[0], (ui::Vec2{12, 299}));
  EXPECT_EQ(fill.points[1], (ui::Vec2{808, 468}));
  EXPECT_EQ(fill.color, ui::Color::hex(0x202327));
  EXPECT_EQ(fill.radius, 4.0f);
  EXPECT_EQ(rec.shapes()[1].kind, ui::Shape::Kind::Rect);
  EXPECT_EQ(rec.shapes()[1].color, ui::Color::hex(0x0A0B0C));
  const ui::Shape& sep = rec.shapes()[2];
  // The separator lies in the gap between the rows, at a half coordinate for a crisp line, and is
  // inset by 10 points from each side of the box.
  EXPECT_EQ(sep.points[0], (ui::Vec2{22, 396.5f}));
  EXPECT_EQ(sep.points[1], (ui::Vec2{798, 396.5f}));
  EXPECT_EQ(sep.color, ui::Color::hex(0x2C3035));

  struct Width {
    float w, margin, k1, k2;
  };
  // The two widths straddle the switch to the wide layout, which happens at exactly 780.
  for (const Width& c : {Width{779, 8, 34, 23}, Width{780, 12, 54, 34}}) {
    ui::Recorder r;
    const fx::space::SpaceAreas s = fx::space::lay(r, {{0, 0}, {c.w, 480}});
    EXPECT_EQ(s.graph.min.x, c.margin) << c.w;
    EXPECT_EQ(s.graph.max.x, c.w - c.margin) << c.w;
    EXPECT_EQ(s.knob1, c.k1) << c.w;
    EXPECT_EQ(s.knob2, c.k2) << c.w;
    EXPECT_EQ(s.row2.max.y, 480 - c.margin - 2) << c.w;  // the second row ends 2 above the area's edge
  }
}

// Returns the first text shape that matches exactly, or null. The pointer leads into the
// recorder's own list, so use it before the next frame is recorded.
const ui::Shape* text_shape(const ui::Recorder& rec, std::string_view t) {
  for (const ui::Shape& s : rec.shapes())
    if (s.kind == ui::Shape::Kind::Text && s.text == t) return &s;
  return nullptr;
}

TEST(SpaceKit, HeadDropsTagsThatDoNotFit) {
  rig::Rig r({900, 300});
  const fx::space::Tag tags[] = {{"FIRST", palette::kRight}, {"A MUCH LONGER SECOND TAG", palette::kAccent},
                                 {"X", palette::kAccent}};
  struct Case {
    float right;
    bool first, second, third, subtitle;
  };
  // Wide: everything; narrower: the second tag is dropped and the third with it (even though it
  // is short), the subtitle stays; narrowest: only the title.
  for (const Case& c : {Case{700, true, true, true, true}, Case{260, true, false, false, true},
                        Case{90, false, false, false, false}}) {
    r.frame({}, [&](const ui::Ui& u) {
      fx::space::head(u.painter(), {{10, 20}, {c.right, 200}}, "REPEATS", tags, "120 BPM", palette::kTextDim);
    });
    EXPECT_NE(text_shape(r.rec, "REPEATS"), nullptr) << c.right;
    EXPECT_EQ(text_shape(r.rec, "FIRST") != nullptr, c.first) << c.right;
    EXPECT_EQ(text_shape(r.rec, "A MUCH LONGER SECOND TAG") != nullptr, c.second) << c.right;
    EXPECT_EQ(text_shape(r.rec, "X") != nullptr, c.third) << c.right;
    const ui::Shape* sub = text_shape(r.rec, "120 BPM");
    EXPECT_EQ(sub != nullptr, c.subtitle) << c.right;
    if (sub) {
      EXPECT_EQ(sub->color, palette::kTextDim);
    }
    // The rule under the head is drawn last and spans the full width, even when the title is all
    // that fits.
    const ui::Shape& line = r.rec.shapes().back();
    EXPECT_EQ(line.kind, ui::Shape::Kind::Line);
    EXPECT_EQ(line.points[0], (ui::Vec2{10, 40.5f}));
    EXPECT_EQ(line.points[1], (ui::Vec2{c.right, 40.5f}));
  }
  // Letter spacing counts characters, not bytes.
  r.frame({}, [&](const ui::Ui& u) {
    // The degree sign is one character but two bytes in UTF-8. With a spacing of 2 the width grows
    // by 2, where counting bytes would add 4.
    const float plain = fx::space::text_w(u.painter(), "\xC2\xB0", 9, 0);
    EXPECT_FLOAT_EQ(fx::space::text_w(u.painter(), "\xC2\xB0", 9, 2), plain + 2);
  });
}

TEST(SpaceKit, NormDenormRoundTrip) {
  struct Case {
    double min, max;
    int curve;
  };
  // The curve is 0 for linear, 1 for logarithmic and 2 for square. The last two cases ask for a
  // logarithm over a range that starts at or below 0, where it does not exist, and must still
  // survive the round trip.
  for (const Case& c : {Case{-24, 24, 0}, Case{20, 20000, 1}, Case{0, 500, 2}, Case{0, 1, 1}, Case{-1, 1, 1}}) {
    dsp::ParamSpec row{"x", "", "", c.min, c.max, c.min};
    for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
      const double v = fx::space::denorm(row, c.curve, t);
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_NEAR(fx::space::norm(row, c.curve, v), t, 1e-12) << c.min << " " << c.curve << " " << t;
    }
  }
  // A logarithmic row from 0 maps linearly instead of taking the logarithm of 0.
  dsp::ParamSpec zero{"x", "", "", 0, 1, 0};
  EXPECT_DOUBLE_EQ(fx::space::norm(zero, 1, 0.25), 0.25);
  EXPECT_DOUBLE_EQ(fx::space::norm(zero, 1, 0.0), 0.0);
  dsp::ParamSpec freq{"f", "Hz", "", 20, 20000, 1000};
  // The middle of a logarithmic range is the geometric mean: the root of 20 × 20000 is 632.46.
  EXPECT_NEAR(fx::space::norm(freq, 1, 632.455532), 0.5, 1e-6);
  // The square curve puts position 0.5 at a quarter of the range, which is 5015 here.
  EXPECT_NEAR(fx::space::denorm(freq, 2, 0.5), 20 + 0.25 * 19980, 1e-9);
  EXPECT_DOUBLE_EQ(fx::space::norm(freq, 0, 1e9), 1.0);  // clamped
}

TEST(SpaceKit, KeyAndSignatureAreSipHashOfTheirBytes) {
  // The bytes of the text, then 0xFF as an end mark, then the number as a single byte.
  std::vector<uint8_t> kb = {'p', 'l', 'u', 'g', 'i', 'n', 0xFF, 1};
  EXPECT_EQ(fx::space::key("plugin", 1), ref_siphash13(kb));
  EXPECT_NE(fx::space::key("plugin", 0), fx::space::key("plugin", 1));

  const double values[] = {350, 0, 0.35, -1.5};
  const ui::Rect r{{38, 66}, {778.5f, 275}};
  // The order is part of the signature: the values as 8-byte doubles, the four rectangle edges as
  // 4-byte floats, and the extra number as 8 bytes, 56 in all.
  std::vector<uint8_t> sb;
  for (double v : values) le(sb, std::bit_cast<uint64_t>(v), 8);
  for (float f : {r.min.x, r.min.y, r.max.x, r.max.y}) le(sb, std::bit_cast<uint32_t>(f), 4);
  le(sb, 7, 8);
  EXPECT_EQ(fx::space::sig(values, r, 7), ref_siphash13(sb));

  const double pos[] = {0.0}, neg[] = {-0.0};
  // The two zeros compare equal as numbers but differ in the sign bit. The signature is taken from
  // the bits, so they count as a change.
  EXPECT_NE(fx::space::sig(pos, r, 0), fx::space::sig(neg, r, 0));
  // Half a point on one edge is enough to change the signature.
  EXPECT_NE(fx::space::sig(pos, r, 0), fx::space::sig(pos, {{38, 66}, {778, 275}}, 0));
}

}  // namespace
