// The draw-list painter's strip writes the very vertices and indices that the mesh it stands for
// would write.
#include "panels/ui/draw_list_painter.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <vector>

#include "panels/ui/headless.h"

namespace {

TEST(DrawListPainterStrip, WritesTheMeshItStandsFor) {
  ui::Headless h({400, 300});
  std::vector<ui::Vec2> a, b;
  for (int i = 0; i < 300; ++i) {
    a.push_back({float(i) * 1.3f, 100 + 20 * std::sin(0.1f * float(i))});
    b.push_back({float(i) * 1.3f, 180.0f});
  }
  const ui::Color top{0x11, 0x13, 0x15, 0x28}, bottom = ui::Color::hex(0x57B894);
  h.begin_frame({});
  ImDrawList& list = *ImGui::GetWindowDrawList();
  ImDrawList direct(list._Data), via(list._Data);
  for (ImDrawList* l : {&direct, &via}) {
    l->_ResetForNewFrame();
    l->PushClipRectFullScreen();
    l->AddLine({0, 0}, {5, 5}, 0xFFFFFFFF);  // something before, so the strip does not start at 0
  }
  ui::DrawListPainter(direct, &h.fonts()).strip(a, b, top, bottom);
  ui::DrawListPainter mesh_painter(via, &h.fonts());
  mesh_painter.ui::Painter::strip(a, b, top, bottom);  // the default: builds the mesh and hands it on
  h.end_frame();
  ASSERT_EQ(direct.VtxBuffer.Size, via.VtxBuffer.Size);
  ASSERT_EQ(direct.IdxBuffer.Size, via.IdxBuffer.Size);
  EXPECT_GT(direct.IdxBuffer.Size, 6 * 299);
  EXPECT_EQ(std::memcmp(direct.VtxBuffer.Data, via.VtxBuffer.Data, sizeof(ImDrawVert) * size_t(via.VtxBuffer.Size)), 0);
  EXPECT_EQ(std::memcmp(direct.IdxBuffer.Data, via.IdxBuffer.Data, sizeof(ImDrawIdx) * size_t(via.IdxBuffer.Size)), 0);
  EXPECT_EQ(direct.CmdBuffer.back().ElemCount, via.CmdBuffer.back().ElemCount);
  // Too short for a band: nothing.
  const int before = direct.VtxBuffer.Size;
  ui::DrawListPainter(direct, &h.fonts()).strip(std::span(a).first(1), std::span(b).first(1), top, bottom);
  EXPECT_EQ(direct.VtxBuffer.Size, before);
}

}  // namespace
