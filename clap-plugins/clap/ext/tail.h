/*
 * Declares how a host asks for the length of a plug-in's tail and how the plug-in tells it that
 * the length has changed.
 */
#pragma once
#include "clap-plugins/clap/plugin.h"
#include "clap-plugins/clap/private-macros.h"

static const CLAP_CONSTEXPR char CLAP_EXT_TAIL[] = "clap.tail";

#ifdef __cplusplus
extern "C" {
#endif

/* A tail of INT32_MAX or more means infinite. */
typedef struct clap_plugin_tail {
  uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;

typedef struct clap_host_tail {
  void (*changed)(const clap_host_t* host);
} clap_host_tail_t;

#ifdef __cplusplus
}
#endif
