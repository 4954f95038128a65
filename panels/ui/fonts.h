#pragma once
// The editor's fonts: the proportional "ui" family (Inter, regular 400, medium 500 for the
// toolkit's 510 and semibold 600) and the monospace "num" family (JetBrains Mono), baked at
// several sizes into one Dear ImGui font atlas. A missing font file falls back to DejaVu, then to
// ImGui's built-in face: a missing font never stops an editor from opening.
#include <span>
#include <vector>

#include "panels/ui/painter.h"

struct ImFont;
struct ImFontAtlas;

namespace ui {

class FontSet {
 public:
  struct Face {
    Family family;
    int weight;
    float size;  // baked pixel size
    ImFont* font;
  };

  // Adds both families at every size in `sizes` (points) times `scale` and builds the atlas in
  // memory (RGBA, FreeType rasteriser). Needs no GPU.
  static FontSet build(ImFontAtlas& atlas, std::span<const float> sizes, float scale = 1.0f);
  static std::span<const float> default_sizes();

  // The baked face of the family and weight whose size is nearest at or above `size`
  // (the largest when none is), or nullptr when nothing was baked.
  ImFont* pick(Family family, float size, int weight = 400) const;
  const std::vector<Face>& faces() const { return faces_; }
  float scale() const { return scale_; }

 private:
  std::vector<Face> faces_;
  float scale_ = 1.0f;
};

}  // namespace ui
