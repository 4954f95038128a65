#ifndef KESTRUNE_WRAPPER_KESTRUNE_CLAP_H
#define KESTRUNE_WRAPPER_KESTRUNE_CLAP_H
/* The C functions of the plug-in layer that the entry unit calls, in the order it calls them. */
#include <stdbool.h>

#include "clap-plugins/community/kst_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the carried community module under "kst:<slug>" with its 4-character code; true
 * when it is (or already was) registered. */
bool kestrune_clap_register_community(const KstApi* api, const char* slug, const char* code);
/* Selects the one row the factory exposes; the first selection of a process stays. */
bool kestrune_clap_select(const char* clap_id);
bool kestrune_clap_init(const char* path);
const void* kestrune_clap_get_factory(const char* factory_id);
void kestrune_clap_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
