// The wavetable synth panel's cached layers: hits answer the stored mesh without drawing, new
// keys and a new display scale rebuild, the map empties itself past 160 entries, keys hash the
// bytes their feeds name, and a layer of any size paints through 16-bit draw-list indices.
#include "panels/ondril/style_layers.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "panels/ui/draw_list_painter.h"
#include "panels/ui/recorder.h"
#include "tests/panels/rig.h"

namespace {

namespace st = ondril::style;
using st::Key;

// Reference hashes: CPython 3.11's bytes hash with PYTHONHASHSEED=0 is SipHash-1-3 with a zero
// key (values printed by `hash(b"...") & (2**64 - 1)`).
TEST(OndrilLayers, KeyFeedsHashTheBytesTheyName) {
  struct Case {
    const char* feeds;
    uint64_t key;
    uint64_t want;
  };
  const Case cases[] = {
      {"start", Key::start("swell").done(), 0xeabfa68e2b134fd9ULL},                 // b"swell\xff"
      {"s", Key::start("swell").s("osc").done(), 0x4fb5be618b0e9d98ULL},            // + b"osc\xff"
      {"u", Key::start("swell").u(0x0102030405060708ULL).done(), 0x001145a56a6827b2ULL},  // + 8 bytes LE
      {"f", Key::start("swell").f(0.3f).done(), 0xb6e992ef0d73ab8cULL},             // + the float's 4 bytes
      {"col", Key::start("swell").col({10, 40, 35, 45}).done(), 0xd98f01b3675b18b5ULL},  // + 4 as 8 bytes, r g b a
      // Rounded halves away from zero: 10, -3, 201, and -0.4 to -0 (its own bit pattern).
      {"rect", Key::start("swell").rect({{10.4f, -2.5f}, {200.6f, -0.4f}}).done(), 0x014952518c91a7c4ULL},
      {"slot", st::slot("swell", 2), 0x79f45ad4ca7049ebULL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key, c.want) << c.feeds;

  // A key is a value: extending a copy leaves the original as it was.
  const Key base = Key::start("lfo");
  const uint64_t before = base.done();
  (void)base.u(7);
  EXPECT_EQ(base.done(), before);

  // Sub-pixel moves keep the key, a move across a half changes it.
  auto at = [](float x) { return Key::start("r").rect({{x, 0}, {x + 50, 20}}).done(); };
  EXPECT_EQ(at(10.4f), at(10.2f));
  EXPECT_NE(at(10.4f), at(10.6f));

  EXPECT_NE(st::slot("swell", 0), st::slot("swell", 1));
  EXPECT_NE(st::slot("swell", 0), st::slot("lfo", 0));
  EXPECT_EQ(st::slot("env", 10), st::slot("env", 10));
}

// A drawing of a line and a filled rectangle, counting its calls.
struct Picture {
  int calls = 0;
  void operator()(st::Shapes& s) {
    ++calls;
    ui::Recorder rec;
    rec.line({0, 0}, {40, 10}, st::ACCENT, 1.5f);
    rec.rect_filled({{0, 20}, {30, 30}}, 2, st::FILL);
    for (ui::Shape& x : rec.take()) s.push_back(std::move(x));
  }
};

ui::Tessellation at_scale(float ppp) {
  ui::Tessellation t;
  t.pixels_per_point = ppp;
  return t;
}

TEST(OndrilLayers, HitsReuseKeysAndScalesRebuild) {
  st::Layers layers;
  Picture pic;
  auto draw = [&](st::Shapes& s) { pic(s); };
  const uint64_t id = st::slot("swell", 0);
  const st::Layer first = layers.get(at_scale(1), id, 11, draw);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(layers.built, 1u);
  EXPECT_TRUE(layers.scratch.empty());

  const st::Layer again = layers.get(at_scale(1), id, 11, draw);
  EXPECT_EQ(pic.calls, 1);
  EXPECT_EQ(layers.reused, 1u);
  EXPECT_EQ(layers.built, 1u);
  EXPECT_EQ(again.mesh.get(), first.mesh.get());  // shared, not copied
  EXPECT_EQ(first.mesh.use_count(), 3);

  const st::Layer other = layers.get(at_scale(1), id, 12, draw);
  EXPECT_EQ(pic.calls, 2);
  EXPECT_EQ(layers.built, 2u);
  EXPECT_EQ(layers.map.size(), 1u);
  EXPECT_NE(other.mesh.get(), first.mesh.get());
  EXPECT_EQ(first.mesh.use_count(), 2);  // the replaced entry let go of it

  // The same inputs at twice the scale: built again, with a feather half as wide.
  const st::Layer sharp = layers.get(at_scale(2), id, 12, draw);
  EXPECT_EQ(pic.calls, 3);
  EXPECT_EQ(layers.map.size(), 1u);
  auto height = [](const ui::CachedMesh& m) {
    float lo = 1e9f, hi = -1e9f;
    for (const auto& c : m.chunks)
      for (const ui::MeshVertex& v : c.vertices)
        if (v.pos.y < 15) lo = std::min(lo, v.pos.y), hi = std::max(hi, v.pos.y);
    return hi - lo;
  };
  EXPECT_LT(height(*sharp.mesh), height(*other.mesh));
  layers.get(at_scale(2), id, 12, draw);
  EXPECT_EQ(pic.calls, 3);

  // A different name or index is a separate entry.
  layers.get(at_scale(2), st::slot("swell", 1), 12, draw);
  layers.get(at_scale(2), st::slot("lfo", 0), 12, draw);
  EXPECT_EQ(layers.map.size(), 3u);

  // A picture that draws nothing caches the empty layer.
  int empty_calls = 0;
  auto nothing = [&](st::Shapes&) { ++empty_calls; };
  EXPECT_TRUE(layers.get(at_scale(1), st::slot("env", 10), 5, nothing).empty());
  EXPECT_TRUE(layers.get(at_scale(1), st::slot("env", 10), 5, nothing).empty());
  EXPECT_EQ(empty_calls, 1);
  // Text draws no triangles: a layer of text alone is empty too.
  auto text = [](st::Shapes& s) {
    ui::Recorder rec;
    rec.text({0, 0}, ui::Family::Ui, 11, st::TEXT, "FILTER");
    s = rec.take();
  };
  EXPECT_TRUE(layers.get(at_scale(1), st::slot("fcurve", 0), 1, text).empty());
}

TEST(OndrilLayers, TheMapEmptiesWholeWhenABuildFinds161Entries) {
  st::Layers layers;
  Picture pic;
  auto draw = [&](st::Shapes& s) { pic(s); };
  for (uint64_t i = 0; i < 161; ++i) layers.get(at_scale(1), st::slot("swell", i), 1, draw);
  EXPECT_EQ(layers.map.size(), 161u);
  // A hit does not trim.
  layers.get(at_scale(1), st::slot("swell", 3), 1, draw);
  EXPECT_EQ(layers.map.size(), 161u);
  layers.get(at_scale(1), st::slot("lfo", 0), 1, draw);
  EXPECT_EQ(layers.map.size(), 1u);
  EXPECT_TRUE(layers.map.contains(st::slot("lfo", 0)));
  layers.get(at_scale(1), st::slot("swell", 3), 1, draw);
  EXPECT_EQ(layers.built, 163u);
}

TEST(OndrilLayers, ALayerOf200000VerticesPaintsIn16BitChunks) {
  st::Layers layers;
  // 8000 anti-aliased discs of about 26 vertices each.
  auto discs = [](st::Shapes& s) {
    ui::Recorder rec;
    for (int i = 0; i < 8000; ++i) rec.circle_filled({float(i % 100) * 6, float(i / 100) * 6}, 3, st::ACCENT);
    s = rec.take();
  };
  const st::Layer l = layers.get(at_scale(1), st::slot("pickview", 0), 9, discs);
  ASSERT_FALSE(l.empty());
  ASSERT_GE(l.mesh->vertex_count(), 200000u);
  for (const auto& c : l.mesh->chunks) {
    EXPECT_LT(c.vertices.size(), 65536u);
    EXPECT_TRUE(std::all_of(c.indices.begin(), c.indices.end(), [&](uint32_t i) { return i < c.vertices.size(); }));
  }

  rig::Rig r({600, 500});
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  r.h.begin_frame({});
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int before = list->VtxBuffer.Size;
  ui::DrawListPainter painter(*list, &r.h.fonts());
  l.paint(painter);
  EXPECT_EQ(size_t(list->VtxBuffer.Size - before), l.mesh->vertex_count());
  const ImDrawData& dd = r.h.end_frame();
  for (int k = 0; k < dd.CmdListsCount; ++k) {
    const ImDrawList* dl = dd.CmdLists[k];
    for (const ImDrawCmd& cmd : dl->CmdBuffer)
      for (unsigned i = 0; i < cmd.ElemCount; ++i)
        ASSERT_LT(cmd.VtxOffset + dl->IdxBuffer[int(cmd.IdxOffset + i)], unsigned(dl->VtxBuffer.Size));
  }
}

TEST(OndrilLayers, SwellsLayerMatchesTheirShapes) {
  // The swells drawn into a layer: the same triangles as tessellating their shapes directly.
  dsp::ondril::tables::Display d;
  d.frames = 30;
  for (uint32_t f = 0; f < d.frames; ++f)
    for (uint32_t i = 0; i < 256; ++i) d.points.push_back(std::sin(float(i) * 0.0245f * float(1 + f % 3)));
  const ui::Rect r{{10, 10}, {410, 210}};
  st::Layers layers;
  const st::Layer l = layers.get(at_scale(1), st::slot("swell", 0), Key::start("swell").rect(r).u(4).done(),
                                 [&](st::Shapes& s) { st::swells(s, r, d, 4, st::ACCENT, true); });
  st::Shapes shapes;
  st::swells(shapes, r, d, 4, st::ACCENT, true);
  EXPECT_EQ(l.mesh->index_count(), ui::tessellate(shapes, at_scale(1)).index_count());
}

}  // namespace
