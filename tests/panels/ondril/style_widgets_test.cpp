// The wavetable synth panel's own controls in headless frames: what each paints for its pointer
// state, which clicks it reports, and the drop-down's scrolling list.
#include "panels/ondril/style_widgets.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "panels/ui/headless.h"
#include "panels/ui/text_layout.h"
#include "tests/panels/rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace st = ondril::style;
using ui::Color;
using ui::Rect;
using ui::Shape;
using ui::Vec2;
using K = Shape::Kind;

const std::vector<std::string_view> kThree{"SAW", "SQR", "TRI"};

// Follows one press from start to end. The hot look belongs to the press and not just to the
// pointer's place, and a release outside must not count as a click.
TEST(OndrilWidgets, ButtonStaysHotWhileHeldOffItUntilRelease) {
  rig::Rig r;
  const Rect box{{10, 10}, {90, 34}};
  std::optional<ui::Response> resp;
  // The response is kept outside the lambda so it can be read after the frame. Each draw
  // overwrites it, so it tells about the latest frame alone.
  auto draw = [&](const ui::Ui& u) { resp = st::btn(u, box, "init", "INIT", false); };
  auto fill = [&] { return r.rec.shapes().at(0).color; };
  auto caption = [&] { return r.of(K::Text).at(0); };

  r.frame({Vec2{200, 200}}, draw);
  EXPECT_EQ(fill(), st::FILL);
  EXPECT_EQ(r.rec.shapes().at(1).color, st::LINE);
  EXPECT_EQ(caption().color, st::TEXT_DIM);
  EXPECT_EQ(caption().size, 11.0f);
  EXPECT_EQ(caption().spacing, 0.0f);
  // The caption's left edge plus half its measured width must be the box's middle, (10 + 90) / 2 =
  // 50.
  EXPECT_NEAR(caption().points[0].x + ui::line_width(&r.h.fonts(), st::BUTTON_TEXT, "INIT") / 2, 50, 0.01);

  r.frame({Vec2{50, 20}}, draw);
  EXPECT_EQ(fill(), st::FILL_HOT);
  r.frame({Vec2{50, 20}, true}, draw);
  r.frame({Vec2{200, 200}, true}, draw);  // dragged off, still held
  EXPECT_EQ(fill(), st::FILL_HOT);
  EXPECT_EQ(r.rec.shapes().at(1).color, st::LINE_HOT);
  EXPECT_EQ(caption().color, st::TEXT);
  r.frame({Vec2{200, 200}, false}, draw);
  EXPECT_FALSE(resp->clicked);
  // The look is checked one frame after the release, when the press no longer holds the button.
  r.frame({Vec2{200, 200}}, draw);
  EXPECT_EQ(fill(), st::FILL);

  // On: the accent's tints, and its own caption colour.
  auto on = [&](const ui::Ui& u) { resp = st::btn(u, box, std::tuple{"btn", 3}, "SYNC", true); };
  r.frame({Vec2{200, 200}}, on);
  EXPECT_EQ(fill(), st::at_alpha(st::ACCENT, 25));
  EXPECT_EQ(r.rec.shapes().at(1).color, st::at_alpha(st::ACCENT, 153));
  EXPECT_EQ(caption().color, Color::hex(0x77E4DC));
  r.click({50, 20}, on);
  EXPECT_TRUE(resp->clicked);
  // The pointer still rests on the button after the click, so this is the hot tint, 45, against
  // the 25 seen with the pointer away.
  EXPECT_EQ(fill(), st::at_alpha(st::ACCENT, 45));
}

TEST(OndrilWidgets, SegmentsSizeTheirItemsAndSkipTheSelected) {
  struct Case {
    float height, font;
  };
  // The font follows the height between two limits: 20 gives 10, while 30 stops at 11 and 14 at 9.
  for (const Case k : {Case{30, 11}, Case{14, 9}, Case{20, 10}}) {
    rig::Rig r;
    r.frame({}, [&](const ui::Ui& u) { st::seg(u, {{0, 0}, {90, k.height}}, "wave", kThree, 1, st::OSC2); });
    const auto texts = r.of(K::Text);
    ASSERT_EQ(texts.size(), 3u);
    for (const Shape& t : texts) EXPECT_EQ(t.size, k.font) << k.height;
  }

  rig::Rig r;
  const Rect box{{10, 10}, {100, 40}};
  std::optional<size_t> got;
  int clicks = 0;
  auto draw = [&](const ui::Ui& u) {
    if (auto i = st::seg(u, box, std::tuple{"wave", 0}, kThree, 1, st::OSC2)) got = i, ++clicks;
  };
  // The same frame is drawn twice and the second is read, by which time the items have been laid
  // out once.
  r.frame({Vec2{85, 25}}, draw);
  r.frame({Vec2{85, 25}}, draw);  // over item 2
  // Background well and frame, the selected item's fill and outline (26 points wide), the
  // hovered item's fill.
  const auto fills = r.of(K::RectFilled);
  const auto outlines = r.of(K::Rect);
  ASSERT_EQ(fills.size(), 3u);
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(fills[0].color, st::WELL);
  EXPECT_EQ(outlines[0].color, st::LINE);
  EXPECT_EQ(fills[1].color, st::at_alpha(st::OSC2, 40));
  // The box is 90 wide for three items, so item 1 spans 40 to 70. Taking 2 off each side leaves 42
  // to 68.
  EXPECT_EQ(fills[1].points[0], (Vec2{42, 12}));
  EXPECT_EQ(fills[1].points[1], (Vec2{68, 38}));
  EXPECT_EQ(fills[1].radius, 3.0f);
  EXPECT_EQ(outlines[1].color, st::at_alpha(st::OSC2, 140));
  EXPECT_EQ(fills[2].color, st::FILL);
  EXPECT_EQ(fills[2].points[0], (Vec2{72, 12}));
  const auto texts = r.of(K::Text);
  EXPECT_EQ(texts[0].color, st::TEXT_DIM);
  EXPECT_EQ(texts[1].color, st::mix(st::OSC2, st::HIGHLIGHT, 0.45f));
  EXPECT_EQ(texts[2].color, st::TEXT);  // hovered

  // The selected item swallows its click, so a caller gets an index only when the choice changes.
  r.click({55, 25}, draw);  // the selected item
  EXPECT_EQ(clicks, 0);
  r.click({25, 25}, draw);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(clicks, 1);

  // No captions: the background alone, and nothing to click.
  rig::Rig e;
  auto none = [&](const ui::Ui& u) { EXPECT_FALSE(st::seg(u, box, "none", {}, 0, st::ACCENT)); };
  e.frame({}, none);
  // These two are the well and its frame, which are drawn even when there are no items.
  ASSERT_EQ(e.rec.shapes().size(), 2u);
  e.click({50, 25}, none);
}

TEST(OndrilWidgets, TabsDotsAndUnderline) {
  rig::Rig r;
  const Rect strip{{0, 0}, {300, 24}};
  const std::vector<std::string_view> names{"SYNTH", "MOD", "FX", "PRESETS"};
  // The levels may be fewer than the tabs. The values cover one too small to show, one above 1
  // that is held at 1, and one in the middle.
  const std::vector<float> levels{0.01f, 2.0f, 0.5f};  // none for the fourth tab
  std::optional<size_t> got;
  auto draw = [&](const ui::Ui& u) {
    if (auto i = st::tabs(u, strip, "page", names, 0, levels)) got = i;
  };
  r.frame({Vec2{160, 12}}, draw);
  r.frame({Vec2{160, 12}}, draw);  // over the third tab
  const auto texts = r.of(K::Text);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].color, st::TEXT);
  EXPECT_EQ(texts[1].color, st::TEXT_FAINT);
  EXPECT_EQ(texts[2].color, st::TEXT_DIM);
  EXPECT_EQ(texts[0].size, 9.5f);
  EXPECT_EQ(texts[0].spacing, 1.4f);
  const auto dots = r.of(K::CircleFilled);
  ASSERT_EQ(dots.size(), 2u);  // 0.01 draws none, the fourth has no level
  EXPECT_EQ(dots[0].color.a, 255);
  EXPECT_EQ(dots[0].color, st::HIGHLIGHT);
  // The alpha runs from 0.35 to 1 with the level, so 0.5 gives 0.675 × 255 = 172.1, cut to 172.
  EXPECT_EQ(dots[1].color.a, uint8_t((0.35f + 0.5f * 0.65f) * 255));
  EXPECT_EQ(dots[0].radius, 2.5f);
  const float w1 = ui::line_width(&r.h.fonts(), st::TAB_TEXT, "MOD");
  // Four tabs share 300 points, so each is 75 wide and the second is centred on 112.5. The dot
  // sits 6 past the end of that tab's caption.
  EXPECT_NEAR(dots[0].points[0].x, 112.5f + w1 / 2 + 6, 0.01);
  const auto lines = r.of(K::Line);
  ASSERT_EQ(lines.size(), 1u);
  const float w0 = ui::line_width(&r.h.fonts(), st::TAB_TEXT, "SYNTH");
  // The underline follows the caption and not the tab: it reaches 2 past the text on either side
  // of the first tab's centre, 37.5.
  EXPECT_NEAR(lines[0].points[0].x, 37.5f - w0 / 2 - 2, 0.01);
  EXPECT_NEAR(lines[0].points[1].x, 37.5f + w0 / 2 + 2, 0.01);
  EXPECT_EQ(lines[0].points[0].y, 23.0f);
  EXPECT_EQ(lines[0].width, 1.5f);
  EXPECT_EQ(lines[0].color, st::ACCENT);

  // As with the segments, a click on the tab already chosen reports nothing.
  r.click({30, 12}, draw);
  EXPECT_FALSE(got);
  r.click({250, 12}, draw);
  EXPECT_EQ(got, 3u);

  rig::Rig e;
  e.frame({}, [&](const ui::Ui& u) { EXPECT_FALSE(st::tabs(u, strip, "none", {}, 0, {})); });
  EXPECT_TRUE(e.rec.shapes().empty());
}

TEST(OndrilWidgets, LatchAndLamp) {
  rig::Rig r;
  const Rect box{{10, 10}, {70, 30}};
  // The pointer is over the latch in both frames, so the difference in look comes from its state:
  // on shows the colour's tints, off the plain hot fill with an unchanged outline.
  r.frame({Vec2{40, 20}}, [&](const ui::Ui& u) { st::latch(u, box, "mono", "MONO", true, st::OSC3); });
  EXPECT_EQ(r.rec.shapes().at(0).color, st::at_alpha(st::OSC3, 40));
  EXPECT_EQ(r.rec.shapes().at(1).color, st::at_alpha(st::OSC3, 153));
  EXPECT_EQ(r.of(K::Text).at(0).color, st::mix(st::OSC3, st::HIGHLIGHT, 0.4f));
  EXPECT_EQ(r.of(K::Text).at(0).spacing, 1.2f);
  r.frame({Vec2{40, 20}}, [&](const ui::Ui& u) { st::latch(u, box, "mono", "MONO", false, st::OSC3); });
  EXPECT_EQ(r.rec.shapes().at(0).color, st::FILL_HOT);
  EXPECT_EQ(r.rec.shapes().at(1).color, st::LINE);
  EXPECT_EQ(r.of(K::Text).at(0).color, st::TEXT);

  // A lamp off changes only its ring's colour when hovered.
  const Rect dot{{100, 10}, {116, 26}};
  auto lamp_off = [&](const ui::Ui& u) { st::lamp(u, dot, "on", false, st::ACCENT); };
  r.frame({Vec2{300, 300}}, lamp_off);
  // Copied, since the next frame records over the shapes that this one left.
  const std::vector<Shape> idle = r.rec.shapes();
  r.frame({Vec2{108, 18}}, lamp_off);
  const std::vector<Shape> hover = r.rec.shapes();
  ASSERT_EQ(idle.size(), 1u);
  ASSERT_EQ(hover.size(), 1u);
  EXPECT_EQ(idle[0].kind, K::Circle);
  EXPECT_EQ(idle[0].color, st::TEXT_FAINT);
  EXPECT_EQ(hover[0].color, st::TEXT_DIM);
  EXPECT_EQ(idle[0].radius, hover[0].radius);
  EXPECT_EQ(idle[0].width, 1.2f);
  EXPECT_EQ(idle[0].points, hover[0].points);
  r.frame({}, [&](const ui::Ui& u) { st::lamp(u, dot, "on", true, st::ACCENT); });
  const auto on = r.of(K::CircleFilled);
  // The faint wide disc comes first so that the solid core lies on top of it.
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].radius, 6.5f);
  EXPECT_EQ(on[0].color, st::at_alpha(st::ACCENT, 35));
  EXPECT_EQ(on[1].radius, 3.6f);
  EXPECT_EQ(on[1].color, st::ACCENT);
}

// Looks into Dear ImGui's internal stack of open popups and takes the outermost. It gives null
// when none is open, and also while an opened popup has not yet begun its window. The rig's
// context has to be the current one.
ImGuiWindow* popup_window() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.OpenPopupStack.Size ? g.OpenPopupStack[0].Window : nullptr;
}

TEST(OndrilWidgets, DropdownShowsADashScrollsLongListsAndYieldsTheSelected) {
  rig::Rig r({640, 800});
  const Rect box{{20, 20}, {160, 42}};
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Table " + std::to_string(i));
  // The views point into the strings above, so names must outlive them and must not be changed
  // after this.
  const std::vector<std::string_view> items(names.begin(), names.end());
  // An index past the 40 items stands for no selection, and the closed control then shows a dash
  // in place of a name.
  size_t selected = 99;
  std::optional<size_t> got;
  auto draw = [&](const ui::Ui& u) {
    if (auto i = st::dropdown(u, box, std::tuple{"table", 1}, items, selected, st::ACCENT)) got = i;
  };
  r.frame({}, draw);
  auto texts = r.of(K::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "\u2014");
  EXPECT_EQ(texts[0].color, st::mix(st::ACCENT, st::TEXT, 0.35f));
  EXPECT_EQ(texts[0].points[0].x, 27.0f);
  const auto chevron = r.of(K::Polyline);
  ASSERT_EQ(chevron.size(), 1u);
  // The chevron's tip is 8 in from the right edge, and 1.5 below the box's middle at 31.
  EXPECT_EQ(chevron[0].points[1], (Vec2{152, 32.5f}));
  EXPECT_EQ(chevron[0].color, st::TEXT_FAINT);

  r.click({60, 30}, draw);
  // The list sizes itself to its content, so a few frames pass before its size and scroll range
  // are read.
  for (int i = 0; i < 3; ++i) r.frame({Vec2{60, 30}}, draw);
  ImGuiWindow* w = popup_window();
  ASSERT_NE(w, nullptr);
  // The list opens right at the lower edge of the box.
  EXPECT_FLOAT_EQ(w->Pos.y, 42);
  EXPECT_LE(w->Size.y, st::DROPDOWN_LIST_MOST);
  EXPECT_GT(w->Size.y, 300.0f);
  EXPECT_GT(w->ScrollMax.y, 0.0f) << "forty items scroll";
  EXPECT_FALSE(got);

  // With the first item selected, clicking it in the list yields it.
  r.click({60, 30}, draw);  // close
  // The lambda reads this by reference, so the next frame already draws the new selection.
  selected = 0;
  r.frame({Vec2{60, 30}}, draw);
  ASSERT_EQ(popup_window(), nullptr);
  r.click({60, 30}, draw);
  r.frame({Vec2{60, 30}}, draw);
  // Fetched again because the list was closed and reopened since the last look.
  w = popup_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(r.of(K::Text).at(0).text, "Table 0");
  EXPECT_EQ(r.of(K::Text).at(0).color, st::mix(st::ACCENT, st::TEXT, 0.35f));
  const ImVec2 row{w->Pos.x + 20, w->Pos.y + w->WindowPadding.y + 3};
  r.click({row.x, row.y}, draw);
  // Unlike the segments and tabs, the list reports the item that is already selected, and the
  // caller has to cope with a choice that changes nothing.
  EXPECT_EQ(got, 0u);

  // Text in the `TEXT` colour stays as it is.
  r.frame({}, [&](const ui::Ui& u) { st::dropdown(u, box, "plain", items, 2, st::TEXT); });
  // Other colours are mixed 0.35 toward TEXT, as the two checks with the accent show.
  EXPECT_EQ(r.of(K::Text).at(0).color, st::TEXT);
}

// The drop-down reads its items where they are and sets its shown text without a laid-out block:
// a closed one, drawn frame after frame as the matrix rows draw theirs, takes nothing from the
// heap once the draw lists have grown to the frame.
TEST(OndrilWidgets, AClosedDropdownDoesNotCopyItsItems) {
  ui::Headless h({400, 300});
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Source " + std::to_string(i));
  const std::vector<std::string_view> items(names.begin(), names.end());
  uint64_t dropdowns = 0;
  for (int f = 0; f < 6; ++f) {
    ui::FrameInput in;
    // The pointer stays right of the rows, which end at x = 160, so they are drawn neither hovered
    // nor open.
    in.pointer = Vec2{300, 250};
    ui::Ui u = h.begin_frame(in);
    for (int row = 0; row < 16; ++row) {
      const Rect box{{20, 10 + 16.0f * float(row)}, {160, 24 + 16.0f * float(row)}};
      // The counter lives for one loop pass and starts after the box is set up, so it sees the
      // allocations of this one call and not those of the frame around it.
      testing_support::AllocCounter drop;
      st::dropdown(u, box, std::tuple{"mx_src", row}, std::span<const std::string_view>(items), size_t(row), st::ACCENT);
      // After the first frames have sized the draw lists.
      if (f >= 3) dropdowns += drop.allocations();
    }
    h.end_frame();
  }
  EXPECT_EQ(dropdowns, 0u);
}

// Box and caption are the same throughout, so the ids can differ only through their sources: a
// bare string, and tuples holding a number or a std::string.
TEST(OndrilWidgets, IdSourcesNameSeparateControls) {
  rig::Rig r;
  std::vector<ui::Id> ids;
  r.frame({}, [&](const ui::Ui& u) {
    const Rect box{{0, 0}, {60, 20}};
    ids.push_back(st::btn(u, box, "a", "A", false).id);
    ids.push_back(st::btn(u, box, std::tuple{"a", 1}, "A", false).id);
    ids.push_back(st::latch(u, box, std::tuple{"a", 2}, "A", false, st::ACCENT).id);
    ids.push_back(st::lamp(u, box, std::tuple{"a", std::string("x")}, false, st::ACCENT).id);
  });
  // A set drops duplicates, so equal sizes mean that no two controls share an id.
  EXPECT_EQ(std::set<ui::Id>(ids.begin(), ids.end()).size(), ids.size());
}

}  // namespace
