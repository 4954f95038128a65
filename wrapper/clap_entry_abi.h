#ifndef KESTRUNE_WRAPPER_CLAP_ENTRY_ABI_H
#define KESTRUNE_WRAPPER_CLAP_ENTRY_ABI_H
/* The CLAP entry record as the published ABI lays it out (version 1.2.10). The plug-in layer
 * owns the rest of the CLAP interface; the entry unit needs only this record. */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kst_clap_version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
} kst_clap_version;

typedef struct kst_clap_plugin_entry {
  kst_clap_version clap_version;
  bool (*init)(const char* plugin_path);
  void (*deinit)(void);
  const void* (*get_factory)(const char* factory_id);
} kst_clap_plugin_entry;

#ifdef __cplusplus
}
#endif

#endif
