// The labels a choice row takes from its help text: what a host's value list and a panel's
// segmented control show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/dsp/registry.h"

namespace {

std::vector<std::string> labels(std::string_view help, double min, double max) {
  const dsp::RowLabels l = dsp::row_labels(dsp::RowKind::Choice, help, min, max);
  return {l.begin(), l.end()};
}

TEST(RowLabels, HelpTextsGiveOneCleanLabelPerValue) {
  struct Case {
    std::string_view help;
    double min, max;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"0 off, 1 on", 0, 1, {"off", "on"}},
      // A caption before the list is not part of the first label.
      {"polarity: 0 normal, 1 flipped, 2 left flipped", 0, 2, {"normal", "flipped", "left flipped"}},
      // Remarks in parentheses may hold ", " and ": " of their own.
      {"0 halftime (half speed, an octave down), 1 stutter (repeat: the first slice), 2 reverse", 0, 2,
       {"halftime", "stutter", "reverse"}},
      // A remark after "; " belongs to the whole list.
      {"0 stereo, 1 mid/side, 2 side only; settable by name", 0, 2, {"stereo", "mid/side", "side only"}},
      // So does a sentence after the list.
      {"oversampling: 0 off (the original sound), 1 2x, 2 4x. Takes out the fizz; adds delay", 0, 2,
       {"off", "2x", "4x"}},
      {"0 x = slow, 1 = fast, +2 wide", 0, 2, {"slow", "fast", "wide"}},
      // No more labels than values; a short list stays short.
      {"0 a, 1 b, 2 c", 0, 1, {"a", "b"}},
      {"0 a, 1 b", 0, 3, {"a", "b"}},
      // A leading number is at most 32 bits: a longer digit run is text, whatever its length.
      {"4294967295 max, 4294967296 over, +99999999999999999999999 long", 0, 2, {"max", "4294967296 over",
                                                                              "+99999999999999999999999 long"}},
      // An unclosed parenthesis swallows the rest rather than reading past the text.
      {"0 a (open, 1 b", 0, 1, {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(c.help, c.min, c.max), c.want) << c.help;
}

// Every built-in choice row reads as short labels: none carries a sentence or a remark of the
// help text into a host's value list or a panel's segments.
TEST(RowLabels, EveryBuiltInChoiceLabelIsAShortName) {
  for (const dsp::BuiltinInfo* d : dsp::all_builtins())
    for (const dsp::ParamSpec& p : d->params)
      for (std::string_view l : p.labels) {
        EXPECT_EQ(l.find(". "), std::string_view::npos) << d->id << " " << p.name << ": " << l;
        EXPECT_EQ(l.find("; "), std::string_view::npos) << d->id << " " << p.name << ": " << l;
        EXPECT_LE(l.size(), 40u) << d->id << " " << p.name << ": " << l;
      }
}

TEST(RowLabels, OnlyChoiceRowsHaveLabels) {
  EXPECT_TRUE(dsp::row_labels(dsp::RowKind::Continuous, "0 a, 1 b", 0, 1).empty());
  EXPECT_TRUE(dsp::row_labels(dsp::RowKind::Toggle, "0 a, 1 b", 0, 1).empty());
}

}  // namespace
