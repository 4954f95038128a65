#pragma once
// The editor's fonts: the proportional "ui" family (Inter, regular 400, medium 500 for the
// toolkit's 510 and semibold 600) and the monospace "num" family (JetBrains Mono), baked at
// several sizes into one Dear ImGui font atlas. A missing font file falls back to DejaVu, then to
// ImGui's built-in face: a missing font never stops an editor from opening.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  // The face a text style is set in: its run-time face when one is named and defined, else the
  // family's face by size and weight.
  ImFont* pick(const TextStyle& style) const;
  const std::vector<Face>& faces() const { return faces_; }
  float scale() const { return scale_; }

  // Fonts added at run time under a family name (a panel's display face). `add_family` adds the
  // font file's bytes at every size times this set's scale to the atlas, with the same
  // adjustments as the built-in families; the atlas must then be rebuilt (`rebuild`) outside a
  // frame before the faces can be drawn. Adding a family name twice keeps the first.
  struct NamedFace {
    std::string family;
    float size;
    ImFont* font;
  };
  void add_family(ImFontAtlas& atlas, std::string_view family, std::span<const uint8_t> bytes,
                  std::span<const float> sizes);
  // The face of that family nearest at or above `size`, or nullptr while the family is unknown.
  ImFont* pick_family(std::string_view family, float size) const;
  bool has_family(std::string_view family) const;
  static void rebuild(ImFontAtlas& atlas);

 private:
  std::vector<Face> faces_;
  std::vector<NamedFace> named_;
  float scale_ = 1.0f;
};

// Where a run-time serif face comes from on this system: the first readable file of `paths`,
// else DejaVu Serif (kSerifFallback). None when neither can be read.
inline constexpr const char* kSerifFallback = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
struct FontFile {
  std::string path;
  std::vector<uint8_t> bytes;
};
std::optional<FontFile> read_serif_face(std::span<const std::string> paths);

// What a panel (or its loader thread) hands a font to: the toolkit's shared atlas takes it and
// applies it before a later frame, from which on the family is defined. Safe from any thread.
class FontAdder {
 public:
  virtual ~FontAdder() = default;
  virtual void add_family(std::string family, std::vector<uint8_t> bytes) = 0;
};

}  // namespace ui
