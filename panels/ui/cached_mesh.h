#pragma once
// Finished drawings kept between frames: recorded shapes tessellated once, the way a draw list
// would, into one triangle mesh that later frames paint as it is. The mesh comes in chunks of at
// most kChunkVertices vertices, so that each chunk indexes its vertices with 16 bits and goes
// into a draw list in one piece however large the drawing is.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "panels/ui/painter.h"
#include "panels/ui/recorder.h"

namespace ui {

struct CachedMesh {
  static constexpr size_t kChunkVertices = 30000;
  struct Chunk {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // three per triangle, below vertices.size()
  };
  std::vector<Chunk> chunks;
  size_t vertex_count() const;
  size_t index_count() const;
};

// How shapes are turned into triangles: the display's pixels per point (the anti-aliasing feather
// is one pixel wide), whether lines and fills are anti-aliased, the curve tolerance and the
// largest error of a circle's chords, in points.
struct Tessellation {
  float pixels_per_point = 1.0f;
  bool anti_aliased_lines = true;
  bool anti_aliased_fill = true;
  float curve_tolerance = 0.1f;
  float circle_max_error = 0.3f;
  // The options of the current Dear ImGui context: its framebuffer scale and its style's
  // tessellation settings (the defaults without a context).
  static Tessellation current();
};

// Tessellates the shapes, in order, into one mesh under an unbounded clip. Text and pictures
// need their textures and are not part of a mesh: they are left out.
CachedMesh tessellate(std::span<const Shape> shapes, const Tessellation& options);
// Paints the mesh through the painter, one mesh call per chunk.
void paint(Painter& p, const CachedMesh& mesh);

}  // namespace ui
