#pragma once
// Headless frames for tests and offscreen rendering: a Dear ImGui context of its own with the
// fonts built in memory, scripted input, and the frame's draw data to inspect after Render. No
// GPU is touched; a renderer may draw the draw data afterwards (the offscreen PNG does).
#include <memory>
#include <optional>

#include "panels/ui/context.h"
#include "panels/ui/fonts.h"
#include "panels/ui/memory.h"
#include "panels/ui/scroll.h"

struct ImGuiContext;
struct ImDrawData;
struct ImFontAtlas;

namespace ui {

class DrawListPainter;

// The input of one scripted frame.
struct FrameInput {
  double dt = 1.0 / 60.0;
  std::optional<Vec2> pointer;  // none: outside the window
  bool primary = false;
  bool secondary = false;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  Vec2 wheel;
};

class Headless {
 public:
  explicit Headless(Vec2 size, float scale = 1.0f);
  ~Headless();
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  // Starts a frame: feeds the input to ImGui, begins a window covering the whole display and
  // answers the panel's drawing context for this frame.
  Ui begin_frame(const FrameInput& in);
  // Ends the frame (ImGui::Render) and answers its draw data.
  const ImDrawData& end_frame();

  Memory& memory() { return memory_; }
  const FontSet& fonts() const { return fonts_; }
  ImGuiContext* context() const { return ctx_; }
  ImFontAtlas& atlas() { return *atlas_; }
  Vec2 size() const { return size_; }
  bool repaint_requested() const { return repaint_; }
  // The texture maker handed to every frame's drawing context (none by default).
  void set_textures(TextureMaker* textures) { textures_ = textures; }

 private:
  Vec2 size_;
  std::unique_ptr<ImFontAtlas> atlas_;
  ImGuiContext* ctx_ = nullptr;
  FontSet fonts_;
  Memory memory_;
  Input input_;
  ScrollSmoother scroll_;
  bool repaint_ = false;
  TextureMaker* textures_ = nullptr;
  std::unique_ptr<DrawListPainter> painter_;
};

// The frame input as the widgets see it, read from the current ImGui context.
Input input_from_imgui();

}  // namespace ui
