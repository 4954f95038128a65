#pragma once
/* The C functions a bundle's entry unit calls: register the carried community plug-in, select
 * one row, then init and get-factory; deinit, before the host unloads the module, stops the
 * module's background work and waits until every thread of it has ended. All are safe to call
 * repeatedly and from any thread. A module exports them beside clap_entry (and nothing else of
 * the project); it binds its own calls to them inside itself, so two modules of the studio in
 * one host never call each other's functions. */
#include <stdbool.h>

#include "clap-plugins/community/kst_api.h"

#ifdef __cplusplus
extern "C" {
#endif

bool kestrune_clap_register_community(const KstApi* api, const char* slug, const char* code);
bool kestrune_clap_select(const char* clap_id);
bool kestrune_clap_init(const char* plugin_path);
const void* kestrune_clap_get_factory(const char* factory_id);
void kestrune_clap_deinit(void);

#ifdef __cplusplus
}
#endif
