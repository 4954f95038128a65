#pragma once
// How many samples the plug-in layer had to clean since the instance was created: input samples
// (main and sidechain) that were not finite or lay beyond +-1000 (both made 0), and output
// samples that were not finite. A device fault that its output cleaning would otherwise hide
// shows here; the project's own host prints both counts after a render.
#include <cstdint>

#include "clap-plugins/clap/clap.h"

namespace plugin {

inline constexpr char kCleanedSamplesExt[] = "com.kestrune.cleaned-samples";
struct CleanedSamples {
  uint64_t (*input)(const clap_plugin_t* plugin);
  uint64_t (*output)(const clap_plugin_t* plugin);
};

}  // namespace plugin
