// The per-thread drawing cache of the time and modulation views: hits share the stored mesh,
// signature changes rebuild, the map empties past 96 entries, big meshes come in chunks, and
// the cached mesh lands in a real draw list.
#include "panels/fx/space/cache.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "panels/fx/space/kit.h"
#include "panels/theme/palette.h"
#include "panels/ui/draw_list_painter.h"
#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"
#include "tests/panels/rig.h"

namespace {

using fx::space::Built;
using fx::space::CACHE;

// A drawing of `n` filled rectangles in a row, with one bar kept for the overlay.
Built rects(int n) {
  ui::Recorder rec;
  for (int i = 0; i < n; ++i)
    rec.rect_filled({{float(i % 100) * 5, float(i / 100) * 5}, {float(i % 100) * 5 + 4, float(i / 100) * 5 + 4}}, 0,
                    palette::kRight);
  return {rec.take(), {{ui::Rect{{0, 0}, {4, 4}}, -6.0f}}, {{1, 2}}};
}

size_t mesh_calls(const ui::Recorder& rec) {
  return size_t(std::count_if(rec.shapes().begin(), rec.shapes().end(),
                              [](const ui::Shape& s) { return s.kind == ui::Shape::Kind::Mesh; }));
}

TEST(SpaceCache, AHitSharesTheStoredMeshAndANewSignatureRebuilds) {
  CACHE.clear();
  int builds = 0;
  auto build = [&] {
    ++builds;
    return rects(3);
  };
  ui::Recorder rec;
  const uint64_t k = fx::space::key("plugin", 0);
  auto first = fx::space::cached(rec, 1.0f, k, 11, build);
  auto second = fx::space::cached(rec, 1.0f, k, 11, build);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(first.get(), second.get());  // the same mesh, not a copy
  EXPECT_EQ(first.use_count(), 3);       // the entry's reference and the two painted frames'
  EXPECT_EQ(mesh_calls(rec), 2u);
  ASSERT_FALSE(first->chunks.empty());
  EXPECT_EQ(rec.shapes()[0].points.size(), first->chunks[0].vertices.size());

  auto third = fx::space::cached(rec, 1.0f, k, 12, build);
  EXPECT_EQ(builds, 2);
  EXPECT_NE(third.get(), first.get());
  EXPECT_EQ(first.use_count(), 2);  // the old entry was replaced and let go of its mesh
  const auto bars = fx::space::with(k, [](const fx::space::Cached& c) { return c.bars; });
  ASSERT_TRUE(bars.has_value());
  EXPECT_EQ(bars->size(), 1u);
  EXPECT_EQ(fx::space::with(k, [](const fx::space::Cached& c) { return c.signature; }), 12u);
}

TEST(SpaceCache, WithOnAMissingKeyCreatesNothing) {
  CACHE.clear();
  bool ran = false;
  EXPECT_FALSE(fx::space::with(42, [&](const fx::space::Cached&) { return ran = true; }).has_value());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(CACHE.empty());
}

TEST(SpaceCache, TheMapIsEmptiedPast96Entries) {
  CACHE.clear();
  ui::Recorder rec;
  for (uint64_t k = 0; k < 97; ++k) fx::space::cached(rec, 1.0f, k, 1, [] { return Built{}; });
  EXPECT_EQ(CACHE.size(), 97u);
  fx::space::cached(rec, 1.0f, 1000, 1, [] { return Built{}; });
  EXPECT_EQ(CACHE.size(), 1u);
  EXPECT_TRUE(CACHE.contains(1000));
  // A hit never empties it.
  for (uint64_t k = 0; k < 96; ++k) fx::space::cached(rec, 1.0f, k, 1, [] { return Built{}; });
  fx::space::cached(rec, 1.0f, 1000, 1, [] { return Built{}; });
  EXPECT_EQ(CACHE.size(), 97u);
}

TEST(SpaceCache, AnEmptyBuildStoresAnEmptyMeshAndPaintsNothing) {
  CACHE.clear();
  ui::Recorder rec;
  auto mesh = fx::space::cached(rec, 1.0f, 5, 1, [] { return Built{}; });
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->vertex_count(), 0u);
  EXPECT_TRUE(rec.shapes().empty());
  EXPECT_TRUE(CACHE.contains(5));
}

TEST(SpaceCache, ABigMeshComesInChunksThatEachIndexWith16Bits) {
  // 4000 anti-aliased discs: well over 65535 vertices.
  ui::Recorder rec;
  for (int i = 0; i < 4000; ++i) rec.circle_filled({float(i % 100) * 6, float(i / 100) * 6}, 10, palette::kRight);
  const Built b{rec.take(), {}, {}};
  const fx::space::Mesh m = fx::space::tessellate(b.shapes, 1.0f);
  ASSERT_GT(m.vertex_count(), 65535u);
  EXPECT_GT(m.chunks.size(), 2u);
  size_t triangles = 0;
  for (const auto& c : m.chunks) {
    EXPECT_LE(c.vertices.size(), fx::space::Mesh::kChunkVertices);
    EXPECT_EQ(c.indices.size() % 3, 0u);
    EXPECT_TRUE(std::all_of(c.indices.begin(), c.indices.end(), [&](uint32_t i) { return i < c.vertices.size(); }));
    triangles += c.indices.size() / 3;
  }
  // Every disc's fill and feather: the same triangles as one disc, 4000 times.
  const fx::space::Mesh one = fx::space::tessellate(std::span(b.shapes).first(1), 1.0f);
  EXPECT_EQ(triangles, 4000 * one.index_count() / 3);

  // Painted into a real draw list, every command indexes within its vertices.
  rig::Rig r({600, 400});
  // The editor's and the offscreen renderer's OpenGL 3 back end draws from vertex offsets.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  r.h.begin_frame({});
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int before = list->VtxBuffer.Size;
  ui::DrawListPainter painter(*list, &r.h.fonts());
  fx::space::paint(painter, m);
  EXPECT_EQ(size_t(list->VtxBuffer.Size - before), m.vertex_count());
  const ImDrawData& dd = r.h.end_frame();
  for (int l = 0; l < dd.CmdListsCount; ++l) {
    const ImDrawList* dl = dd.CmdLists[l];
    for (const ImDrawCmd& cmd : dl->CmdBuffer)
      for (unsigned i = 0; i < cmd.ElemCount; ++i)
        ASSERT_LT(cmd.VtxOffset + dl->IdxBuffer[int(cmd.IdxOffset + i)], unsigned(dl->VtxBuffer.Size));
  }
}

TEST(SpaceCache, TheFeatherIsOnePixelAtThePixelsPerPoint) {
  ui::Recorder rec;
  rec.line({10, 20}, {110, 20}, palette::kText, 1.0f);
  const std::vector<ui::Shape> shapes = rec.take();
  auto extent = [&](float ppp) {
    const fx::space::Mesh m = fx::space::tessellate(shapes, ppp);
    float lo = 1e9f, hi = -1e9f;
    for (const auto& c : m.chunks)
      for (const ui::MeshVertex& v : c.vertices) {
        lo = std::min(lo, v.pos.y);
        hi = std::max(hi, v.pos.y);
      }
    return hi - lo;
  };
  EXPECT_NEAR(extent(1.0f), 2.0f, 1e-3);  // a 1-point line with a 1-point feather either side
  EXPECT_NEAR(extent(2.0f), 1.5f, 1e-3);  // its core plus half-point feathers
}

TEST(SpaceCache, TheCachedMeshPaintsInAHeadlessFrame) {
  CACHE.clear();
  rig::Rig r({300, 200});
  int builds = 0;
  for (int f = 0; f < 3; ++f)
    r.frame({}, [&](const ui::Ui& u) {
      EXPECT_EQ(fx::space::pixels_per_point(), 1.0f);
      fx::space::cached(u.painter(), fx::space::pixels_per_point(), 7, 99, [&] {
        ++builds;
        ui::Recorder b;
        b.circle_filled({50, 50}, 20, palette::kVerbAccent);
        b.text({0, 0}, ui::Family::Ui, 12, palette::kText, "left out");
        return Built{b.take(), {}, {}};
      });
      ASSERT_EQ(r.rec.shapes().size(), 1u);
      const ui::Shape& s = r.rec.shapes()[0];
      EXPECT_EQ(s.kind, ui::Shape::Kind::Mesh);
      // The disc's own colour inside, faded to nothing on its feather.
      EXPECT_TRUE(std::count(s.colors.begin(), s.colors.end(), palette::kVerbAccent) > 0);
      EXPECT_TRUE(std::count(s.colors.begin(), s.colors.end(), ui::Color{}) > 0);
    });
  EXPECT_EQ(builds, 1);
}

TEST(SpaceCacheDeathTest, UsingTheCacheFromABuildIsABrokenInvariant) {
  CACHE.clear();
  ui::Recorder rec;
  auto nested = [&] {
    fx::space::cached(rec, 1.0f, 1, 1, [&] {
      fx::space::with(2, [](const fx::space::Cached&) { return 0; });
      return Built{};
    });
  };
  // Debug builds stop; release builds answer none from the nested use and carry on.
  EXPECT_DEBUG_DEATH(nested(), "used from inside a build");
#ifdef NDEBUG
  // Release builds: the nested use touches nothing, and the outer drawing is stored as usual.
  CACHE.clear();
  std::optional<int> inner = 5;
  size_t inner_painted = 1;
  fx::space::cached(rec, 1.0f, 1, 1, [&] {
    inner = fx::space::with(1, [](const fx::space::Cached&) { return 0; });
    ui::Recorder own;
    fx::space::cached(own, 1.0f, 2, 1, [] { return rects(1); });
    inner_painted = mesh_calls(own);
    return Built{};
  });
  EXPECT_FALSE(inner.has_value());
  EXPECT_EQ(inner_painted, 1u);  // still drawn, only not stored
  EXPECT_TRUE(CACHE.contains(1));
  EXPECT_FALSE(CACHE.contains(2));
#endif
}

}  // namespace
