#pragma once
// The plug-in editor without its window: the panel host, the panel chosen by the device id, the
// Dear ImGui context (sharing the process's one font atlas), and the frame that builds the draw
// lists from one frame's input. The X11 view (x11_view.h) feeds it input and renders what it
// builds; tests and the offscreen renderer drive it directly.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clap-plugins/gui/layout_tap.h"
#include "clap-plugins/gui/panels.h"
#include "clap-plugins/gui/plug_host.h"
#include "clap-plugins/gui/sizes.h"
#include "clap-plugins/plugin/editor.h"
#include "panels/ui/cursor.h"
#include "panels/ui/focus.h"
#include "panels/ui/fonts.h"
#include "panels/ui/memory.h"
#include "panels/ui/scroll.h"

struct ImGuiContext;
struct ImDrawData;
struct ImFontAtlas;

namespace gui::editor {

// Keys the panels read (Ctrl stands in for Command).
enum class Key : uint8_t {
  Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End, Delete, Backspace, Enter, Escape, Space, Count
};

// The input of one frame as the view collected it.
struct ViewInput {
  std::optional<ui::Vec2> pointer;  // points, y down; none once the pointer left the view
  bool primary = false, secondary = false;
  bool shift = false, alt = false, ctrl = false;
  ui::Vec2 wheel;  // notches this frame (x: horizontal)
  std::array<bool, size_t(Key::Count)> keys{};
  std::u32string text;         // typed characters
  bool hovering_files = false;  // files are being dragged over the view
};

// The process's font atlas with the two families baked at 1x and 2x; made on first use. Panels
// add families at run time through it (any thread); the editors apply them on the main thread
// between frames, rebuilding the atlas, and each renderer uploads the atlas again when its
// generation rose.
struct SharedFonts final : ui::FontAdder {
  std::unique_ptr<ImFontAtlas> atlas;
  ui::FontSet one, two;
  const ui::FontSet& at(float scale) const { return scale > 1.5f ? two : one; }

  void add_family(std::string family, std::vector<uint8_t> bytes) override;
  // Main thread, outside a frame: applies the queued families; answers the atlas generation.
  uint64_t apply_pending();

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> queued_;
  uint64_t generation_ = 0;
};
std::shared_ptr<SharedFonts> shared_fonts();

struct EditorConfig {
  std::shared_ptr<rt::Shared> shared;
  std::string plugin_id;   // the CLAP id, for the remembered size
  std::string device_id;
  std::string display_name;
  InstanceLink link;
};

class Editor final : public plugin::Editor {
 public:
  explicit Editor(EditorConfig cfg);
  ~Editor() override;

  PlugHost& host() { return *host_; }
  const SizeRange& range() const { return range_; }
  ui::Vec2 size() const { return size_; }
  // Clamps and takes a new size (the view resizes its drawable on the next frame).
  ui::Vec2 set_size(ui::Vec2 s);
  // A size request to the host (through its GUI extension, fetched at create): the size is
  // clamped by the row's range and sent in pixels; when the host takes it the editor takes the
  // clamped size too (the host need not call set_size afterwards). Answers whether it was taken.
  bool request_size(ui::Vec2 s);
  // Pixels per point, as the host sets it through the GUI extension (1 unless it does).
  float scale() const { return scale_; }
  void set_scale(float s) { scale_ = s; }

  // One frame at monotonic time `now` (seconds): host bookkeeping, the panel, the footer, the
  // gesture sweep. Answers the frame's draw data, valid until the next frame.
  const ImDrawData& frame(double now, const ViewInput& in, float scale = 1.0f);
  ImGuiContext* context() const { return ctx_; }
  // Applies fonts panels added since the last frame (the frame does it too); answers the shared
  // atlas generation, so a renderer knows when to upload the atlas texture again.
  uint64_t apply_fonts() { return fonts_->apply_pending(); }
  // The font atlas texture of the renderer that draws this editor. The atlas is shared by every
  // editor in the process while each renderer uploads its own copy, so the editor points the
  // atlas at its renderer's copy before it builds a frame.
  void set_font_texture(void* texture) { font_texture_ = texture; }
  // The renderer's texture maker, through which panels upload their pictures (none: no pictures).
  void set_textures(ui::TextureMaker* textures) { textures_ = textures; }
  ui::Cursor cursor() const { return cursor_; }
  uint64_t frames() const { return frames_; }
  // While on, each frame keeps the box of every text its panel and footer drew (for the
  // project's own host: where the frame put its texts, beside the controls' rectangles).
  void record_texts(bool on) {
    record_texts_ = on;
    texts_.clear();
  }
  const std::vector<TextBox>& texts() const { return texts_; }
  // Whether the last frame's panel took the keyboard (a text field or a focused widget has it);
  // keys it does not take are passed on to the host, so host shortcuts keep working.
  bool wants_keys() const { return wants_keys_; }
  // Whether a Tab press is the editor's: it moves the keyboard focus while the panel draws
  // anything that can take it, and belongs to the host otherwise.
  bool takes_tab() const { return wants_keys_ || focus_.any(); }

  // Ends open gestures, flushes note-offs, forces the edit pump, stops workers. Idempotent;
  // the destructor calls it.
  void close();

 private:
  void footer(const ui::Ui& ui, ui::Rect strip);

  EditorConfig cfg_;
  std::unique_ptr<PlugHost> host_;
  std::unique_ptr<Panel> panel_;
  std::shared_ptr<SharedFonts> fonts_;
  ImGuiContext* ctx_ = nullptr;
  ui::Memory memory_;
  ui::ScrollSmoother scroll_;
  ui::FocusChain focus_;
  std::array<bool, size_t(Key::Count)> keys_down_{};  // the last frame's keys, for presses
  SizeRange range_;
  ui::Vec2 size_;
  std::optional<double> start_, last_;
  ui::Cursor cursor_ = ui::Cursor::Default;
  uint64_t frames_ = 0;
  bool closed_ = false;
  bool wants_keys_ = false;
  bool record_texts_ = false;
  std::vector<TextBox> texts_;
  float scale_ = 1.0f;
  void* font_texture_ = nullptr;
  ui::TextureMaker* textures_ = nullptr;
};

}  // namespace gui::editor
