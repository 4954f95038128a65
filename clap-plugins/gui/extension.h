#pragma once
// The CLAP GUI extension of an instance (the "x11" API, never floating), with the timer-support
// and posix-fd-support callbacks that drive the editor's frames and read its X connection, and
// a small extension through which the project's own host finds widgets in tests.
#include "clap-plugins/clap/clap.h"

namespace gui {

namespace editor {
class PlugHost;
}

// The panel host of the instance's open editor, or null.
editor::PlugHost* panel_host(const clap_plugin_t* plugin);

// The extension's table for `id`, or null: CLAP_EXT_GUI (only for rows with a panel),
// CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT and kEditorTestExt.
const void* extension(const clap_plugin_t* plugin, const char* id);

// For the project's own host only: the rectangle (x, y, w, h in points) that the last frame
// gave the widget with a test id (the id a widget exposes itself under; a knob or slider bound
// to a parameter exposes the parameter's name), the number of frames drawn, and the pending drop
// (its paths joined by newlines, cut to the buffer; false when nothing waits).
inline constexpr char kEditorTestExt[] = "com.kestrune.editor-test";
struct EditorTest {
  bool (*widget_rect)(const clap_plugin_t* plugin, const char* param, double out[4]);
  uint64_t (*frames)(const clap_plugin_t* plugin);
  bool (*pending_drop)(const clap_plugin_t* plugin, char* out, uint32_t capacity);
  // Renders `frames` frames of the created editor offscreen (surfaceless EGL) and writes the last
  // one to a PNG file; works without any window.
  bool (*render_png)(const clap_plugin_t* plugin, const char* path, uint32_t frames);
  // From now on each frame of the open editor comes `step` seconds after the one before it,
  // whatever the wall clock says, so that timed gestures (a double click) do not depend on how
  // loaded the machine is; 0 goes back to the wall clock. Frames are still paced by the timer.
  void (*fixed_clock)(const clap_plugin_t* plugin, double step);
  // Whether the editor keeps the boxes of the texts each frame draws (off until asked).
  void (*record_texts)(const clap_plugin_t* plugin, bool on);
  // The last frame's layout as JSON: {"controls": {NAME: [x, y, w, h]}, "texts": [{"text",
  // "box": [x, y, w, h], "clip": [x, y, w, h] or null}]}, in points, cut to the buffer; answers
  // the length the whole text needs (0 without an editor).
  uint32_t (*layout_json)(const clap_plugin_t* plugin, char* out, uint32_t capacity);
};

}  // namespace gui
