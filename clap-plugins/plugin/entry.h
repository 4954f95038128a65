#pragma once
/* The C functions a bundle's entry unit calls: register the carried community plug-in, select
 * one row, then init and get-factory; deinit, before the host unloads the module, stops the
 * module's background work and waits until every thread of it has ended. All are safe to call
 * repeatedly and from any thread. */
#include <stdbool.h>

#include "clap-plugins/community/kst_api.h"

#define KST_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

KST_EXPORT bool kestrune_clap_register_community(const KstApi* api, const char* slug, const char* code);
KST_EXPORT bool kestrune_clap_select(const char* clap_id);
KST_EXPORT bool kestrune_clap_init(const char* plugin_path);
KST_EXPORT const void* kestrune_clap_get_factory(const char* factory_id);
KST_EXPORT void kestrune_clap_deinit(void);

#ifdef __cplusplus
}
#endif
