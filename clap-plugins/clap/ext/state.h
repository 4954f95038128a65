/*
 * Declares how state moves: the host hands the plug-in a stream to write to or read from, and the
 * plug-in reports unsaved changes through mark_dirty.
 */
#pragma once
#include "clap-plugins/clap/ext/stream.h"
#include "clap-plugins/clap/plugin.h"
#include "clap-plugins/clap/private-macros.h"

static const CLAP_CONSTEXPR char CLAP_EXT_STATE[] = "clap.state";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_state {
  bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
  bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
  void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

#ifdef __cplusplus
}
#endif
