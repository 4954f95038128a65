#pragma once
// Offscreen rendering of a finished ImGui frame: an EGL context on Mesa's surfaceless platform
// (software rendering, no window, no GPU needed), a framebuffer object, Dear ImGui's OpenGL 3
// renderer, and the pixels read back as 8-bit RGBA. Tests and the demo write them to PNG files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panels/ui/texture.h"

struct ImDrawData;
struct ImGuiContext;

namespace ui {

class GlTextures;

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows from the top, straight alpha
};

class Offscreen {
 public:
  // Makes the EGL context and the framebuffer; `error` says why when it could not. One instance
  // renders the draw data of one ImGui context (its font atlas texture is uploaded here, once):
  // create it before building the frames it renders.
  static std::unique_ptr<Offscreen> create(ImGuiContext* ctx, int width, int height, std::string& error);
  ~Offscreen();

  // Renders the draw data over a cleared background and reads the pixels back.
  Pixels render(const ImDrawData& data, uint32_t clear_rgb = 0x000000);
  // Uploads pictures into this renderer's OpenGL context; a texture outlives the renderer
  // harmlessly (it is then dropped with the context).
  TextureMaker& textures();
  // Uploads the context's font atlas again (after a font was added at run time and the atlas
  // rebuilt) and answers its new texture id.
  void* reload_fonts();

 private:
  Offscreen() = default;
  struct Gl;
  std::unique_ptr<Gl> gl_;
  std::unique_ptr<GlTextures> textures_;
  ImGuiContext* ctx_ = nullptr;
  int width_ = 0, height_ = 0;
};

// Writes RGBA pixels as a PNG file; false when the file could not be written.
bool write_png(const std::string& path, const Pixels& px);

}  // namespace ui
