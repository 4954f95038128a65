// The draw-list painter's strip writes the very vertices and indices that the mesh it stands for
// would write; its open polylines (one at a time and in runs) those the library's polyline call
// writes.
#include "panels/ui/draw_list_painter.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <random>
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

// Two draw lists over one frame's shared data, each with a line first (so nothing starts at 0).
struct TwoLists {
  ui::Headless& h;
  const ImDrawListSharedData* data;
  ImDrawList direct, via;
  // The lists are made over the frame's shared data, not assigned: assigning an empty list hands
  // the library's vector copy a null buffer.
  explicit TwoLists(ui::Headless& frame) : h(frame), data(begin(frame)), direct(data), via(data) {
    const ImDrawList& list = *ImGui::GetWindowDrawList();
    for (ImDrawList* l : {&direct, &via}) {
      l->_ResetForNewFrame();
      l->Flags = list.Flags;
      l->PushClipRectFullScreen();
      l->AddLine({0, 0}, {5, 5}, 0xFFFFFFFF);
    }
  }
  ~TwoLists() { h.end_frame(); }
  static const ImDrawListSharedData* begin(ui::Headless& frame) {
    frame.begin_frame({});
    return ImGui::GetWindowDrawList()->_Data;
  }
  void expect_same() const {
    ASSERT_EQ(direct.VtxBuffer.Size, via.VtxBuffer.Size);
    ASSERT_EQ(direct.IdxBuffer.Size, via.IdxBuffer.Size);
    EXPECT_EQ(std::memcmp(direct.VtxBuffer.Data, via.VtxBuffer.Data, sizeof(ImDrawVert) * size_t(via.VtxBuffer.Size)),
              0);
    EXPECT_EQ(std::memcmp(direct.IdxBuffer.Data, via.IdxBuffer.Data, sizeof(ImDrawIdx) * size_t(via.IdxBuffer.Size)), 0);
    EXPECT_EQ(direct.CmdBuffer.back().ElemCount, via.CmdBuffer.back().ElemCount);
    EXPECT_EQ(direct._VtxCurrentIdx, via._VtxCurrentIdx);
  }
};

// Random open polylines: smooth runs, sharp zigzags, repeated points and single segments.
std::vector<ui::Vec2> wiggle(std::mt19937& rng, size_t n) {
  std::uniform_real_distribution<float> u(0, 300), step(-6, 6);
  std::vector<ui::Vec2> p{{u(rng), u(rng)}};
  for (size_t i = 1; i < n; ++i) {
    ui::Vec2 q = p.back();
    if (i % 7 == 3) {
      p.push_back(q);  // the same point twice: a segment of no length
      continue;
    }
    q.x += i % 5 == 0 ? -step(rng) * 3 : std::fabs(step(rng));
    q.y += i % 2 ? step(rng) : -step(rng) * 4;
    p.push_back(q);
  }
  return p;
}

TEST(DrawListPainterPolyline, OpenPolylinesWriteWhatTheLibraryWrites) {
  std::mt19937 rng(7);
  const ui::Color c{0x43, 0x98, 0xA9, 0xD8};
  ui::Headless h({400, 300});
  for (float width : {0.5f, 1.0f, 2.0f, 3.0f, 5.0f, 1.5f, 1.6f}) {
    TwoLists t(h);
    ASSERT_TRUE(t.direct.Flags & ImDrawListFlags_AntiAliasedLinesUseTex);  // the line texture is in use
    std::vector<ui::Vec2> all;
    std::vector<uint32_t> ends;
    for (size_t n : {2u, 3u, 2u, 40u, 1u, 5u, 300u, 0u, 2u}) {
      const std::vector<ui::Vec2> p = wiggle(rng, n);
      all.insert(all.end(), p.begin(), p.end());
      ends.push_back(uint32_t(all.size()));
      ui::DrawListPainter(t.direct, &t.h.fonts()).polyline(p, false, c, width);
      std::vector<ImVec2> q;
      for (const ui::Vec2& v : p) q.push_back({v.x, v.y});
      t.via.AddPolyline(q.data(), int(q.size()), c.to_imgui(), 0, width);
    }
    t.expect_same();
    // The same runs at once write the same again.
    ui::DrawListPainter(t.direct, &t.h.fonts()).polylines(all, ends, c, width);
    uint32_t from = 0;
    for (uint32_t end : ends) {
      std::vector<ImVec2> q;
      for (uint32_t i = from; i < end; ++i) q.push_back({all[i].x, all[i].y});
      if (q.size() >= 2) t.via.AddPolyline(q.data(), int(q.size()), c.to_imgui(), 0, width);
      from = end;
    }
    t.expect_same();
  }
}

}  // namespace

namespace {

// Kept shapes: over frames, a draw list that adds kept geometry holds the bytes of one that paints
// the shapes afresh, with the key changing, the context changing and the list near the 16-bit
// index limit, where a new vertex offset starts.
TEST(DrawListPainterKeep, KeptGeometryIsWhatTheShapesWrite) {
  ui::Headless h({400, 300});
  std::vector<ui::Vec2> a, b;
  for (int i = 0; i < 400; ++i) {
    a.push_back({float(i) * 0.9f, 100 + 30 * std::sin(0.07f * float(i))});
    b.push_back({float(i) * 0.9f, 150.0f});
  }
  const ui::Color c = ui::Color::hex(0x5B8DEF);
  ui::KeptShapes kept;
  struct Frame {
    uint64_t key;
    int filler;      // vertices written before the kept shapes, in points of a polyline
    bool aa = true;  // the list's anti-aliased lines (part of the context)
  };
  // 15900 points of a thick line leave the list about 2000 vertices short of the limit, so the
  // kept 2400 do not fit there and the shapes start a new vertex offset.
  const Frame frames[] = {{1, 0},     {1, 0},     {1, 0},     {1, 0},        {2, 0},        {2, 0},
                          {2, 15900}, {2, 15900}, {2, 0},     {2, 0},        {2, 0, false}, {2, 0, false},
                          {2, 0, false}, {3, 100}, {3, 100}, {3, 100}};
  int replays = 0;
  for (const Frame& f : frames) {
    TwoLists two(h);
    std::vector<ui::Vec2> filler;
    for (int i = 0; i < f.filler; ++i) filler.push_back({float(i % 300), float(i % 7) * 3});
    for (ImDrawList* l : {&two.direct, &two.via}) {
      l->Flags |= ImDrawListFlags_AllowVtxOffset;
      if (!f.aa) l->Flags &= ~ImDrawListFlags_AntiAliasedLines;
      ui::DrawListPainter(*l, &h.fonts()).polyline(filler, false, c, 1.6f);
    }
    const float width = f.key == 3 ? 2.0f : 1.6f;
    auto draw = [&](ui::Painter& p) {
      p.strip(a, b, c, c);
      p.polyline(a, false, c, width);
    };
    ui::DrawListPainter direct(two.direct, &h.fonts()), via(two.via, &h.fonts());
    draw(direct);
    const int before = two.via.VtxBuffer.Size;
    const bool was = kept.valid;
    const uint64_t key[2] = {f.key, 7};
    via.keep(kept, key, draw);
    replays += was && kept.valid && two.via.VtxBuffer.Size > before ? 1 : 0;
    two.expect_same();
    ASSERT_EQ(two.direct.CmdBuffer.Size, two.via.CmdBuffer.Size);
    for (int i = 0; i < two.direct.CmdBuffer.Size; ++i) {
      EXPECT_EQ(two.direct.CmdBuffer[i].VtxOffset, two.via.CmdBuffer[i].VtxOffset);
      EXPECT_EQ(two.direct.CmdBuffer[i].IdxOffset, two.via.CmdBuffer[i].IdxOffset);
      EXPECT_EQ(two.direct.CmdBuffer[i].ElemCount, two.via.CmdBuffer[i].ElemCount);
    }
  }
  EXPECT_GE(replays, 4);  // the geometry was added from the keep, not only painted
}

}  // namespace
