// The automatic panel: a title over a grid of knobs.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "panels/community/auto_layout.h"

namespace {

using community::Widget;

// Makes the parameter names p0, p1 and so on, so a knob's name tells its position in the grid.
std::vector<std::string> names(size_t n) {
  std::vector<std::string> v;
  for (size_t i = 0; i < n; ++i) v.push_back(fmt::format("p{}", i));
  return v;
}

TEST(AutoLayout, GridSizeFollowsTheParameterCount) {
  struct Case {
    size_t n, cols, rows;
    float w, h;
  };
  // The sizes follow from the grid: width is 48 + 128 per column and height 100 + 136 per row.
  // Five columns give 48 + 640 = 688, and two rows give 372. No parameters still take one cell.
  const Case cases[] = {{0, 1, 1, 176, 236},  {1, 1, 1, 176, 236},  {3, 3, 1, 432, 236},
                        {4, 4, 1, 560, 236},  {5, 4, 2, 560, 372},  {8, 4, 2, 560, 372},
                        {9, 5, 2, 688, 372},  {15, 5, 3, 688, 508}, {16, 8, 2, 1072, 372},
                        {17, 8, 3, 1072, 508}, {40, 8, 5, 1072, 780}};
  for (const Case& c : cases) {
    auto p = names(c.n);
    community::Spec s = community::auto_layout("Test", p);
    EXPECT_EQ(s.size[0], c.w) << c.n;
    EXPECT_EQ(s.size[1], c.h) << c.n;
    // One title plus one knob per parameter, with the title first. That is why the last widget
    // below is a knob only when there are parameters.
    ASSERT_EQ(s.widgets.size(), c.n + 1);
    // The last knob sits in the last row.
    if (c.n > 0) {
      const auto& k = std::get<Widget::Knob>(s.widgets.back().v);
      EXPECT_EQ(k.y, float(76 + 136 * (c.rows - 1))) << c.n;
      EXPECT_EQ(k.x, float(52 + 128 * ((c.n - 1) % c.cols))) << c.n;
    }
  }
}

TEST(AutoLayout, NineParametersPutTheNinthKnobAt436By212) {
  auto p = names(9);
  // The ninth knob has index 8. In five columns that is row 1, column 3, so x = 52 + 3 × 128 = 436
  // and y = 76 + 136 = 212.
  community::Spec s = community::auto_layout("Lorvex Vazevad", p);
  EXPECT_EQ(s.size, (std::array<float, 2>{688, 372}));
  EXPECT_EQ(s.color, "#191b1e");
  EXPECT_FALSE(s.accent);
  EXPECT_FALSE(s.background);
  const auto& title = std::get<Widget::Label>(s.widgets[0].v);
  EXPECT_EQ(title.text, "LORVEX VAZEVAD");
  EXPECT_EQ(title.x, 28.0f);
  EXPECT_EQ(title.y, 24.0f);
  EXPECT_EQ(title.size, 22.0f);
  EXPECT_EQ(title.color, "#d9dce1");
  EXPECT_FALSE(title.align);
  const auto& k = std::get<Widget::Knob>(s.widgets[9].v);
  EXPECT_EQ(k.param, "p8");
  EXPECT_EQ(k.x, 436.0f);
  EXPECT_EQ(k.y, 212.0f);
  EXPECT_EQ(k.size, 72.0f);
  EXPECT_FALSE(k.image);
  EXPECT_EQ(k.frames, 0u);
  EXPECT_FALSE(k.color);
}

TEST(AutoLayout, LabelsDropUnitSuffixesInOrder) {
  // The _db endings go first, repeated ones included, and _hz only after them. So "x_hz_db" loses
  // both, while "x_db_hz" loses just _hz and keeps "DB". The match is case-sensitive, and
  // underscores that remain become spaces.
  const std::pair<const char*, const char*> cases[] = {
      {"gain_db", "GAIN"},   {"attack_ms", "ATTACK"}, {"lo_cut_hz", "LO CUT"}, {"mix", "MIX"},
      {"gain_db_db", "GAIN"}, {"x_hz_db", "X"},       {"x_db_hz", "X DB"},     {"gain_DB", "GAIN DB"},
      {"zap_ms", "ZAP"},     {"zap", "ZAP"},          {"stra\xC3\x9F" "e", "STRASSE"},
  };
  for (auto [name, label] : cases) {
    std::vector<std::string> p{name};
    community::Spec s = community::auto_layout("x", p);
    const auto& k = std::get<Widget::Knob>(s.widgets[1].v);
    EXPECT_EQ(k.label, label) << name;
    EXPECT_EQ(k.param, name);  // knobs drive the untrimmed name
  }
}

TEST(AutoLayout, AnUnknownDeviceGivesPluginOverAnEmptyGrid) {
  community::Spec s = community::auto_layout("Plugin", {});
  ASSERT_EQ(s.widgets.size(), 1u);
  EXPECT_EQ(std::get<Widget::Label>(s.widgets[0].v).text, "PLUGIN");
  // The canvas keeps the size of a single cell, the same as for one parameter.
  EXPECT_EQ(s.size, (std::array<float, 2>{176, 236}));
}

}  // namespace
