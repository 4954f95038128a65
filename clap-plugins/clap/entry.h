#pragma once
#include "clap-plugins/clap/private-macros.h"
#include "clap-plugins/clap/version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The one symbol a CLAP module exports, named `clap_entry`. */
typedef struct clap_plugin_entry {
  clap_version_t clap_version;
  bool (*init)(const char* plugin_path);
  void (*deinit)(void);
  const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

#ifdef __cplusplus
}
#endif
