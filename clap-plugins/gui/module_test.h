#pragma once
// A second extension for the project's own host only (kst-host command and render --meters):
// panel commands run as the editor's panel host runs them, whether work they started is still
// going, and the live build's meter words and trace rings, read between blocks on the main
// thread without an editor.
#include <cstdint>

#include "clap-plugins/clap/clap.h"

namespace gui {

inline constexpr char kModuleTestExt[] = "com.kestrune.module-test";

struct ModuleTest {
  // Runs the panel command `name` with the JSON arguments through the panel host of the open
  // editor, or of one made for the call when none is open, and calls `reply` once with the
  // answer as JSON text (null when the command answers nothing) and the error text (null on
  // success). False when the arguments are not JSON.
  bool (*command)(const clap_plugin_t* plugin, const char* name, const char* args_json, void* ctx,
                  void (*reply)(void* ctx, const char* answer_json, const char* error));
  // Whether work a panel started still runs (panel requests, a file dialog, the module's
  // background work such as a pack install or a kit load).
  bool (*busy)(const clap_plugin_t* plugin);
  // The live tap's meter words, at most `capacity`; answers how many were written (0 without a
  // tap).
  uint32_t (*meter_words)(const clap_plugin_t* plugin, float* out, uint32_t capacity);
  // The number of trace rings of the live tap.
  uint32_t (*trace_count)(const clap_plugin_t* plugin);
  // The values ring k took since *cursor (the newest `capacity` of them when more), oldest
  // first; sets *cursor to the ring's written count and answers how many were written. A cursor
  // past the written count (the tap of a new build) starts over.
  uint32_t (*trace_read)(const clap_plugin_t* plugin, uint32_t k, uint64_t* cursor, float* out, uint32_t capacity);
};

// The extension's table.
const ModuleTest* module_test();

}  // namespace gui
