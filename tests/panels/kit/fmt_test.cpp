// Value formats: display texts, typed-text reading and display steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/analysis/parse_note.h"
#include "panels/kit/fmt.h"

using kit::Fmt;

namespace {

// Runs tables of inputs and expected results through the value formats, one loop per table, with
// the row's input in the failure message. Display, strict parsing and rounding to the displayed
// step are checked through Fmt's static functions, which share the same kinds. Frequency,
// parameter and note texts also go through the free functions in kit, whose rules differ in
// places. The last test feeds a separate parser, analysis::parse_note, which returns floats and
// has its own limits. The two constants supply the non-finite rows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ShowCase {
  Fmt fmt;
  double value;
  const char* text;
};

TEST(ValueFormats, ShowGivesTheDisplayTexts) {
  const ShowCase cases[] = {
      {Fmt::Db, 0.04, "0.0 dB"},      {Fmt::Db, -0.04, "0.0 dB"},    {Fmt::Db, 3, "+3.0 dB"},
      {Fmt::Db, -0.05, "-0.1 dB"},    {Fmt::Db, 0.05, "+0.1 dB"},    {Fmt::Db, -12.25, "-12.2 dB"},
      {Fmt::Db, kInf, "+inf dB"},     {Fmt::Db, -kInf, "-inf dB"},   {Fmt::Db, kNaN, "NaN dB"},
      {Fmt::Cents, 0.3, "0 ct"},      {Fmt::Cents, -12, "-12 ct"},   {Fmt::Cents, 0.5, "+0 ct"},
      {Fmt::Cents, 2.5, "+2 ct"},     {Fmt::Semis, 7, "+7.0 st"},    {Fmt::Semis, 0.04, "0.0 st"},
      {Fmt::Pct, 0.5, "50 %"},        {Fmt::Pct, 0.125, "12 %"},     {Fmt::Pct, -0.001, "-0 %"},
      {Fmt::Ms, 99.94, "99.9 ms"},    {Fmt::Ms, 100, "100 ms"},      {Fmt::Ms, 99.96, "100.0 ms"},
      {Fmt::Ms, -5, "-5.0 ms"},       {Fmt::Ratio, 4, "4.0:1"},      {Fmt::Num, 0.7071, "0.71"},
      {Fmt::Num, 0.125, "0.12"},      {Fmt::Num, 0.375, "0.38"},     {Fmt::Num, -0.0, "-0.00"},
      {Fmt::Note, 60, "C4"},          {Fmt::Note, 60.5, "C#4"},      {Fmt::Note, -3, "C-1"},
      {Fmt::Note, 200, "G9"},         {Fmt::Note, kNaN, "C-1"},      {Fmt::Note, 127, "G9"},
      {Fmt::Hz, 440, "440 Hz"},
  };
  for (const ShowCase& c : cases) EXPECT_EQ(Fmt::show(c.fmt, c.value), c.text) << int(c.fmt.kind) << " " << c.value;
}

TEST(ValueFormats, FrequencyThresholdsLookAtTheUnroundedValue) {
  // The band is chosen before rounding. 999.7 is below 1000, so it stays in Hz without decimals
  // and prints as 1000 Hz. 9999.7 still gets the two decimals of the band below 10 kHz and prints
  // as 10.00 kHz, where 12500 gets one.
  const std::pair<double, const char*> cases[] = {
      {20, "20.0 Hz"},     {440, "440 Hz"},       {1000, "1.00 kHz"}, {12500, "12.5 kHz"},
      {999.7, "1000 Hz"},  {9999.7, "10.00 kHz"}, {99.96, "100.0 Hz"}, {-3, "-3.0 Hz"},
      {0.25, "0.2 Hz"},    {kNaN, "NaN Hz"},
  };
  for (auto [hz, text] : cases) EXPECT_EQ(kit::fmt_hz(hz), text) << hz;
}

struct ParseCase {
  Fmt fmt;
  const char* text;
  std::optional<double> value;
};

TEST(ValueFormats, ParseReadsTypedTextStrictly) {
  // Extra leading plus signs are dropped, so ++5 is 5 and +-5 is -5, but a plus after a minus is
  // refused. A repeated unit such as 10hzhz passes, while a repeated k does not. Percent text is
  // divided by 100 with or without its sign.
  const ParseCase cases[] = {
      {Fmt::Hz, "1.2k", 1200},       {Fmt::Hz, "  440 Hz  ", 440},  {Fmt::Hz, "+20", 20},
      {Fmt::Hz, "k", std::nullopt},  {Fmt::Hz, "1.2 kk", std::nullopt}, {Fmt::Hz, "1.5 kHz", 1500},
      {Fmt::Hz, "1.5khz", 1500},     {Fmt::Hz, "10hzhz", 10},       {Fmt::Hz, "++5", 5},
      {Fmt::Hz, "0x10", std::nullopt}, {Fmt::Hz, "1,5", std::nullopt}, {Fmt::Hz, "1 000", std::nullopt},
      {Fmt::Hz, ".5", 0.5},          {Fmt::Hz, "5.", 5},            {Fmt::Hz, "1e3", 1000},
      {Fmt::Hz, "1e", std::nullopt}, {Fmt::Hz, ".", std::nullopt},  {Fmt::Hz, "-", std::nullopt},
      {Fmt::Hz, "+-5", -5},          {Fmt::Hz, "-+5", std::nullopt}, {Fmt::Hz, "5x", std::nullopt},
      {Fmt::Db, "-6dB", -6},         {Fmt::Db, "-6 DB", -6},        {Fmt::Db, "inf", kInf},
      {Fmt::Pct, "12.5%", 0.125},    {Fmt::Pct, "50", 0.5},         {Fmt::Pct, "50 %", 0.5},
      {Fmt::Pct, "50%%", 0.5},       {Fmt::Ratio, "2.5:1", 2.5},    {Fmt::Ratio, "4 : 1", 4},
      {Fmt::Ratio, "4", 4},          {Fmt::Cents, "10c", 10},       {Fmt::Cents, "10 ct", 10},
      {Fmt::Cents, "10 cents", 10},  {Fmt::Semis, "-12 st", -12},   {Fmt::Ms, "1 s", std::nullopt},
      {Fmt::Ms, "20ms", 20},         {Fmt::Num, "0.707", 0.707},
      {Fmt::Note, "61", 61},         {Fmt::Note, "A4", 69},         {Fmt::Note, "a-1", 9},
      {Fmt::Note, "C4", 60},         {Fmt::Note, "c#4", 61},        {Fmt::Note, "Db4", 61},
      {Fmt::Note, "C", std::nullopt}, {Fmt::Note, "E#4", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    auto v = Fmt::parse(c.fmt, c.text);
    // Presence must agree before the values are compared, because the comparison dereferences both
    // optionals. A mismatch ends the whole test here.
    ASSERT_EQ(v.has_value(), c.value.has_value()) << int(c.fmt.kind) << " '" << c.text << "'";
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.value) << int(c.fmt.kind) << " '" << c.text << "'";
    }
  }
  // The loop relies on Note having the highest number among the kinds; a kind placed after it
  // would not be visited.
  for (int k = 0; k <= Fmt::Note; ++k) {
    EXPECT_FALSE(Fmt::parse(Fmt(Fmt::Kind(k)), "").has_value()) << k;
    EXPECT_FALSE(Fmt::parse(Fmt(Fmt::Kind(k)), "   ").has_value()) << k;
  }
  // NaN equals nothing, itself included, so it cannot be a row in the table above.
  EXPECT_TRUE(std::isnan(*Fmt::parse(Fmt::Num, "NaN")));
}

TEST(ValueFormats, QuantRoundsToTheDisplayedStep) {
  // The step grows with the size of the value: 12345 Hz rounds to hundreds, 1234 to tens, 123.4 to
  // ones and 12.34 to tenths. Ties go away from zero here, so 2.5 cents becomes 3 although show
  // prints +2 ct.
  const std::tuple<Fmt, double, double> cases[] = {
      {Fmt::Hz, 12345, 12300}, {Fmt::Hz, 1234, 1230}, {Fmt::Hz, 123.4, 123}, {Fmt::Hz, 12.34, 12.3},
      {Fmt::Hz, -12.34, -12.3}, {Fmt::Ms, 123.4, 123}, {Fmt::Ms, 12.34, 12.3}, {Fmt::Pct, 0.1234, 0.12},
      {Fmt::Note, 60.5, 61},   {Fmt::Note, -0.5, -1},  {Fmt::Cents, 2.5, 3},  {Fmt::Db, -0.05, -0.1},
      {Fmt::Ratio, 3.96, 4},   {Fmt::Num, 0.705, 0.71}, {Fmt::Semis, 0.25, 0.3},
  };
  for (auto [f, v, want] : cases) EXPECT_NEAR(Fmt::quant(f, v), want, std::fabs(want) * 1e-15) << v;
  // Division then multiplication in 64 bits, exactly in that order.
  EXPECT_EQ(Fmt::quant(Fmt::Db, 0.3), 0.30000000000000004);
}

TEST(ValueFormats, FmtParamChoosesByTheUnitString) {
  // Units match by exact case, so hz and Db fall through to two decimals and the unit as given.
  // The results differ from Fmt::show on purpose of the table: zero dB carries a plus sign here,
  // and percent has no space.
  const std::tuple<const char*, double, const char*> cases[] = {
      {"", 0.5, "50%"},          {"Q", 0.707, "Q 0.71"},     {"Hz", 50, "50 Hz"},
      {"Hz", 1500, "1.50 kHz"},  {"Hz", 12500, "12.5 kHz"},  {"dB", 0, "+0.0 dB"},
      {"ms", 150, "150 ms"},     {"ms", 15, "15.0 ms"},      {":1", 4, "4.0:1"},
      {"beats", 0, "free"},      {"beats", 0.25, "0.25 bt"}, {"st", 7, "7.00 st"},
      {"hz", 50, "50.00 hz"},    {"Db", 1, "1.00 Db"},       {"dB/oct", 12, "12.00 dB/oct"},
  };
  for (auto [unit, v, text] : cases) EXPECT_EQ(kit::fmt_param(unit, v), text) << unit;
}

TEST(ValueFormats, NoteNamesAreNotClamped) {
  EXPECT_EQ(kit::note_name(60), "C4");
  EXPECT_EQ(kit::note_name(0), "C-1");
  EXPECT_EQ(kit::note_name(69), "A4");
  // 255 is 21 octaves of 12 plus 3, and octaves count from -1, which gives D# in octave 20.
  // Fmt::show stops at G9, so the loop below compares the two only from 0 to 127.
  EXPECT_EQ(kit::note_name(255), "D#20");
  for (int n = 0; n <= 127; ++n) EXPECT_EQ(kit::note_name(uint8_t(n)), Fmt::show(Fmt::Note, n));
}

TEST(NoteNames, ParseNoteReadsNamesAndNumbers) {
  // A name gives (octave + 1) * 12 plus its semitone, so b9 is 10 * 12 + 11 = 131 and Bb-2 is -12
  // + 10 = -2, with no clamp to 0..127. Fractions are read in plain numbers but refused after a
  // name.
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"A4", 69},  {"c#-1", 1},  {"Eb3", 51},   {"C4", 60},  {"C-1", 0},   {"  g 4 ", 67},
      {"DB4", 61}, {"b9", 131},  {"64.5", 64.5f}, {"-3", -3}, {"Bb-2", -2},
      {"C", std::nullopt},   {"E#4", std::nullopt}, {"4-", std::nullopt}, {"", std::nullopt},
      {"Cb4", std::nullopt}, {"Fb4", std::nullopt}, {"B#4", std::nullopt}, {"H4", std::nullopt},
      {"C-", std::nullopt},  {"C4x", std::nullopt}, {"C4.5", std::nullopt}, {"C99999999999", std::nullopt},
  };
  for (auto [text, want] : cases) {
    auto v = analysis::parse_note(text);
    ASSERT_EQ(v.has_value(), want.has_value()) << "'" << text << "'";
    if (v) {
      EXPECT_EQ(*v, *want) << text;
    }
  }
}

}  // namespace
