// The wavetable picker in headless frames of the whole panel: its grid's columns and rows, the
// side pane's threshold, the scroll's limits, where an entry stands, what a click, a
// double-click, Done and Escape do, which slot the preview shows and in whose accent, and a
// table row's value above the last slot.
#include "panels/ondril/browser/picker.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>
#include <vector>

#include "tests/panels/ondril/ondril_frame.h"

namespace {

namespace st = ondril::style;
namespace br = ondril::browser;
using ui::Rect;
using ui::Shape;
using ui::Vec2;
using K = Shape::Kind;

// The test host that also keeps every send as it came.
struct SendHost : testing_ondril::Host {
  std::vector<std::map<std::string, double>> sends;
  void send(std::span<const host::Pair> pairs, std::optional<std::string_view> gesture) {
    std::map<std::string, double> s;
    for (const auto& [name, v] : pairs) s[std::string(name)] = v;
    sends.push_back(std::move(s));
    testing_ondril::Host::send(pairs, gesture);
  }
};
static_assert(host::PanelHost<SendHost>);

using Panel = testing_ondril::PanelFrame<SendHost>;

TEST(OndrilPicker, ColumnsFollowTheGridsWidthAndTheSidePaneTheBodys) {
  struct Case {
    float body_w;
    float side;
    size_t cols, rows;
  } cases[] = {{449, 0, 3, 5}, {900, 0, 6, 3}, {901, 312, 3, 5}, {1950 + 312, 312, 13, 1}, {4000, 312, 13, 1},
               {100, 0, 3, 5}};
  for (const Case& c : cases) {
    const br::PickerGeom g = br::picker_geom({{0, 0}, {c.body_w, 500}});
    EXPECT_EQ(g.side, c.side) << c.body_w;
    EXPECT_EQ(g.cols, c.cols) << c.body_w;
    EXPECT_EQ(g.rows, c.rows) << c.body_w;
    EXPECT_FLOAT_EQ(g.cw, (c.body_w - c.side - 8) / float(c.cols)) << c.body_w;
  }
  // Every slot is listed once; the user slots last.
  size_t listed = 0;
  for (size_t c = 0; c < br::kCategories.size(); ++c) listed += br::category_slots(c).size();
  EXPECT_EQ(listed, 163u);
  EXPECT_EQ(br::category_slots(12).size(), 3u);
  EXPECT_EQ(br::category_slots(12)[0], 160u);
  EXPECT_EQ(br::slot_category(161), "user");
  EXPECT_EQ(ondril::table_slot(170), 162u);
  EXPECT_EQ(ondril::table_slot(-2), 0u);
  EXPECT_EQ(ondril::table_slot(1.5), 2u);
}

TEST(OndrilPicker, TheGridOfAWidePanel) {
  // The body of a 1300 x 760 panel is (20, 86)..(1280, 742): 1260 wide, with the side pane.
  const br::PickerGeom g = br::picker_geom({{20, 86}, {1280, 742}});
  EXPECT_EQ(g.cols, 6u);
  EXPECT_NEAR(g.cw, 156.67f, 0.01f);
  ASSERT_EQ(g.rows, 3u);
  EXPECT_EQ(g.heights[0], 424);
  EXPECT_EQ(g.heights[1], 370);
  EXPECT_EQ(g.heights[2], 82);
  EXPECT_EQ(g.scroll_most(), 220);

  Panel p;
  p.ui.picker = 0;
  p.host.values["osc1_table"] = 1;
  p.frame();
  // "analog" entry 1 is slot 1, "Saw", from 122 to 139 below the panel's top, filled as selected.
  EXPECT_EQ(br::category_slots(0)[1], 1u);
  const Rect saw = p.exposed.at("ondril_tab.1");
  EXPECT_FLOAT_EQ(saw.min.y, 122);
  EXPECT_FLOAT_EQ(saw.max.y, 139);
  EXPECT_NE(p.text_at("Saw", 15), nullptr);  // the preview of the selected slot
  bool filled = false;
  for (const Shape& s : p.rig.shapes_of(K::RectFilled))
    filled |= s.color == st::at_alpha(st::ACCENT, 45) && s.points[0].y == 122 && s.points[1].y == 139;
  EXPECT_TRUE(filled);
  EXPECT_NE(p.rig.text_shape("WAVETABLE FOR OSCILLATOR 1"), nullptr);

  // The scroll stops at both ends.
  p.ui.pick_scroll = 1000;
  p.frame();
  EXPECT_EQ(p.ui.pick_scroll, 220);
  EXPECT_FALSE(p.exposed.count("ondril_tab.1"));  // wholly above the grid: skipped
  const std::string fm = "ondril_tab." + std::to_string(br::category_slots(6)[0]);
  EXPECT_FLOAT_EQ(p.exposed.at(fm).min.y, 86 + 424 + 18 - 220);
  p.ui.pick_scroll = -5;
  p.frame();
  EXPECT_EQ(p.ui.pick_scroll, 0);
}

TEST(OndrilPicker, AClickChoosesTheTableAndADoubleClickAlsoCloses) {
  Panel p;
  p.ui.picker = 0;
  p.frame();
  const Vec2 saw = p.exposed.at("ondril_tab.1").centre();
  p.frame(saw);
  p.frame(saw, true);
  p.frame(saw);
  ASSERT_EQ(p.host.sends.size(), 1u);
  EXPECT_EQ(p.host.sends[0], (std::map<std::string, double>{{"osc1_table", 1}, {"osc1_on", 1}}));
  EXPECT_TRUE(p.ui.picker);
  // The second press of a double-click sends again, then the picker closes.
  p.frame(saw, true);
  EXPECT_EQ(p.host.sends.size(), 2u);
  EXPECT_FALSE(p.ui.picker);
  EXPECT_EQ(p.ui.pick_scroll, 0);
  p.frame(saw);
  EXPECT_EQ(p.host.sends.size(), 2u);
}

TEST(OndrilPicker, EscapeAndDoneCloseWithoutSending) {
  Panel esc;
  esc.ui.picker = 2;
  esc.ui.pick_scroll = 40;
  esc.frame();
  // Escape held for one frame, with the named keys standing for themselves.
  ImGui::SetCurrentContext(esc.rig.h.context());
  for (int k = 0; k < ImGuiKey_COUNT; ++k) ImGui::GetIO().KeyMap[k] = k;
  ImGui::GetIO().KeysDown[ImGuiKey_Escape] = true;
  esc.frame();
  ImGui::SetCurrentContext(esc.rig.h.context());
  ImGui::GetIO().KeysDown[ImGuiKey_Escape] = false;
  EXPECT_FALSE(esc.ui.picker);
  EXPECT_EQ(esc.ui.pick_scroll, 0);
  EXPECT_TRUE(esc.host.sends.empty());
  // The picker's frame drew nothing more once closed.
  EXPECT_EQ(esc.rig.text_shape("ANALOG"), nullptr);

  Panel done;
  done.ui.picker = 1;
  done.frame();
  const Vec2 c = done.exposed.at("ondril_pclose").centre();
  done.frame(c);
  done.frame(c, true);
  done.frame(c);
  EXPECT_FALSE(done.ui.picker);
  EXPECT_TRUE(done.host.sends.empty());
}

TEST(OndrilPicker, ThePreviewFollowsThePointerInTheOscillatorsAccent) {
  Panel p;
  p.ui.picker = 0;
  p.host.values["osc1_table"] = 1;
  p.frame();
  const Vec2 at = p.exposed.at("ondril_tab.3").centre();
  p.frame(at);
  EXPECT_NE(p.text_at(ondril::table_name(p.ui, 3), 15), nullptr);
  EXPECT_EQ(p.text_at("Saw", 15), nullptr);
  p.frame(Vec2{5, 5});
  EXPECT_NE(p.text_at("Saw", 15), nullptr);  // back to the selected slot

  // The same table for oscillator 3: the same texts in its own accent, and its own picture.
  const uint64_t built = p.ui.layers.built;
  p.ui.picker = 2;
  p.host.values["osc3_table"] = 1;
  p.frame();
  EXPECT_EQ(p.ui.layers.built, built + 1);
  const Shape* cat = nullptr;
  for (const Shape& s : p.rig.rec.shapes())
    if (s.kind == K::Text && s.text.rfind("ANALOG  \u00B7  ", 0) == 0) cat = &s;
  ASSERT_NE(cat, nullptr);
  EXPECT_EQ(cat->color, st::at_alpha(st::OSC3, 229));
  EXPECT_NE(p.rig.text_shape("WAVETABLE FOR OSCILLATOR 3"), nullptr);
}

TEST(OndrilPicker, ANarrowBodyShowsTheDescriptionInTheHeader) {
  // A 930-point panel: a body 890 wide, no side pane.
  Panel p({930, 700});
  p.ui.picker = 0;
  p.frame();
  EXPECT_EQ(p.text_at(ondril::table_name(p.ui, 0), 15), nullptr);
  EXPECT_NE(p.rig.text_shape(br::slot_description(0)), nullptr);
}

TEST(OndrilPicker, ATableValueAboveTheLastSlotShowsTheLastUserSlot) {
  Panel p;
  p.ui.picker = 0;
  p.host.values["osc1_table"] = 170;
  p.frame();
  EXPECT_NE(p.text_at("User 3", 15), nullptr);
  // In a narrow body the header reads the user slots' description.
  Panel narrow({930, 700});
  narrow.ui.picker = 0;
  narrow.host.values["osc1_table"] = 170;
  narrow.frame();
  EXPECT_NE(narrow.rig.text_shape(br::slot_description(162)), nullptr);
  EXPECT_EQ(br::slot_description(162), "a table made with synth_wavetable_make, stored with this instrument");
}

}  // namespace
