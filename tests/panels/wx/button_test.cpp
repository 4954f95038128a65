// Push buttons, tool buttons and the search field in headless frames.
#include <gtest/gtest.h>

#include <string>

#include "panels/wx/button.h"
#include "panels/wx/search.h"
#include "panels/widgets/text.h"
#include "tests/panels/rig.h"

namespace {

using ui::Color;
using ui::Rect;
using ui::Shape;

// Finds the first recorded text shape whose string matches exactly, or null when there is none.
// The pointer refers to the recorder's own shape, so look it up again after drawing another frame.
const Shape* label_of(const rig::Rig& r, const std::string& text) {
  for (const Shape& s : r.rec.shapes())
    if (s.kind == Shape::Kind::Text && s.text == text) return &s;
  return nullptr;
}

TEST(Button, LabelSizeSwitchesAtThirtyFourPoints) {
  rig::Rig r;
  // The two heights straddle the switch: 33.9 still gives size 11.5, while exactly 34.0 already
  // gives 12.5.
  for (auto [h, size] : {std::pair{33.9f, 11.5f}, std::pair{34.0f, 12.5f}}) {
    r.frame({}, [&, h = h](const ui::Ui& u) {
      wx::button_at(u, Rect{{10, 10}, {110, 10 + h}}, "save", "Save", wx::kNoIcon, wx::Tone::Secondary, true);
    });
    const Shape* l = label_of(r, "Save");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->size, size) << h;
    EXPECT_EQ(l->weight, 510);
    // The label is centred as one block.
    const float w = widgets::text_width(r.rec, "Save", size);
    // The box runs from x = 10 to 110, so its centre is 60 and the text starts half its width to
    // the left.
    EXPECT_NEAR(l->points[0].x, 60 - w / 2, 1e-4);
  }
}

TEST(Button, AnIconShiftsTheLabelAndPrimaryIsSemibold) {
  rig::Rig r;
  r.frame({}, [&](const ui::Ui& u) {
    wx::button_at(u, Rect{{0, 0}, {120, 30}}, "find", "x", "Find", 28, wx::Tone::Primary, true);
  });
  const Shape* l = label_of(r, "Find");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->weight, 600);
  EXPECT_EQ(l->color, Color::hex(0x17140E));
  const float w = widgets::text_width(r.rec, "Find", 11.5f);
  // Icon and label are centred together as a block 20 + w wide. The block starts at 60 - (20 + w)
  // / 2 and the text 20 points further in, which comes to 70 - w / 2.
  EXPECT_NEAR(l->points[0].x, 60 - (20 + w) / 2 + 20, 1e-4);
  auto fills = r.of(Shape::Kind::RectFilled);
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills[0].color, Color::hex(0xE3A545));
}

TEST(Button, ADisabledButtonIsNotClickableAndDrawsItsContentGrey) {
  rig::Rig r;
  int clicks = 0;
  Color content;
  auto draw = [&](const ui::Ui& u) {
    ui::Response resp = wx::button_at(u, Rect{{0, 0}, {100, 30}}, "del", "Delete", wx::kNoIcon, wx::Tone::Danger, false);
    clicks += resp.clicked;
    // Painting again from the same response exposes the content colour as a return value. This
    // second box starts at y = 100, out of reach of the click at y = 15.
    content = wx::button_paint(u, Rect{{0, 100}, {100, 130}}, resp, wx::Tone::Danger, false);
  };
  r.click({50, 15}, draw);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(content, Color::hex(0x4A4F57));
  EXPECT_EQ(label_of(r, "Delete")->color, Color::hex(0x4A4F57));
  EXPECT_EQ(r.of(Shape::Kind::RectFilled)[0].color, Color::hex(0x202327));
}

TEST(Button, AGhostButtonFadesInOverEightyMilliseconds) {
  rig::Rig r;
  const Rect box{{0, 0}, {100, 30}};
  std::vector<size_t> fills;
  Color last_fill;
  auto draw = [&](const ui::Ui& u) {
    wx::button_at(u, box, "more", "More", wx::kNoIcon, wx::Tone::Ghost, true);
    // Read inside the callback, after the button has drawn, so the count belongs to the current
    // frame.
    auto f = r.of(Shape::Kind::RectFilled);
    fills.push_back(f.size());
    if (!f.empty()) last_fill = f[0].color;
  };
  r.frame({ui::Vec2{300, 300}}, draw);
  r.frame({ui::Vec2{300, 300}}, draw);
  EXPECT_EQ(fills.back(), 0u);  // no background until the pointer enters
  // Three steps of 0.02 s reach 0.06 s of the 0.08 s fade; the three further steps below reach
  // 0.12 s, past its end.
  for (int i = 0; i < 3; ++i) r.frame({.pointer = ui::Vec2{50, 15}, .dt = 0.02}, draw);
  EXPECT_EQ(fills.back(), 1u);
  EXPECT_NE(last_fill, Color::hex(0x363B42));  // 0.06 s in: still fading
  for (int i = 0; i < 3; ++i) r.frame({.pointer = ui::Vec2{50, 15}, .dt = 0.02}, draw);
  EXPECT_EQ(last_fill, Color::hex(0x363B42));
  EXPECT_EQ(label_of(r, "More")->color, Color::hex(0xD9DCE1));
}

TEST(Button, PressingDarkensTheFill) {
  rig::Rig r;
  Color fill;
  auto draw = [&](const ui::Ui& u) {
    wx::button_at(u, Rect{{0, 0}, {100, 30}}, "go", "Go", wx::kNoIcon, wx::Tone::Secondary, true);
    fill = r.of(Shape::Kind::RectFilled)[0].color;
  };
  // Hover long enough for the fade to finish, so the press is measured from the full hover colour.
  for (int i = 0; i < 10; ++i) r.frame({ui::Vec2{50, 15}}, draw);
  EXPECT_EQ(fill, Color::hex(0x363B42));
  r.frame({ui::Vec2{50, 15}, true}, draw);
  // Each channel is scaled by 0.82 and rounded: 54, 59, 66 become 44, 48, 54.
  EXPECT_EQ(fill, (Color::rgb(std::round(0x36 * 0.82f), std::round(0x3B * 0.82f), std::round(0x42 * 0.82f))));
}

TEST(ToolButton, OnAndPressedShowsTheAccentDarkenedAndKeepsItsDarkLabel) {
  rig::Rig r;
  const Color accent = Color::hex(0xE3A545);
  ui::Response resp;
  // The response is filled in by hand, so no pointer input is needed to get the pressed look.
  resp.held = true;
  resp.hovered = true;
  r.frame({}, [&](const ui::Ui& u) { wx::tbtn_at(u, Rect{{0, 0}, {40, 16}}, resp, "S", true, accent); });
  auto fills = r.of(Shape::Kind::RectFilled);
  ASSERT_EQ(fills.size(), 1u);
  // The accent's channels 227, 165, 69 times 0.8, rounded.
  EXPECT_EQ(fills[0].color, Color::rgb(182, 132, 55));
  EXPECT_TRUE(r.of(Shape::Kind::Rect).empty());  // no outline while on
  const Shape* l = label_of(r, "S");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->color, Color::hex(0x17140E));
  EXPECT_FLOAT_EQ(l->size, 9.92f);
}

TEST(SearchField, TheClearButtonShowsOnlyWithTextAndReportsAChange) {
  rig::Rig r;
  const Rect box{{10, 10}, {210, 34}};
  std::string text;
  bool changed = false;
  // The flag is overwritten on every frame, so it tells only what the latest one reported.
  auto draw = [&](const ui::Ui& u) { changed = wx::search_field(u, box, u.make_id("search"), text, "Search").first; };
  r.frame({}, draw);
  const size_t empty_shapes = r.rec.shapes().size();
  text = "reverb";
  r.frame({}, draw);
  EXPECT_GT(r.rec.shapes().size(), empty_shapes);  // the cross
  // Text assigned from outside the field does not count as a change.
  EXPECT_FALSE(changed);
  // Hover, press, release, 11 points in from the right edge. The release must be the last frame
  // drawn, since the checks read its flag.
  r.frame({ui::Vec2{199, 22}}, draw);
  r.frame({ui::Vec2{199, 22}, true}, draw);
  r.frame({ui::Vec2{199, 22}, false}, draw);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(text.empty());
}

TEST(SearchField, TypingEditsTheTextAndFocusOutlinesTheField) {
  rig::Rig r;
  const Rect box{{10, 10}, {210, 34}};
  std::string text;
  int changes = 0;
  // Changes are summed over the frames, so it does not matter which frame reports the edit.
  auto draw = [&](const ui::Ui& u) { changes += wx::search_field(u, box, u.make_id("search"), text, "Search").first; };
  // The click gives the field focus, which it needs before typed text can reach it.
  r.click({100, 22}, draw);
  r.frame({.pointer = ui::Vec2{100, 22}, .typed = "eq"}, draw);
  // A frame without typed input: the text must stay "eq", and the outline is looked for in this
  // frame's shapes.
  r.frame({ui::Vec2{100, 22}}, draw);
  EXPECT_EQ(text, "eq");
  EXPECT_GE(changes, 1);
  bool outline = false;
  for (const Shape& s : r.of(Shape::Kind::Rect)) outline |= s.color == wx::kSearchFocus;
  EXPECT_TRUE(outline);
}

}  // namespace
