// Toggles, segmented choices and drop-downs in headless frames, painted into the recorder.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "panels/kit/choice.h"
#include "tests/panels/rig.h"

namespace {

using ui::Color;
using ui::Rect;
using ui::Shape;

const Color kAccent = Color::hex(0xE3A545);

TEST(Choice, SelectedLookFollowsTheAccent) {
  const kit::SelectedLook look = kit::selected_look(Color::hex(0x5B8DEF));
  // The expected text colour lies 35 % of the way from the accent to white: for red, 91 + 0.35 *
  // 164 = 148, or 0x94.
  EXPECT_EQ(look.fill, Color::hex(0x394B6B));
  EXPECT_EQ(look.border, Color::hex(0x3F60A0));
  EXPECT_EQ(look.text, Color::hex(0x94B5F5));
}

TEST(Choice, ToggleLabelSizeFollowsItsHeight) {
  struct Case {
    float h, size;
  };
  rig::Rig r;
  // The heights cover the lower limit, the sloped part and the upper limit. 18 * 0.56 gives 10.08,
  // while the same factor would give 7.84 for 14 and 13.44 for 24, which are held to 9 and 11.
  for (Case c : {Case{14, 9}, Case{18, 10.08f}, Case{24, 11}}) {
    r.frame({}, [&](const ui::Ui& u) {
      kit::toggle(u, Rect{{10, 10}, {80, 10 + c.h}}, std::tuple{"tog", "plugin", "on"}, "ON", false, kAccent);
    });
    auto texts = r.of(Shape::Kind::Text);
    // One text on each pass shows that the recorder holds the latest frame only and does not pile
    // up shapes across the loop.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].size, c.size, 1e-5) << c.h;
    EXPECT_EQ(texts[0].color, Color::hex(0x9AA0A9));
  }
}

TEST(Choice, AToggleThatIsOnUsesTheSelectedLookAndReportsItsClick) {
  rig::Rig r;
  const Rect box{{10, 10}, {70, 30}};
  int clicks = 0;
  // A click takes several frames, so the clicked flags are summed; a total of 1 means the click
  // was reported in a single frame. The on state is passed as a constant, since the caller keeps
  // it.
  auto draw = [&](const ui::Ui& u) { clicks += kit::toggle(u, box, "eq_on", "ON", true, kAccent).clicked; };
  r.click({40, 20}, draw);
  EXPECT_EQ(clicks, 1);
  const kit::SelectedLook look = kit::selected_look(kAccent);
  auto fills = r.of(Shape::Kind::RectFilled);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].color, look.fill);
  EXPECT_EQ(fills[0].radius, 3.0f);
  EXPECT_EQ(r.of(Shape::Kind::Rect)[0].color, look.border);
  EXPECT_EQ(r.of(Shape::Kind::Text)[0].color, look.text);
}

TEST(Choice, ThreeSegmentsOnNinetyPointsAreThirtyWide) {
  rig::Rig r;
  const Rect box{{10, 10}, {100, 32}};
  r.frame({}, [&](const ui::Ui& u) {
    kit::segmented(u, box, std::tuple{"seg", "plugin", "mode"}, {"A", "B", "C"}, 1, kAccent);
  });
  auto fills = r.of(Shape::Kind::RectFilled);
  ASSERT_EQ(fills.size(), 2u);  // the background and the selected highlight
  EXPECT_EQ(fills[0].color, Color::hex(0x121315));
  const Shape& hi = fills[1];
  // The middle segment spans 40 to 70 and the highlight is inset by 1 point on each side, giving
  // 41 to 69. The same inset takes 2 points off the height.
  EXPECT_FLOAT_EQ(hi.points[0].x, 41);
  EXPECT_FLOAT_EQ(hi.points[1].x, 69);
  EXPECT_FLOAT_EQ(hi.points[1].x - hi.points[0].x, 28);
  EXPECT_FLOAT_EQ(hi.points[1].y - hi.points[0].y, box.height() - 2);
  EXPECT_EQ(hi.radius, 2.0f);
  auto texts = r.of(Shape::Kind::Text);
  ASSERT_EQ(texts.size(), 3u);
  // The outline of the whole control comes last, over the segments.
  const Shape& last = r.rec.shapes().back();
  // Painted last so that the highlight and the labels cannot cover the frame.
  EXPECT_EQ(last.kind, Shape::Kind::Rect);
  EXPECT_EQ(last.color, Color::hex(0x0A0B0C));
  EXPECT_EQ(last.points[0], box.min);
}

TEST(Choice, ClickingTheSelectedSegmentGivesNothingAndAnotherGivesItsIndex) {
  rig::Rig r;
  const Rect box{{10, 10}, {100, 32}};
  std::optional<size_t> got;
  int results = 0;
  auto draw = [&](const ui::Ui& u) {
    auto i = kit::segmented(u, box, "mode", std::vector<std::string>{"A", "B", "C"}, 1, kAccent);
    // Results are counted as well as stored, so an index repeated over several frames of one click
    // would show up as a count above 1.
    if (i) {
      got = i;
      ++results;
    }
  };
  // The segments lie at 10 to 40, 40 to 70 and 70 to 100, so x 55 hits index 1, already selected,
  // and x 90 hits index 2.
  r.click({55, 20}, draw);  // the selected middle segment
  EXPECT_EQ(results, 0);
  r.click({90, 20}, draw);
  EXPECT_EQ(results, 1);
  EXPECT_EQ(got, 2u);
}

// A label wider than its segment (less 2 points a side) is set smaller, down to 8 points, and
// drawn whole when it then fits; segments too narrow for a label even at 8 points make a
// drop-down of the same labels showing the selected one, so that no label is cut to a stub.
TEST(Choice, ALabelWiderThanItsSegmentIsSetSmallerOrTheChoiceBecomesADropDown) {
  rig::Rig r;
  r.frame({}, [&](const ui::Ui& u) {
    kit::segmented(u, Rect{{10, 10}, {100, 32}}, "fit", std::vector<std::string>{"A", "Stereo", "C"}, 0, kAccent);
  });
  auto texts = r.of(Shape::Kind::Text);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1].text, "Stereo");
  // The box is 22 points high, so this is the size the label would have had if it fitted.
  EXPECT_LT(texts[1].size, kit::choice_label_size(22));
  EXPECT_GE(texts[1].size, 8.0f);

  const std::string lng = "a label far too long for a thirty point segment";
  r.frame({}, [&](const ui::Ui& u) {
    kit::segmented(u, Rect{{10, 10}, {100, 32}}, "cut", std::vector<std::string>{"A", lng, "C"}, 2, kAccent);
  });
  texts = r.of(Shape::Kind::Text);
  // A single text tells the drop-down from the segments, which would have drawn three. It is the
  // label of index 2, so the selection survives the change of form.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "C");
}

TEST(Choice, ASegmentedControlWithoutItemsDrawsOnlyItsFrame) {
  rig::Rig r;
  r.frame({}, [&](const ui::Ui& u) {
    // The selected index 0 is already past the end of an empty list, so it must not be used to
    // look up a label.
    EXPECT_FALSE(kit::segmented(u, Rect{{0, 0}, {90, 20}}, "none", std::vector<std::string>{}, 0, kAccent));
  });
  ASSERT_EQ(r.rec.shapes().size(), 2u);
  EXPECT_EQ(r.rec.shapes()[0].kind, Shape::Kind::RectFilled);
  EXPECT_EQ(r.rec.shapes()[1].kind, Shape::Kind::Rect);
}

TEST(Choice, ADropDownOpensBelowClosesOnASecondClickAndClosesOnAPick) {
  rig::Rig r;
  const Rect box{{20, 20}, {140, 42}};
  std::optional<size_t> picked;
  auto draw = [&](const ui::Ui& u) {
    // Stores an answer only when there is one, so the empty answers of later frames do not wipe
    // out the pick.
    if (auto i = kit::dropdown(u, box, std::tuple{"dd", 7}, {"Low", "Mid", "High"}, 5)) picked = i;
  };
  // Looks in ImGui's own stack of open popups. Null means that none is open, or that one was
  // opened but has not been drawn yet, because ImGui fills in the window when the popup first
  // begins. That is why a further frame follows each click before this is asked.
  auto popup_window = [&]() -> ImGuiWindow* {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.Size ? g.OpenPopupStack[0].Window : nullptr;
  };
  r.frame({}, draw);
  // An index past the list shows a dash.
  auto texts = r.of(Shape::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "\u2014");
  EXPECT_EQ(texts[0].size, 11.0f);
  auto tri = r.of(Shape::Kind::TriangleFilled);
  ASSERT_EQ(tri.size(), 1u);
  // The third corner is the tip of the arrow: 9 points in from the right edge at 140 and 2.5 below
  // the box's middle at 31.
  EXPECT_EQ(tri[0].points[2], (ui::Vec2{131, 33.5f}));

  r.click({60, 30}, draw);
  r.frame({ui::Vec2{60, 30}}, draw);
  ImGuiWindow* w = popup_window();
  ASSERT_NE(w, nullptr);
  // The list hangs from the lower left corner of the box, at 20, 42.
  EXPECT_FLOAT_EQ(w->Pos.x, 20);
  EXPECT_FLOAT_EQ(w->Pos.y, 42);

  r.click({60, 30}, draw);  // a second click on the control closes it
  r.frame({ui::Vec2{60, 30}}, draw);
  // ImGui closes a popup on a click outside it, so the control must not take that same click as a
  // request to open again. Closing this way is not a pick either.
  EXPECT_EQ(popup_window(), nullptr);
  EXPECT_FALSE(picked);

  r.click({60, 30}, draw);  // open again and pick the first row
  r.frame({ui::Vec2{60, 30}}, draw);
  w = popup_window();
  ASSERT_NE(w, nullptr);
  // A point just inside the first row: past the window's top padding and 3 points further down.
  const ImVec2 row{w->Pos.x + 20, w->Pos.y + w->WindowPadding.y + 3};
  r.click({row.x, row.y}, draw);
  r.frame({ui::Vec2{row.x, row.y}}, draw);
  EXPECT_EQ(picked, 0u);
  EXPECT_EQ(popup_window(), nullptr);
}

// A list that would run past the bottom of the display opens above its box, so that its last rows
// can be picked; each row is reported under "menu:" and its label.
TEST(Choice, ADropDownNearTheBottomOpensAboveAndReportsItsRows) {
  rig::Rig r({640, 400});
  // Only 38 points remain between the box's bottom at 362 and the display's at 400, far too few
  // for ten rows.
  const Rect box{{20, 340}, {140, 362}};
  std::vector<std::string_view> labels;
  for (const char* l : {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten"})
    labels.emplace_back(l);
  std::optional<size_t> picked;
  // Filled by the exposer as the rows are drawn. It is declared outside draw, since the exposer
  // keeps its address through every frame.
  std::map<std::string, Rect, std::less<>> rows;
  auto draw = [&](const ui::Ui& u) {
    // The Ui arrives const, so the exposer is set on a copy, which is then the one handed to the
    // drop-down.
    ui::Ui e = u;
    // The callback captures nothing and gets the map through the untyped pointer, so the cast must
    // name the map's exact type. The name is copied into a string because the view may not outlive
    // the call.
    e.set_exposer([](void* to, std::string_view name, Rect rect) {
      (*static_cast<std::map<std::string, Rect, std::less<>>*>(to))[std::string(name)] = rect;
    }, &rows);
    if (auto i = kit::dropdown(e, box, "dd_low", labels, 0)) picked = i;
  };
  r.click({60, 350}, draw);
  r.frame({ui::Vec2{60, 350}}, draw);
  r.frame({ui::Vec2{60, 350}}, draw);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_GT(g.OpenPopupStack.Size, 0);
  const ImGuiWindow* w = g.OpenPopupStack[0].Window;
  EXPECT_FLOAT_EQ(w->Pos.y + w->Size.y, 340);  // its bottom on the box's top
  ASSERT_EQ(rows.count("menu:Ten"), 1u);
  EXPECT_LE(rows.at("menu:Ten").max.y, 340);
  // The click is aimed at the rectangle the control reported, so this also proves that the
  // reported place is where the row really reacts.
  const ui::Vec2 at = rows.at("menu:Ten").centre();
  r.click(at, draw);
  r.frame({at}, draw);
  // Index 9 is the tenth row, the one that would have fallen off the display.
  EXPECT_EQ(picked, 9u);
}

TEST(Choice, EveryIdSourceShapeNamesItsOwnControl) {
  rig::Rig r;
  std::vector<ui::Id> ids;
  // The identifiers mix plain text with tuples of texts and integers of several widths. Two of
  // them share the start "fx", "comp" and differ only by a trailing number, which must be enough
  // to tell them apart.
  r.frame({}, [&](const ui::Ui& u) {
    const Rect box{{0, 0}, {60, 20}};
    ids.push_back(kit::toggle(u, box, "eq", "A", false, kAccent).id);
    ids.push_back(kit::toggle(u, box, std::tuple{"tog", "plugin", "on"}, "A", false, kAccent).id);
    ids.push_back(kit::toggle(u, box, std::tuple{"fx", std::string("comp"), "sw"}, "A", false, kAccent).id);
    ids.push_back(kit::toggle(u, box, std::tuple{"fx", std::string("comp")}, "A", false, kAccent).id);
    ids.push_back(kit::toggle(u, box, std::tuple{"fx", std::string("comp"), size_t(3)}, "A", false, kAccent).id);
    ids.push_back(kit::toggle(u, box, std::tuple{"dm", uint8_t(2), size_t(1)}, "A", false, kAccent).id);
    ids.push_back(kit::toggle(u, box, std::tuple{"eq", 4}, "A", false, kAccent).id);
    // These two return no id to collect; they show that a negative number and a byte are accepted
    // as parts of an identifier.
    kit::dropdown(u, box, std::tuple{"syn", int32_t(-1)}, {"x"}, 0);
    kit::segmented(u, box, std::tuple{"pad", uint8_t(7)}, {"x", "y"}, 0, kAccent);
  });
  // A set drops duplicates, so equal sizes mean that no two ids collided.
  EXPECT_EQ(std::set<ui::Id>(ids.begin(), ids.end()).size(), ids.size());
  // An owned text and a borrowed one name the same control.
  r.frame({}, [&](const ui::Ui& u) {
    // The id must depend on the characters and not on the type holding them, or a caller that
    // switched from a literal to a string would address a different control.
    EXPECT_EQ(kit::toggle(u, Rect{{0, 0}, {60, 20}}, std::tuple{"fx", std::string("comp")}, "A", false, kAccent).id,
              kit::toggle(u, Rect{{0, 0}, {60, 20}}, std::tuple{"fx", "comp"}, "A", false, kAccent).id);
  });
}

}  // namespace
