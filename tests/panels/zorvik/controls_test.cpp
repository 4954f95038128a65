// The Zorvik panel's bound controls with a fake host, a recording painter and scripted headless
// frames: the knob's drag (paced sends under one gesture, the final value at release, a drag that
// ends where it started), its double-click reset, the learning ring, the menu's controller label
// and hover text, the dim face of a bypassed model and its texts; the bound choice and lamp.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "engine/dsp/zorvik/params.h"
#include "panels/theme/palette.h"
#include "panels/zorvik/controls.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/zorvik/rows.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using ui::Shape;

using zorvik_test::rows;

struct Knob {
  FakeHost host{rows()};
  model::Plugin model;
  testing_host::Rig rig{{240, 240}};
  ui::Vec2 at{120, 120};
  std::string name = "cutoff";
  int frames = 0;
  std::vector<int> value_frames;  // the frame of each value sent, in order

  Knob() {
    model.instance_id = "plugin";
    model.device_id = "zorvik";
    rig.record = true;
  }
  void set(double v) {
    host.values[name] = v;
    model.params[name] = v;
  }
  void draw(const ui::Ui& u) {
    zorvik::rk(host, u, model, name, "CUTOFF", palette::kZorvikOrange, at, 46, 0.0f, false);
  }
  void frame(std::optional<ui::Vec2> p, bool down, bool secondary = false) {
    const size_t before = host.log.size();
    rig.frame(p, down, [&](const ui::Ui& u) { draw(u); }, secondary);
    for (size_t i = before; i < host.log.size(); ++i)
      if (host.log[i].kind == Event::Value) value_frames.push_back(frames);
    ++frames;
  }
  // Hover, press, the moves, release at the last point, one frame more.
  void drag(const std::vector<ui::Vec2>& moves) {
    frame(at, false);
    frame(at, true);
    for (ui::Vec2 d : moves) frame(ui::Vec2{at.x + d.x, at.y + d.y}, true);
    const ui::Vec2 end{at.x + moves.back().x, at.y + moves.back().y};
    frame(end, false);
    frame(end, false);
  }
  void double_click() {
    frame(at, false);
    for (int i = 0; i < 2; ++i) {
      frame(at, true);
      frame(at, false);
    }
  }
  std::vector<Event> values() const {
    std::vector<Event> v;
    for (const Event& e : host.log)
      if (e.kind == Event::Value) v.push_back(e);
    return v;
  }
};

TEST(ZorvikKnob, A85PointDragUpFrom20HzLandsOn632InPacedSendsOfOneGesture) {
  Knob k;
  k.set(20);
  std::vector<ui::Vec2> moves;
  for (int i = 1; i <= 10; ++i) moves.push_back({0, -8.5f * float(i)});
  k.drag(moves);
  ASSERT_GE(k.host.log.size(), 4u);
  EXPECT_EQ(k.host.log.front(), (Event{Event::Begin, "cutoff"}));
  EXPECT_EQ(k.host.log.back(), (Event{Event::End, "cutoff"}));
  const std::vector<Event> v = k.values();
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v.back().value, 632);
  for (const Event& e : v) {
    ASSERT_TRUE(e.gesture);
    EXPECT_EQ(*e.gesture, *v[0].gesture);
    EXPECT_EQ(e.gesture->rfind("ui-", 0), 0u);
  }
  // At most one send per 0.033 s (two frames at 60 a second) while dragging; the last at release.
  for (size_t i = 1; i + 1 < k.value_frames.size(); ++i) EXPECT_GE(k.value_frames[i] - k.value_frames[i - 1], 2);
  EXPECT_EQ(k.value_frames.back(), 12);  // the release frame
  EXPECT_EQ(k.host.values["cutoff"], 632);
}

TEST(ZorvikKnob, ShiftMakesTheTravelFine) {
  Knob k;
  k.set(20);
  k.frame(k.at, false);
  k.rig.frame(k.at, true, [&](const ui::Ui& u) { k.draw(u); }, false, true);
  for (int i = 1; i <= 10; ++i)
    k.rig.frame(ui::Vec2{k.at.x, k.at.y - 9.0f * float(i)}, true, [&](const ui::Ui& u) { k.draw(u); }, false, true);
  k.rig.frame(ui::Vec2{k.at.x, k.at.y - 90}, false, [&](const ui::Ui& u) { k.draw(u); }, false, true);
  // 90 of 900 points: a tenth of the way, 20 x 1000^0.1 = 39.9 Hz, quantised to 39.9.
  EXPECT_DOUBLE_EQ(k.values().back().value, 39.9);
}

TEST(ZorvikKnob, ADragThatEndsWhereItStartedSendsOnlyItsBeginAndEnd) {
  const std::vector<std::vector<ui::Vec2>> drags{{{10, 0}, {25, 0}, {40, 0}},  // sideways: the knob ignores it
                                                 {{0, -10}, {0, 0}}};          // up and back within one pacing step
  for (const auto& moves : drags) {
    Knob k;
    k.set(20);
    k.drag(moves);
    EXPECT_EQ(k.host.log, (std::vector<Event>{{Event::Begin, "cutoff"}, {Event::End, "cutoff"}}));
  }
}

TEST(ZorvikKnob, ADoubleClickResetsToTheDefaultOnlyWhenTheModelIsElsewhere) {
  Knob at_default;
  at_default.double_click();
  EXPECT_TRUE(at_default.host.log.empty());

  Knob k;
  k.set(5000);
  k.double_click();
  EXPECT_EQ(k.host.log, (std::vector<Event>{{Event::Begin, "cutoff"}, {Event::Value, "cutoff", 1200}, {Event::End, "cutoff"}}));
}

TEST(ZorvikKnob, TheLearnSlotOnTheParameterDrawsTheLearningRing) {
  for (bool learning : {false, true}) {
    Knob k;
    if (learning) k.host.learn_slot = "cutoff";
    k.frame(std::nullopt, false);
    const ui::Rect box = ui::Rect::centred(k.at, 46);
    bool ring = false;
    for (const Shape& s : k.rig.rec.shapes())
      ring = ring || (s.kind == Shape::Kind::Rect && s.points[0] == ui::Vec2{box.min.x - 5.5f, box.min.y - 5.5f});
    EXPECT_EQ(ring, learning);
  }
}

// The text ImGui lays out in one frame of the knob (tooltips and menus), through its log.
std::string logged(Knob& k, std::optional<ui::Vec2> p, bool secondary = false) {
  std::string text;
  k.rig.frame(p, false, [&](const ui::Ui& u) {
    ImGui::LogToClipboard();
    k.draw(u);
    ImGui::LogFinish();
    const char* c = ImGui::GetClipboardText();
    text = c ? c : "";
  }, secondary);
  return text;
}

TEST(ZorvikKnob, TheMenuNamesTheLearnedControllerAndTheHoverTextSaysHowToDrag) {
  Knob k;
  k.host.cc_map = {{21, "cutoff"}};
  k.frame(k.at, false);
  const std::string hover = logged(k, k.at);
  EXPECT_NE(hover.find("Ladder filter cutoff frequency"), std::string::npos) << hover;
  EXPECT_NE(hover.find("Drag \xC2\xB7 Shift fine \xC2\xB7 double-click resets"), std::string::npos) << hover;
  k.frame(k.at, false, true);
  k.frame(k.at, false);
  const std::string menu = logged(k, k.at);
  EXPECT_NE(menu.find("Forget MIDI (CC 21)"), std::string::npos) << menu;
}

TEST(ZorvikKnob, TheFaceIsDimWhileBypassedAndTheValueShowsWhileHot) {
  Knob k;
  k.model.bypass = 1;
  k.frame(std::nullopt, false);
  const std::vector<Shape> discs = k.rig.shapes_of(Shape::Kind::CircleFilled);
  EXPECT_EQ(discs.back().color, palette::kZorvikDim);  // the pointer's tip
  ASSERT_TRUE(k.rig.text_shape("CUTOFF"));
  k.frame(k.at, false);
  const Shape* value = nullptr;
  for (const Shape& s : k.rig.rec.shapes())
    if (s.kind == Shape::Kind::Text && s.text == "1.20 kHz") value = &s;
  ASSERT_TRUE(value);
  EXPECT_EQ(value->family, ui::Family::Num);
  EXPECT_EQ(value->size, 10.0f);
  EXPECT_EQ(value->color, palette::kWhite);
}

TEST(ZorvikKnob, ANameThatIsNoRowDrawsNothing) {
  Knob k;
  k.name = "no_such_row";
  k.frame(k.at, false);
  EXPECT_TRUE(k.rig.rec.shapes().empty());
}

TEST(ZorvikBound, TheChoiceSendsTheClickedIndexAndTheLampTheOtherValue) {
  FakeHost host(rows());
  model::Plugin model;
  model.instance_id = "plugin";
  testing_host::Rig rig{{240, 240}};
  rig.record = true;
  const std::string_view opts[] = {"6", "12", "18", "24"};
  host.values["slope"] = 1.5;  // shows 2
  auto seg = [&](const ui::Ui& u) { zorvik::rseg(host, u, {{0, 0}, {200, 24}}, model, "slope", opts, palette::kZorvikOrange); };
  rig.frame(std::nullopt, false, seg);
  const zorvik::SegLook look = zorvik::rseg_look(palette::kZorvikOrange);
  const std::vector<Shape> fills = rig.shapes_of(Shape::Kind::RectFilled);
  ASSERT_EQ(fills.size(), 2u);  // the well and the selected segment
  EXPECT_EQ(fills[1].color, look.fill);
  EXPECT_FLOAT_EQ(fills[1].points[0].x, 101.5f);
  for (bool down : {false, true, false}) rig.frame(ui::Vec2{20, 12}, down, seg);
  EXPECT_EQ(host.log, (std::vector<Event>{{Event::Begin, "slope"}, {Event::Value, "slope", 0}, {Event::End, "slope"}}));

  host.log.clear();
  host.values["arp_on"] = 0.5;  // off
  auto lamp = [&](const ui::Ui& u) { zorvik::rlamp(host, u, {{0, 40}, {80, 60}}, model, "arp_on", "ON", palette::kZorvikAmber); };
  for (bool down : {false, true, false}) rig.frame(ui::Vec2{40, 50}, down, lamp);
  for (int i = 0; i < 30; ++i) rig.frame(ui::Vec2{40, 50}, false, lamp);  // past the double-click time
  for (bool down : {false, true, false}) rig.frame(ui::Vec2{40, 50}, down, lamp);
  EXPECT_EQ(host.log, (std::vector<Event>{{Event::Begin, "arp_on"}, {Event::Value, "arp_on", 1}, {Event::End, "arp_on"},
                                          {Event::Begin, "arp_on"}, {Event::Value, "arp_on", 0}, {Event::End, "arp_on"}}));
}

TEST(ZorvikBound, RsetSendsNothingForAValueThatIsNotANumber) {
  FakeHost host(rows());
  zorvik::rset(host, "cutoff", std::nan(""));
  EXPECT_TRUE(host.log.empty());
  zorvik::rset(host, "cutoff", 900);
  EXPECT_EQ(host.log, (std::vector<Event>{{Event::Begin, "cutoff"}, {Event::Value, "cutoff", 900}, {Event::End, "cutoff"}}));
}

}  // namespace
