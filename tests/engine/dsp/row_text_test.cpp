#include "engine/dsp/row_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The host's text and the panels' texts of one value of a typed row, side by side. An empty
// panel text means the panels show that row through its own widget (a switch, a choice list).
struct Case {
  dsp::ParamSpec row;
  double value;
  const char* host;
  const char* panel;  // the row's value text
  const char* knob;   // the text under a knob without a formatter
};

const Case kCases[] = {
    {{"gain", "dB", "Output gain", -24, 24, 0}, 6, "6 dB", "+6.0 dB", "+6.0 dB"},
    {{"gain", "dB", "Output gain", -24, 24, 0}, -0.25, "-0.25 dB", "-0.2 dB", "-0.2 dB"},
    {{"cutoff", "Hz", "Cutoff", 20, 20000, 1000}, 1500, "1500 Hz", "1.50 kHz", "1.50 kHz"},
    {{"cutoff", "Hz", "Cutoff", 20, 20000, 1000}, 50, "50 Hz", "50 Hz", "50.0 Hz"},
    {{"mix", "", "Dry/wet", 0, 1, 1}, 0.25, "25 %", "25%", "25 %"},
    // 0.29 × 100 is 28.999999999999996 in binary: the host text shows the percent a user typed.
    {{"mix", "", "Dry/wet", 0, 1, 1}, 0.29, "29 %", "29%", "29 %"},
    {{"mix", "", "Dry/wet", 0, 1, 1}, 0.125, "12.5 %", "12%", "12 %"},
    {{"attack", "ms", "Attack", 0.1, 100, 10}, 15, "15 ms", "15.0 ms", "15.0 ms"},
    {{"ratio", ":1", "Ratio", 1, 20, 4}, 4, "4 :1", "4.0:1", "4.0:1"},
    {{"width", "Q", "Width", 0.1, 10, 0.707}, 0.707, "0.707 Q", "Q 0.71", "0.71"},
    {{"sync", "beats", "Delay in beats", 0, 4, 0}, 0, "0 beats", "free", "free"},
    {{"octave", "oct", "Octave shift", -2, 2, 0}, 1, "1 oct", "1.00 oct", "1.00 oct"},
    {{"voices", "voices", "Voices", 1, 8, 4}, 3, "3 voices", "3.00 voices", "3.00 voices"},
    {{"mode", "enum", "0 soft (tape), 1 tube, 2 hard clip", 0, 2, 0}, 2, "hard clip", "", ""},
    {{"bypass", "bool", "Bypass", 0, 1, 0}, 1, "on", "", ""},
    {{"bypass", "bool", "Bypass", 0, 1, 0}, 0, "off", "", ""},
    // Values a host computes show at most 6 significant digits, without their binary noise.
    {{"center_hz", "Hz", "Centre", 100, 8000, 800}, 4065.2000000000003, "4065.2 Hz", "4.07 kHz", "4.07 kHz"},
    {{"output_db", "dB", "Output", -24, 12, 0}, 5.160000000000004, "5.16 dB", "+5.2 dB", "+5.2 dB"},
    {{"mix", "", "Dry/wet", 0, 1, 1}, 1.0 / 3.0, "33.3333 %", "33%", "33 %"},
    {{"fine", "cents", "Fine", -100, 100, 0}, -12.3456789, "-12.3457 cents", "-12.35 cents", "-12.35 cents"},
    // Rows that count or index show plain whole numbers; a plain number of the empty unit has no
    // unit after it.
    {dsp::count_row("velocity", "", "0 = as played; 1-127 a fixed velocity", 0, 127, 0), 127, "127", "127.00", "127.00"},
    {dsp::count_row("solo_band", "band", "soloed band", 0, 24, 0), 8, "8 band", "8.00 band", "8.00 band"},
    {dsp::number_row("range", "octaves travelled", 0, 5, 2.5), 2.5, "2.5", "2.50", "2.50"},
};

TEST(RowText, HostAndPanelTextsOfATypedRowComeFromOneModuleAndDifferWhereTheyShould) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.row.name) + " " + std::to_string(c.value));
    EXPECT_EQ(dsp::host_text(c.row, c.value), c.host);
    if (*c.panel) {
      EXPECT_EQ(dsp::value_text(c.row, c.value), c.panel);
    }
    if (*c.knob) {
      EXPECT_EQ(dsp::knob_text(c.row, c.value), c.knob);
    }
    // The host reads its own text back, within half a unit of its last digit, to the same text.
    const auto back = dsp::host_value(c.row, c.host);
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(*back, c.value, 5e-6 * std::fabs(c.value));
    EXPECT_EQ(dsp::host_text(c.row, *back), c.host);
  }
}

TEST(RowText, HostTextReadsBareNumbersAndRejectsAnotherUnit) {
  const dsp::ParamSpec db{"gain", "dB", "", -24, 24, 0}, mix{"mix", "", "", 0, 1, 1};
  const dsp::ParamSpec mode{"mode", "enum", "0 soft (tape), 1 tube, 2 hard clip", 0, 2, 0};
  EXPECT_EQ(dsp::host_value(db, " 6 "), 6.0);
  EXPECT_EQ(dsp::host_value(db, "6 Hz"), std::nullopt);
  EXPECT_EQ(dsp::host_value(db, "loud"), std::nullopt);
  EXPECT_EQ(dsp::host_value(mix, "25"), 0.25);
  EXPECT_EQ(dsp::host_value(mix, "25 dB"), std::nullopt);
  EXPECT_EQ(dsp::host_value(mode, "tube"), 1.0);
  EXPECT_EQ(dsp::host_value(mode, "1"), 1.0);
  // Not sanitised here: the caller passes every value through the row's one rule.
  EXPECT_EQ(dsp::host_value(db, "99"), 99.0);
}

TEST(RowText, HostNumbersKeepSixSignificantDigitsAndReadBackWithinTheirLastDigit) {
  const struct {
    double value;
    bool whole;
    const char* text;
  } cases[] = {
      {4065.2000000000003, false, "4065.2"}, {0.1 + 0.2, false, "0.3"},        {123456.7, false, "123457"},
      {1234567.0, false, "1.23457e+06"},     {0.000012345678, false, "1.23457e-05"}, {-0.0, false, "0"},
      {-1e-300, true, "0"},                  {1234567.0, true, "1234567"},      {-3.0, true, "-3"},
  };
  for (const auto& c : cases) EXPECT_EQ(dsp::host_number(c.value, c.whole), c.text) << c.value;
  // Over a log range with awkward values: text -> value -> text is stable, and value -> text ->
  // value lands within half a unit of the sixth significant digit.
  const dsp::ParamSpec hz{"f", "Hz", "", 20, 20000, 1000};
  for (double v = 20; v <= 20000; v *= 1.0137) {
    const std::string text = dsp::host_text(hz, v);
    const auto back = dsp::host_value(hz, text);
    ASSERT_TRUE(back) << text;
    EXPECT_LE(std::fabs(*back - v), 5e-6 * v) << text;
    EXPECT_EQ(dsp::host_text(hz, *back), text);
  }
}

TEST(RowText, AChoiceRowReadsTheDevicesValueNamesWhenGivenThem) {
  const dsp::ParamSpec rate{"gate_rate", "enum", "tempo division", 1, 3, 2};
  const std::vector<std::string> names = {"4/1", "2/1", "1/1"};  // from the row's first step, 1
  EXPECT_EQ(dsp::host_text(rate, 1, names), "4/1");
  EXPECT_EQ(dsp::host_text(rate, 3, names), "1/1");
  EXPECT_EQ(dsp::host_value(rate, "2/1", names), 2.0);
  EXPECT_EQ(dsp::host_value(rate, "3", names), 3.0);
  // More names than a row's own labels hold.
  const dsp::ParamSpec table{"table", "enum", "wavetable", 0, 99, 0};
  std::vector<std::string> many;
  for (int k = 0; k < 100; ++k) many.push_back("slot " + std::to_string(k));
  EXPECT_EQ(dsp::host_text(table, 0, many), "slot 0");
  EXPECT_EQ(dsp::host_text(table, 99, many), "slot 99");
  EXPECT_EQ(dsp::host_value(table, "slot 64", many), 64.0);
  EXPECT_EQ(dsp::host_text(table, 64), "64");
}

// A counting row writes whole numbers for the host whatever value it is given: fractions round
// to a whole number, and very large values are written in full, never in exponent form.
TEST(RowText, ACountingRowsHostTextIsAWholeNumberAtLargeAndFractionalValues) {
  const dsp::ParamSpec rows[] = {dsp::count_row("voices", "voices", "", 1, 16, 8), dsp::count_row("index", "", "", 0, 127, 0)};
  const double values[] = {0.4, 2.5, 3.5, 126.6, -2.6, 1e6 + 0.5, 4294967295.7, 1e15, 1.5e17, 1e20, 1e64, 1e300, -1e300};
  for (const dsp::ParamSpec& row : rows) {
    for (const double v : values) {
      const std::string text = dsp::host_text(row, v);
      const std::string suffix = row.unit.empty() ? "" : " " + std::string(row.unit);
      ASSERT_TRUE(text.ends_with(suffix)) << v << ": " << text;
      const std::string number = text.substr(0, text.size() - suffix.size());
      ASSERT_FALSE(number.empty()) << v;
      for (size_t i = 0; i < number.size(); ++i)
        EXPECT_TRUE((number[i] >= '0' && number[i] <= '9') || (i == 0 && number[i] == '-')) << v << ": " << text;
      const auto back = dsp::host_value(row, text);
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(*back, std::nearbyint(*back)) << text;
      EXPECT_LE(std::fabs(*back - v), std::max(0.5, std::fabs(v) * 1e-15)) << text;
    }
  }
  EXPECT_EQ(dsp::host_text(rows[0], 1e15), "1000000000000000 voices");
  EXPECT_EQ(dsp::host_text(rows[1], 126.6), "127");
  EXPECT_EQ(dsp::host_number(1e300, true).size(), 301u);
}

TEST(RowText, DragsRoundToTheDisplayStepOfTheRowsUnit) {
  const struct {
    dsp::ParamSpec row;
    dsp::TextKind kind;
  } cases[] = {
      {{"mix", "", "", 0, 1, 1}, dsp::TextKind::Pct},       {{"f", "Hz", "", 20, 20000, 1000}, dsp::TextKind::Hz},
      {{"g", "dB", "", -24, 24, 0}, dsp::TextKind::Db},      {{"a", "ms", "", 0.1, 100, 10}, dsp::TextKind::Ms},
      {{"r", ":1", "", 1, 20, 4}, dsp::TextKind::Ratio},     {{"w", "Q", "", 0.1, 10, 1}, dsp::TextKind::Num},
      {{"s", "beats", "", 0, 4, 0}, dsp::TextKind::Num},     {{"o", "oct", "", -2, 2, 0}, dsp::TextKind::Num},
  };
  for (const auto& c : cases) EXPECT_EQ(dsp::drag_kind(c.row), c.kind) << c.row.unit;
  EXPECT_EQ(dsp::kind_quant(dsp::TextKind::Hz, 1234.0), 1230.0);
  EXPECT_EQ(dsp::kind_quant(dsp::TextKind::Ms, 150.4), 150.0);
}

}  // namespace
