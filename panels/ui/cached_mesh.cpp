// Tessellation of recorded shapes through a private Dear ImGui draw list, and its chunked mesh.
#include "panels/ui/cached_mesh.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "panels/ui/draw_list_painter.h"

namespace ui {

size_t CachedMesh::vertex_count() const {
  size_t n = 0;
  for (const Chunk& c : chunks) n += c.vertices.size();
  return n;
}

size_t CachedMesh::index_count() const {
  size_t n = 0;
  for (const Chunk& c : chunks) n += c.indices.size();
  return n;
}

namespace {

Color premultiplied(ImU32 c) {
  return Color::from_straight(uint8_t(c >> IM_COL32_R_SHIFT), uint8_t(c >> IM_COL32_G_SHIFT),
                              uint8_t(c >> IM_COL32_B_SHIFT), uint8_t(c >> IM_COL32_A_SHIFT));
}

}  // namespace

CachedMesh tessellate(std::span<const Shape> shapes, const Tessellation& options) {
  const float ppp =
      options.pixels_per_point > 0.0f && std::isfinite(options.pixels_per_point) ? options.pixels_per_point : 1.0f;
  // The draw list and the work lists are kept per thread and reused: a layer's build then
  // touches no freshly mapped memory.
  struct Work {
    ImDrawListSharedData data;
    ImDrawList list{&data};
    std::vector<int32_t> local;
    std::vector<uint32_t> touched;
  };
  thread_local Work w;
  ImDrawListSharedData& data = w.data;
  data.CurveTessellationTol = options.curve_tolerance > 0.0f ? options.curve_tolerance : 0.1f;
  data.SetCircleTessellationMaxError((options.circle_max_error > 0.0f ? options.circle_max_error : 0.3f) / ppp);
  data.ClipRectFullscreen = ImVec4(-1e7f, -1e7f, 1e7f, 1e7f);
  data.InitialFlags = (options.anti_aliased_lines ? ImDrawListFlags_AntiAliasedLines : 0) |
                      (options.anti_aliased_fill ? ImDrawListFlags_AntiAliasedFill : 0) | ImDrawListFlags_AllowVtxOffset;
  ImDrawList& list = w.list;
  list._ResetForNewFrame();
  list._FringeScale = 1.0f / ppp;  // the feather is one pixel wide, in points
  list.PushClipRectFullScreen();
  {
    DrawListPainter painter(list, nullptr);
    replay(painter, shapes);  // text and pictures need their textures: not part of a mesh
  }

  // The draw list's commands index from their vertex offsets; the mesh is cut into chunks of at
  // most kChunkVertices vertices, each triangle whole in one chunk.
  CachedMesh mesh;
  const size_t total = size_t(list.VtxBuffer.Size);
  std::vector<int32_t>& local = w.local;
  std::vector<uint32_t>& touched = w.touched;
  local.assign(total, -1);
  touched.clear();
  CachedMesh::Chunk chunk;
  auto reserve = [&] {
    chunk.vertices.reserve(std::min(total, CachedMesh::kChunkVertices));
    chunk.indices.reserve(std::min(size_t(list.IdxBuffer.Size), 3 * CachedMesh::kChunkVertices));
  };
  reserve();
  auto flush = [&](bool more) {
    if (!chunk.indices.empty()) mesh.chunks.push_back(std::move(chunk));
    chunk = {};
    if (more) reserve();
    for (uint32_t g : touched) local[g] = -1;
    touched.clear();
  };
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (cmd.UserCallback || cmd.ElemCount == 0) continue;
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      uint32_t g[3];
      size_t fresh = 0;
      for (int k = 0; k < 3; ++k) {
        g[k] = cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i + unsigned(k))];
        if (local[g[k]] < 0) ++fresh;
      }
      if (chunk.vertices.size() + fresh > CachedMesh::kChunkVertices) flush(true);
      for (uint32_t gv : g) {
        if (local[gv] < 0) {
          local[gv] = int32_t(chunk.vertices.size());
          touched.push_back(gv);
          const ImDrawVert& v = list.VtxBuffer[int(gv)];
          chunk.vertices.push_back({{v.pos.x, v.pos.y}, premultiplied(v.col)});
        }
        chunk.indices.push_back(uint32_t(local[gv]));
      }
    }
  }
  flush(false);
  return mesh;
}

void paint(Painter& p, const CachedMesh& mesh) {
  for (const CachedMesh::Chunk& c : mesh.chunks) p.mesh(c.vertices, c.indices);
}

Tessellation Tessellation::current() {
  Tessellation t;
  if (!ImGui::GetCurrentContext()) return t;
  const float s = ImGui::GetIO().DisplayFramebufferScale.x;
  t.pixels_per_point = s > 0.0f ? s : 1.0f;
  const ImGuiStyle& style = ImGui::GetStyle();
  t.anti_aliased_lines = style.AntiAliasedLines;
  t.anti_aliased_fill = style.AntiAliasedFill;
  t.curve_tolerance = style.CurveTessellationTol;
  t.circle_max_error = style.CircleTessellationMaxError;
  return t;
}

}  // namespace ui
