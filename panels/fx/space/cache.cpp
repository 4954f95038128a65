// Tessellation of a view's shapes through a private Dear ImGui draw list, and its chunked mesh.
#include "panels/fx/space/cache.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "panels/ui/draw_list_painter.h"

namespace fx::space {

size_t Mesh::vertex_count() const {
  size_t n = 0;
  for (const Chunk& c : chunks) n += c.vertices.size();
  return n;
}

size_t Mesh::index_count() const {
  size_t n = 0;
  for (const Chunk& c : chunks) n += c.indices.size();
  return n;
}

namespace {

ui::Color premultiplied(ImU32 c) {
  return ui::Color::from_straight(uint8_t(c >> IM_COL32_R_SHIFT), uint8_t(c >> IM_COL32_G_SHIFT),
                                  uint8_t(c >> IM_COL32_B_SHIFT), uint8_t(c >> IM_COL32_A_SHIFT));
}

}  // namespace

Mesh tessellate(std::span<const ui::Shape> shapes, float pixels_per_point) {
  const float ppp = pixels_per_point > 0.0f && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0f;
  ImDrawListSharedData data;
  data.CurveTessellationTol = 0.1f;
  data.SetCircleTessellationMaxError(0.3f / ppp);
  data.ClipRectFullscreen = ImVec4(-1e7f, -1e7f, 1e7f, 1e7f);
  data.InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
  ImDrawList list(&data);
  list._ResetForNewFrame();
  list._FringeScale = 1.0f / ppp;  // the feather is one pixel wide, in points
  list.PushClipRectFullScreen();
  {
    ui::DrawListPainter painter(list, nullptr);
    ui::replay(painter, shapes);  // text and pictures need their textures: not part of a mesh
  }

  // The draw list's commands index from their vertex offsets; the mesh is cut into chunks of at
  // most kChunkVertices vertices, each triangle whole in one chunk.
  Mesh mesh;
  const size_t total = size_t(list.VtxBuffer.Size);
  std::vector<int32_t> local(total, -1);
  std::vector<uint32_t> touched;
  Mesh::Chunk chunk;
  auto flush = [&] {
    if (!chunk.indices.empty()) mesh.chunks.push_back(std::move(chunk));
    chunk = {};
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
      if (chunk.vertices.size() + fresh > Mesh::kChunkVertices) flush();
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
  flush();
  return mesh;
}

void paint(ui::Painter& p, const Mesh& mesh) {
  for (const Mesh::Chunk& c : mesh.chunks) p.mesh(c.vertices, c.indices);
}

float pixels_per_point() {
  if (!ImGui::GetCurrentContext()) return 1.0f;
  const float s = ImGui::GetIO().DisplayFramebufferScale.x;
  return s > 0.0f ? s : 1.0f;
}

}  // namespace fx::space
