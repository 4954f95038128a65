#include "engine/dsp/row_text.h"

#include <gtest/gtest.h>

#include <string>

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
    // The host reads its own text back.
    EXPECT_EQ(dsp::host_value(c.row, c.host), c.value);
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
