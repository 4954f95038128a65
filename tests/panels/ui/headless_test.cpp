// Headless ImGui frames: scripted pointer input through the toolkit layer, a knob dragged with
// the drag state machine and drawn into the frame's draw list.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "panels/kit/knob.h"
#include "panels/param/position.h"
#include "panels/ui/headless.h"
#include "panels/ui/sense.h"
#include "panels/widgets/drag.h"
#include "panels/param/maps.h"

namespace {

const dsp::ParamSpec kMix{"mix", "", "", 0.0, 1.0, 0.5};

TEST(HeadlessFrames, FontsOfBothFamiliesAreBakedIntoTheAtlas) {
  ui::Headless h({320, 200});
  ASSERT_FALSE(h.fonts().faces().empty());
  ImFont* ui_font = h.fonts().pick(ui::Family::Ui, 11);
  ImFont* num_font = h.fonts().pick(ui::Family::Num, 9.5f);
  ASSERT_NE(ui_font, nullptr);
  ASSERT_NE(num_font, nullptr);
  // A search within the name, not an equality, so extra text around the face name does not matter.
  EXPECT_NE(std::string(ui_font->ConfigData->Name).find("Inter-Regular"), std::string::npos);
  EXPECT_NE(std::string(num_font->ConfigData->Name).find("JetBrainsMono-Regular"), std::string::npos);
  // A request need not match a baked size: 12 at weight 600 is served by a font of size 13.
  EXPECT_EQ(h.fonts().pick(ui::Family::Ui, 12, 600)->FontSize, 13.0f);
  EXPECT_TRUE(h.atlas().IsBuilt());
}

TEST(HeadlessFrames, AScriptedDragTurnsAKnobAndEndsOnce) {
  ui::Headless h({400, 300});
  const ui::Vec2 c{200, 150};
  // The box covers y from 114 to 186. The drag below ends at y = 100, outside it, so the knob must
  // keep following the pointer after it leaves.
  const ui::Rect box = ui::Rect::centred(c, 72);
  auto map = param::maps::knob(kMix);
  double live = 0.5;
  int started = 0, stopped = 0, dragged = 0;
  std::optional<double> end;
  size_t vertices = 0;

  // Runs one whole frame: input, sensing, drag state, drawing, end. The counters add up over
  // frames, while the vertex count starts again in each.
  auto frame = [&](std::optional<ui::Vec2> pointer, bool down) {
    ui::FrameInput in;
    in.pointer = pointer;
    in.primary = down;
    ui::Ui u = h.begin_frame(in);
    ui::Response r = ui::sense(u, box, u.make_id("knob", "plugin", "mix"));
    started += r.drag_started;
    stopped += r.drag_stopped;
    dragged += r.dragged;
    widgets::Dragged d = widgets::drag_state(u, r, live, map);
    // The end value is kept here because later frames may carry none.
    if (d.end) end = d.end;
    if (auto s = d.send()) live = s->first;  // the host takes every value at once
    kit::knob_draw(u.painter(), ui::Color::hex(0xE3A545), r.hovered || d.dragging, c.x, c.y, 72,
                   float(param::norm_of(kMix, d.shown)), 0);
    const ImDrawData& dd = h.end_frame();
    vertices = 0;
    for (int i = 0; i < dd.CmdListsCount; ++i) vertices += size_t(dd.CmdLists[i]->VtxBuffer.Size);
    return d;
  };

  // A frame with the button up comes first, so that the next one is a press over the knob.
  frame(c, false);
  frame(c, true);  // press
  for (int i = 1; i <= 10; ++i) frame(ui::Vec2{c.x, c.y - 5.0f * i}, true);
  auto last = frame(ui::Vec2{c.x, c.y - 50}, true);
  // A drag of 190 pixels covers the whole range and upwards raises the value: 0.5 + 50 / 190 is
  // about 0.763. The extra frame held still must not change it.
  EXPECT_NEAR(last.shown, 0.5 + 50.0 / 190.0, 1e-12);
  frame(ui::Vec2{c.x, c.y - 50}, false);  // release
  // One more frame after the release, so a stop reported twice would show in the count.
  frame(ui::Vec2{c.x, c.y - 50}, false);

  EXPECT_EQ(started, 1);
  EXPECT_EQ(stopped, 1);
  EXPECT_GE(dragged, 10);
  ASSERT_TRUE(end);
  EXPECT_NEAR(*end, 0.5 + 50.0 / 190.0, 1e-12);
  EXPECT_GT(vertices, 500u);  // the knob's shapes reached the draw list
}

TEST(HeadlessFrames, AClickIsNotADrag) {
  ui::Headless h({200, 200});
  const ui::Rect box = ui::Rect::centred({100, 100}, 40);
  int clicks = 0, drags = 0;
  // Up, two frames held, then two released, with the pointer fixed. Holding alone must not start a
  // drag, and the click must be counted in one frame only.
  for (bool down : {false, true, true, false, false}) {
    ui::FrameInput in;
    in.pointer = ui::Vec2{100, 100};
    in.primary = down;
    ui::Ui u = h.begin_frame(in);
    ui::Response r = ui::sense(u, box, u.make_id("tog", "plugin", "on"));
    clicks += r.clicked;
    drags += r.drag_started;
    h.end_frame();
  }
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(drags, 0);
}

}  // namespace
