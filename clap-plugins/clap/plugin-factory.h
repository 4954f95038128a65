/*
 * Declares the table a host uses to list plug-ins by index and create one by id.
 */
#pragma once
#include "clap-plugins/clap/plugin.h"
#include "clap-plugins/clap/private-macros.h"

static const CLAP_CONSTEXPR char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_factory {
  uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
  const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                           uint32_t index);
  /* Takes the id from a descriptor, not an index; the new instance needs its init call before
     other use. */
  const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory, const clap_host_t* host,
                                        const char* plugin_id);
} clap_plugin_factory_t;

#ifdef __cplusplus
}
#endif
