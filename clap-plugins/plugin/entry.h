#pragma once
/* The C functions a bundle's entry unit calls: register the carried community plug-in, select
 * one row, then init and get-factory; deinit, before the host unloads the module, stops the
 * module's background work and waits until every thread of it has ended. All are safe to call
 * repeatedly and from any thread. A module exports them beside clap_entry (and nothing else of
 * the project); it binds its own calls to them inside itself, so two modules of the studio in
 * one host never call each other's functions. */
#include <stdbool.h>

#include "clap-plugins/community/kst_api.h"

/* Seen from outside the module (everything else of the project is hidden by default). */
#define KESTRUNE_CLAP_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

KESTRUNE_CLAP_EXPORT bool kestrune_clap_register_community(const KstApi* api, const char* slug, const char* code);
KESTRUNE_CLAP_EXPORT bool kestrune_clap_select(const char* clap_id);
KESTRUNE_CLAP_EXPORT bool kestrune_clap_init(const char* plugin_path);
KESTRUNE_CLAP_EXPORT const void* kestrune_clap_get_factory(const char* factory_id);
KESTRUNE_CLAP_EXPORT void kestrune_clap_deinit(void);

#ifdef __cplusplus
}
#endif
