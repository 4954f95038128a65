/*
 * Declares the host's side of the interface: identity strings, extension lookup by id and three
 * requests.
 */
#pragma once
#include "clap-plugins/clap/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_host {
  clap_version_t clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
  void (*request_restart)(const struct clap_host* host);
  void (*request_process)(const struct clap_host* host);
  /* Asks for a later call of the plug-in's on_main_thread. */
  void (*request_callback)(const struct clap_host* host);
} clap_host_t;

#ifdef __cplusplus
}
#endif
